#include "platform/Cp1252.h"

#include "platform/StandIn.h"

#include <QList>
#include <array>

namespace {

// 0x80..0x9F; the five bytes the code page leaves undefined map to the C1 control of the same number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char32_t Cp1252::charOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int Cp1252::byteOf(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < static_cast<int>(kHigh.size()); ++i) {
        if (kHigh[i] == codePoint)
            return 0x80 + i;
    }
    return -1;
}

QString Cp1252::toUnicode(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(QChar(static_cast<char16_t>(charOf(static_cast<unsigned char>(c)))));
    return out;
}

QByteArray Cp1252::fromUnicode(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    // Walk code points so that a character outside the BMP becomes one "?", not two.
    for (char32_t cp : text.toUcs4()) {
        const int b = byteOf(cp);
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

QString Cp1252::ansiText(QStringView text) {
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (const int byte = StandIn::byteAt(text, i); byte >= 0)
            out[i] = QChar(static_cast<char16_t>(charOf(static_cast<unsigned char>(byte))));
    }
    return out;
}
