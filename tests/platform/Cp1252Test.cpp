/*
 * Checks the Windows-1252 mapping used by Cp1252: single bytes to characters and back, whole byte
 * arrays through text and back, '?' for characters the page lacks, and ansiText turning lone
 * surrogates into the character of the byte they carry.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, MapsEveryByteBothWays) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    };
    // The five bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the code point of the same value.
    const Case cases[] = {
        {0x41, U'A'},      {0x80, U'\u20AC'}, {0x81, 0x81},      {0x8D, 0x8D},      {0x8F, 0x8F},
        {0x90, 0x90},      {0x9D, 0x9D},      {0x9F, U'\u0178'}, {0x8A, U'\u0160'}, {0x96, U'\u2013'},
        {0xA0, U'\u00A0'}, {0xE4, U'\u00E4'}, {0xFF, U'\u00FF'}, {0x00, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252::charOf(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(Cp1252::byteOf(c.cp), c.byte) << int(c.byte);
    }
    // All 256 bytes survive a round trip through text.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // This proves that no byte value is lost or merged with another on the way through text.
    EXPECT_EQ(Cp1252::fromUnicode(Cp1252::toUnicode(all)), all);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Cp1252::fromUnicode(u"Gr\u00FC\u00DFe \u20AC"), QByteArray("Gr\xFC\xDF"
                                                                         "e \x80"));
    EXPECT_EQ(Cp1252::fromUnicode(u"\u0416x"), QByteArray("?x"));
    // A character outside the BMP is one character, so one "?".
    EXPECT_EQ(Cp1252::fromUnicode(QString::fromUcs4(U"a\U0001F600b")), QByteArray("a?b"));
    EXPECT_EQ(Cp1252::roundTrip(u"\u0416\u00E9"), QStringLiteral("?\u00E9"));
}

TEST(Cp1252, APacksStandInIsItsBytesCharacterAndEveryOtherCharacterStays) {
    struct Case {
        QString text;
        QString ansi;
    };
    // Cases traced: 0xDCE9 gives byte 0xE9, so é; 0xDC80 gives 0x80, so €. 0xDC7F and 0xDD00 carry
    // no byte and stay. 0xEFE9 shares the low byte 0xE9 but stays too.
    const Case cases[] = {
        {QStringLiteral("caf") + QChar(0xDCE9), QStringLiteral("caf\u00E9")},
        {QString(QChar(0xDC80)) + QChar(0xDC9F), QStringLiteral("\u20AC\u0178")},
        {QString(QChar(0xDC81)), QString(QChar(0x81))},
        // Lone surrogates that stand for no byte, real characters and pairs stay as they are.
        {QString(QChar(0xDC7F)) + QChar(0xDD00), QString(QChar(0xDC7F)) + QChar(0xDD00)},
        {QString::fromUcs4(U"\u00E9\U0001F4E9\uEFE9"), QString::fromUcs4(U"\u00E9\U0001F4E9\uEFE9")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252::ansiText(c.text), c.ansi) << c.text.toStdString();
}
