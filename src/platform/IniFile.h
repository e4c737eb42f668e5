#pragma once

#include <QByteArray>
#include <QString>

// Reads INI files with the rules of GetPrivateProfileString: section and key are found as
// Windows finds names (NameCase; the first section of a name counts), blanks around keys and values are
// trimmed, a value enclosed in matching quotes loses them, and a missing file, section or key gives the
// default. The answer is cut to size - 1 characters, as the function's buffer would cut it.
// The file is read in the ANSI code page, or as UTF-16LE when it starts with that byte-order mark.
// Only a regular file of at most kMaxBytes is read; any other is read as a missing one.
class IniFile {
public:
    // Far above any real INI file, which holds a few lines.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    static QString readString(const QString& nativePath, const QString& section, const QString& key,
                              const QString& defaultValue, int size);
    // The same for the contents of a file that the caller has read.
    static QString readStringFrom(const QByteArray& contents, const QString& section, const QString& key,
                                  const QString& defaultValue, int size);
};
