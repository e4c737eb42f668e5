#pragma once

#include <QStringView>

// How a text holds a byte that is part of no valid UTF-8 sequence: as its stand-in, the lone low
// surrogate U+DC00 + the byte (U+DC80..U+DCFF), which no valid text holds. The database layer reads
// such bytes so (TextBytes) and writes them back as they were; the code page reads them as the
// characters Windows read (Cp1252::ansiText). This is the one definition both go by.
namespace StandIn {

constexpr char16_t kBase = 0xDC00;

// Whether the unit is of the stand-ins' range; in a text, only where it is no half of a pair (byteAt).
constexpr bool inRange(char16_t unit) {
    return unit >= kBase + 0x80 && unit <= kBase + 0xFF;
}

// The stand-in for a byte 0x80..0xFF.
constexpr char16_t of(unsigned char byte) {
    return static_cast<char16_t>(kBase + byte);
}

// The byte that text[i] stands for, or -1 where it stands for none: out of the range, or a low
// surrogate after a high one, which is half of a real character.
inline int byteAt(QStringView text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    if (!inRange(unit) || (i > 0 && text[i - 1].isHighSurrogate()))
        return -1;
    return unit - kBase;
}

} // namespace StandIn
