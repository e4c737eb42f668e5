#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// File associations from the XDG MIME database: the type of a file from its name, the default
// application for that type (mimeapps.list, then the installed associations), and the command of
// the application's desktop entry.
class XdgAssociations {
public:
    struct Application {
        QString desktopFile; // path of its desktop entry
        QString exec;        // the entry's Exec line as written
    };

    // The default application for files of this name; none when the name has no known type or
    // nothing is associated with it.
    static std::optional<Application> defaultForName(const QString& fileName);
    static std::optional<Application> defaultForMimeType(const QString& mimeType);

    // The Exec line as an argument vector (quotes and escapes resolved, field codes kept); none when
    // the line is empty or malformed.
    static std::optional<QStringList> execArguments(const QString& exec);
    // The command that opens `files`: the Exec line with them in place of its file field code
    // (%f, %F, %u, %U), other field codes dropped, "%%" as "%". A line without a file field code
    // gets the files at its end. Empty when the line cannot be read.
    static QStringList command(const Application& app, const QStringList& files);
    // The absolute path of the program the Exec line starts; empty when it cannot be found.
    static QString executable(const Application& app);
};
