#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

// Reading a small file that comes from outside the program (a CD's update.inf, an INI file): only a
// regular file is read, and only up to a bound that no real file of its kind reaches. A device or a
// pipe in its place (endless zeros, a writer that never ends) neither fills the memory nor keeps the
// reader waiting, and a file beyond the bound counts as unreadable, as one that does not open does.
namespace SmallFile {

struct Contents {
    std::optional<QByteArray> bytes; // the whole file; none when it could not be read
    QString why;                     // why not: the system's cause or the rule it broke
};

// Opens and reads a file; a pipe is not waited for.
Contents read(const QString& nativePath, qint64 bound);
// Reads a file that the caller opened for reading and has not read from yet, judged as it was opened.
Contents read(QFile& opened, qint64 bound);

} // namespace SmallFile
