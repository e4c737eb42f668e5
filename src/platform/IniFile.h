#pragma once

#include <QString>

class QIODevice;

// Reads INI files with the rules of GetPrivateProfileString: section and key are found without
// regard to case (the first section of a name counts), blanks around keys and values are trimmed,
// a value enclosed in matching quotes loses them, and a missing file, section or key gives the
// default. The answer is cut to size - 1 characters, as the function's buffer would cut it.
// The file is read in the ANSI code page, or as UTF-16LE when it starts with that byte-order mark.
class IniFile {
public:
    static QString readString(const QString& nativePath, const QString& section, const QString& key,
                              const QString& defaultValue, int size);
    // The same for a file that the caller holds open (read from where it stands); one that is not
    // open for reading gives the default.
    static QString readString(QIODevice& file, const QString& section, const QString& key,
                              const QString& defaultValue, int size);
};
