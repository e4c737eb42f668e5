/*
 * Checks modHash's digest functions against known digests in small-letter hex. hashString digests
 * the Windows-1252 bytes of a text and keeps its trailing blanks. hashBytes drops trailing spaces
 * from the bytes before digesting, and bytesToString turns the same trimmed bytes into the
 * matching text. The algorithm numbers 2 and -1 give an empty text. Each parameterized case's name
 * becomes part of its test name through the lambda passed at instantiation.
 */
#include "core/modHash.h"

#include <gtest/gtest.h>

namespace {

using namespace modHash;

// The digest is the expected lower-case hex, or empty where the algorithm number is not known.
struct TextCase {
    const char* name;
    QString text;
    qint32 alg;
    QString digest;
};

class HashStringTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HashStringTest, GivesTheStandardDigestInSmallLetters) {
    EXPECT_EQ(hashString(GetParam().text, GetParam().alg), GetParam().digest);
}

const QString quickFox = QStringLiteral("The quick brown fox jumps over the lazy dog");

INSTANTIATE_TEST_SUITE_P(
    Vectors, HashStringTest,
    ::testing::Values(TextCase{"Md5Empty", "", kMd5, "d41d8cd98f00b204e9800998ecf8427e"},
                      TextCase{"Md5Abc", "abc", kMd5, "900150983cd24fb0d6963f7d28e17f72"},
                      TextCase{"Md5MessageDigest", "message digest", kMd5,
                               "f96b697d7cb7938d525a2f31aaf161d0"},
                      TextCase{"Md5QuickFox", quickFox, kMd5, "9e107d9d372bb6826bd81d3542a419d6"},
                      // A digest byte below 0x10 keeps its leading zero.
                      TextCase{"Md5LeadingZeroByte", "a", kMd5, "0cc175b9c0f1b6a831c399e269772661"},
                      TextCase{"Sha1Empty", "", kSha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                      TextCase{"Sha1Abc", "abc", kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
                      TextCase{"Sha1QuickFox", quickFox, kSha1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
                      // Trailing blanks of a text count; only hashBytes drops them.
                      TextCase{"Md5TrailingBlanksCount", "abc   ", kMd5, "d74771707ace2985a4c9d0bf338fad86"},
                      TextCase{"UnknownAlgorithm", "abc", 2, ""},
                      TextCase{"NegativeAlgorithm", "abc", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HashString, DigestsTheWindows1252BytesOfTheText) {
    // "€" is the single byte 0x80 and "ä" 0xE4 in the code page; neither UTF-8 nor Latin-1 bytes.
    EXPECT_EQ(hashString(QStringLiteral("\u20ac\u00e4"), kMd5), hashBytes(QByteArray("\x80\xe4"), kMd5));
    // "€" in UTF-8 is three bytes, not the single code-page byte, so its digest must differ;
    // hashString therefore does not hash UTF-8.
    EXPECT_NE(hashString(QStringLiteral("\u20ac"), kMd5), hashBytes(QStringLiteral("\u20ac").toUtf8(), kMd5));
}

// Each case is checked with both algorithms and with bytesToString, so sameAs fixes both the
// digests and the decoded text.
struct BytesCase {
    const char* name;
    QByteArray bytes;
    QString sameAs; // the text whose MD5 the bytes must give
};

class HashBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(HashBytesTest, DigestsTheBytesWithoutTrailingBlanks) {
    // The expected value comes from hashString of the trimmed text rather than a fixed digest,
    // which ties the two functions to the same bytes.
    EXPECT_EQ(hashBytes(GetParam().bytes, kMd5), hashString(GetParam().sameAs, kMd5));
    EXPECT_EQ(hashBytes(GetParam().bytes, kSha1), hashString(GetParam().sameAs, kSha1));
    EXPECT_EQ(bytesToString(GetParam().bytes), GetParam().sameAs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HashBytesTest,
    ::testing::Values(BytesCase{"TrailingBlanksDropped", QByteArray("abc   "), "abc"},
                      BytesCase{"OnlyBlanks", QByteArray("  "), ""}, BytesCase{"Empty", QByteArray(), ""},
                      BytesCase{"BlanksBeforeLineFeedKept", QByteArray("ab  \n"), "ab  \n"},
                      BytesCase{"LeadingAndInnerBlanksKept", QByteArray("  a b"), "  a b"},
                      BytesCase{"NulBytesCount", QByteArray("a\0b\0 ", 5), QString::fromLatin1("a\0b\0", 4)},
                      BytesCase{"HighBytesAsCodePage", QByteArray("\x80\xff "),
                                QStringLiteral("\u20ac\u00ff")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HashBytes, StandardDigestsOfTheBytes) {
    EXPECT_EQ(hashBytes(QByteArray("abc   "), kMd5), "900150983cd24fb0d6963f7d28e17f72");
    // "  " trims to nothing, so its digest is that of the empty text, as in Md5Empty.
    EXPECT_EQ(hashBytes(QByteArray("  "), kMd5), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hashBytes(QByteArray("abc"), 2), "");
    // Every byte value below the trailing blanks takes part.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // The last byte, 0xFF, is no blank, so nothing is trimmed and all 256 bytes, the inner space
    // 0x20 included, are digested.
    EXPECT_EQ(hashBytes(all, kMd5), "e2c865db4162bed963bfaa9ef6ac18f0");
}

} // namespace
