/*
 * Tests IniFile::readString against small ini files that the fixture writes into a temporary
 * folder. Each test writes bytes with write(), then asks for a section, key, default and size, and
 * compares the returned string. The cases cover section and key matching, trimming, quotes, the
 * size bound, files that are missing, files in UTF-16 with a byte order mark, and paths that are
 * too large or not regular files.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Each call truncates and rewrites the same k7.ini, so a path returned earlier now holds only
    // the latest content.
    QString write(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("k7.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, LooksUpLikeGetPrivateProfileString) {
    const QString path = write("; a comment\r\n"
                               "[General]\r\n"
                               "source=general\r\n"
                               "  [ System ]  \r\n"
                               "YPATH = C:\\K7\\  \r\n"
                               "DPATH=\"C:\\Daten mit Blank\\\"\r\n"
                               "SPATH='quoted'\r\n"
                               "RPATH=\"half\r\n"
                               "empty=\r\n"
                               "dup=first\r\n"
                               "dup=second\r\n"
                               "Name=M\xFC"
                               "ller\r\n"
                               "long=" +
                               QByteArray(200, 'a') +
                               "\r\n"
                               "[system]\r\n"
                               "other=not seen\r\n"
                               "[update]\n"
                               "source=cd\\packs\n");
    struct Case {
        QString section, key, def;
        int size;
        QString expected;
    };
    // The size counts a terminator, so at most size-1 characters come back: 200 'a' with size 127
    // gives 126, and YPATH with size 4 gives "C:\". Section and key names match regardless of
    // case, and the first match wins: dup gives "first", and the later [system] is never reached.
    // Trailing blanks of a default are dropped, so "dflt  " gives "dflt". A quote with no closing
    // partner is kept, as RPATH shows.
    const Case cases[] = {
        {"System", "YPATH", "", 127, "C:\\K7\\"},
        {"SYSTEM", "ypath", "", 127, "C:\\K7\\"},
        {"System", "DPATH", "", 127, "C:\\Daten mit Blank\\"},
        {"System", "SPATH", "", 127, "quoted"},
        {"System", "RPATH", "", 127, "\"half"},
        {"System", "empty", "def", 127, ""},
        {"System", "dup", "", 127, "first"},
        {"System", "Name", "", 127, QStringLiteral("M\u00fcller")},
        {"System", "long", "", 127, QString(126, u'a')},
        {"System", "YPATH", "", 4, "C:\\"},
        {"System", "other", "dflt  ", 127, "dflt"},
        {"System", "missing", "", 127, ""},
        {"Nowhere", "YPATH", "d", 127, "d"},
        {"update", "source", "", 127, "cd\\packs"},
        {"general", "source", "", 127, "general"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniFile::readString(path, c.section, c.key, c.def, c.size), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();
}

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(IniFile::readString(dir.filePath("none.ini"), "a", "b", "fallback", 127), "fallback");
    // A size of 0 leaves no room beyond the terminator, so even the default comes back empty.
    EXPECT_EQ(IniFile::readString(dir.filePath("none.ini"), "a", "b", "fallback", 0), "");
}

TEST_F(IniFileTest, ReadsUtf16WithByteOrderMark) {
    const QString text = QStringLiteral("[update]\r\nsource=Pakete \u00e4\r\n");
    QByteArray raw("\xFF\xFE");
    // Appends the UTF-16 code units as raw bytes in host order, after the FF FE mark.
    raw.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(IniFile::readString(write(raw), "update", "source", "", 127), QStringLiteral("Pakete \u00e4"));
}

// Only a regular file of at most the bound is read; any other reads as a missing file: the default.
// A pipe that no one writes is not waited for, and a device of endless zeros is not read on.
TEST_F(IniFileTest, AFileThatCannotBeReadGivesTheDefault) {
    QByteArray large = "[update]\r\nsource=Packs\r\n";
    // Pads with blanks to one byte past kMaxBytes. The left(kMaxBytes) below is exactly at the
    // bound and must still be read.
    large.resize(IniFile::kMaxBytes + 1, ' ');
    const QString pipe = dir.filePath("pipe.ini");
    // Nothing ever opens this FIFO for writing, so a reader that opened it would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(IniFile::readString(write(large.left(IniFile::kMaxBytes)), "update", "source", "default", 127),
              "Packs");
    const struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"a file one byte beyond the bound", write(large)},
        {"a device of endless zeros", "/dev/zero"},
        {"a pipe that no one writes", pipe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniFile::readString(c.path, "update", "source", "default", 127), "default") << c.what;
}

} // namespace
