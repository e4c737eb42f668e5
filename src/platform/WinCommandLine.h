#pragma once

#include <QString>
#include <QStringList>

// Windows command-line rules, for texts that were written to be a program's command line.
class WinCommandLine {
public:
    // Splits a parameter text into arguments as the Windows C runtime does: blanks and tabs separate
    // arguments outside double quotes; quotes group and are removed; "" inside quotes is a literal
    // quote; 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote;
    // other backslashes are kept as they are.
    static QStringList split(const QString& text);
    // Quotes one argument so that split() gives it back whole (blanks, tabs and quotes inside).
    static QString quote(const QString& arg);
};
