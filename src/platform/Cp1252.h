#pragma once

#include <QByteArray>
#include <QString>

// The Windows ANSI code page (Windows-1252). Texts handed to "Windows" (registry, file names in
// byte form, stored files) pass through it; a character it cannot hold becomes "?".
class Cp1252 {
public:
    static QString toUnicode(QByteArrayView bytes);
    static QByteArray fromUnicode(QStringView text);
    static char32_t charOf(unsigned char byte);
    // The byte for a code point, or -1 when the code page has none.
    static int byteOf(char32_t codePoint);
    // The text as it comes back after passing through the code page.
    static QString roundTrip(QStringView text) { return toUnicode(fromUnicode(text)); }
    // A pack's text as Windows read it: a byte that was no UTF-8 in the pack, read as its stand-in
    // (StandIn, as the database layer reads it), is that byte's character of the code page. Every
    // other character stays.
    static QString ansiText(QStringView text);
};
