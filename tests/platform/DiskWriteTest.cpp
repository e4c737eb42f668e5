#include "platform/DiskWrite.h"
#include "support/FullDisk.h"
#include "support/SmallTmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Bytes of every value, longer than one write of the copy.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

class DiskWriteTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(DiskWriteTest, AWholeFileIsReplacedWholeOrStaysAsItWas) {
    const QByteArray clip = pattern(62613);
    for (const qint64 left : {qint64(0), qint64(28672), clip.size() - 1, clip.size()}) {
        for (const bool present : {true, false}) {
            SCOPED_TRACE(std::to_string(left) + (present ? " over an old file" : " as a new file"));
            const QString target = file("ff.tmp");
            QFile::remove(target);
            if (present)
                writeFile(target, "alt");
            FullDisk disk(left);
            const int error = DiskWrite::writeWhole(target, clip);
            if (left < clip.size()) {
                EXPECT_EQ(error, ENOSPC);
                EXPECT_EQ(readFile(target), present ? QByteArray("alt") : QByteArray("<missing>"));
            } else {
                EXPECT_EQ(error, 0);
                EXPECT_EQ(readFile(target), clip);
            }
            // Nothing of a failed write is left beside it.
            EXPECT_EQ(filesIn(dir.path()),
                      present || left >= clip.size() ? QStringList{"ff.tmp"} : QStringList{});
        }
    }
}

// A line that the disk takes only in part is not there at all; once space returns, the next line
// begins where the last whole one ended.
TEST_F(DiskWriteTest, AnAppendIsWholeOrNotThere) {
    const QByteArray before = "2026-12-13 10:20:30 - erste Zeile\r\n";
    const QByteArray line = "2026-12-13 10:20:31 - " + QByteArray(77, 'x') + "\r\n"; // 101 bytes
    ASSERT_EQ(line.size(), 101);
    const QByteArray after = "2026-12-13 10:20:32 - wieder Platz\r\n";
    for (const qint64 left : {0, 31, 100, 101}) {
        SCOPED_TRACE(left);
        const QString log = file("Novatrix.log");
        writeFile(log, before);
        {
            FullDisk disk(left);
            EXPECT_EQ(DiskWrite::appendWhole(log, line), left < line.size() ? ENOSPC : 0);
        }
        EXPECT_EQ(DiskWrite::appendWhole(log, after), 0);
        EXPECT_EQ(readFile(log), before + (left < line.size() ? QByteArray() : line) + after);
    }
    // A log that is not there yet is made by its first line.
    const QString fresh = file("neu.log");
    EXPECT_EQ(DiskWrite::appendWhole(fresh, line), 0);
    EXPECT_EQ(readFile(fresh), line);
}

TEST_F(DiskWriteTest, ACopyIsWholeOrRemovedAndNamesItsCause) {
    const QByteArray pack = pattern(200000);
    const QString source = file("pack.vrk");
    writeFile(source, pack);
    ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup));
    const QString target = file("copy.vrk");
    {
        FullDisk disk(pack.size() / 3);
        EXPECT_EQ(DiskWrite::copyFile(source, target), ENOSPC);
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_EQ(DiskWrite::copyFile(source, target), 0);
    EXPECT_EQ(readFile(target), pack);
    EXPECT_EQ(QFile::permissions(target), QFile::permissions(source));
    // A target that is there already is not written over.
    EXPECT_EQ(DiskWrite::copyFile(source, target), EEXIST);
    EXPECT_EQ(DiskWrite::copyFile(file("fehlt.vrk"), file("copy2.vrk")), ENOENT);
    EXPECT_FALSE(QFile::exists(file("copy2.vrk")));
}

// Only the files the disk is told about fill up; a write that crosses the limit puts down what fits.
TEST_F(DiskWriteTest, TheDiskFillsOnlyForTheFilesItNames) {
    FullDisk disk(3, "voll");
    DiskWrite::File full;
    ASSERT_TRUE(full.open(file("voll.txt"), DiskWrite::File::Mode::Truncate));
    EXPECT_FALSE(full.write("abcdef", 6));
    EXPECT_EQ(full.error(), ENOSPC);
    full.close();
    EXPECT_EQ(readFile(file("voll.txt")), "abc");
    EXPECT_EQ(disk.refused(), 1);
    EXPECT_EQ(DiskWrite::writeWhole(file("anders.txt"), "abcdef"), 0);
    EXPECT_EQ(readFile(file("anders.txt")), "abcdef");
}

// A name as long as the file system takes (255 bytes, in letters or in characters of two or four
// bytes) is written whole: the temporary name beside it fits as well, and nothing of it stays.
TEST_F(DiskWriteTest, ANameAsLongAsTheFileSystemTakesIsWrittenWhole) {
    const QString sharpS = QString(127, QChar(0xDF)) + u'x';                           // 2 bytes each
    const QString smiles = QString(251, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 at the end
    for (const QString& name : {QString(249, u'a'), QString(255, u'b'), sharpS, smiles}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString beside = DiskWrite::besideName(file(name));
        const QString besideName = QFileInfo(beside).fileName();
        EXPECT_LE(QFile::encodeName(besideName).size(), 255);
        EXPECT_EQ(QFileInfo(beside).path(), dir.path());
        EXPECT_EQ(QFile::decodeName(QFile::encodeName(besideName)), besideName); // no character cut
        EXPECT_EQ(DiskWrite::writeWhole(file(name), "neu"), 0);
        EXPECT_EQ(DiskWrite::writeWhole(file(name), "neuer"), 0);
        EXPECT_EQ(readFile(file(name)), "neuer");
        EXPECT_EQ(filesIn(dir.path()), QStringList{name});
        QFile::remove(file(name));
    }
}

TEST_F(DiskWriteTest, CausesAreTheSystemsOwnTexts) {
    EXPECT_EQ(DiskWrite::causeText(ENOSPC), "No space left on device");
    EXPECT_EQ(DiskWrite::causeText(EACCES), "Permission denied");
    EXPECT_EQ(DiskWrite::causeText(EROFS), "Read-only file system");
    EXPECT_EQ(DiskWrite::causeText(99999), "error 99999");
}

// The same on a real file system filled to its last page: a tmpfs takes the part of a write that
// fits its last page and refuses the rest.
TEST_F(DiskWriteTest, OnARealFullFileSystemNothingIsLeftCut) {
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small tmpfs of its own: " << disk.whyNot().toStdString();
    const QString log = disk.path() + "/Novatrix.log";
    const QString clip = disk.path() + "/fm.tmp";
    writeFile(log, "erste Zeile\r\n");
    writeFile(clip, "alt");
    ASSERT_TRUE(disk.fillUntil(0));
    EXPECT_EQ(DiskWrite::appendWhole(log, QByteArray(9000, 'x') + "\r\n"), ENOSPC);
    EXPECT_EQ(readFile(log), "erste Zeile\r\n");
    EXPECT_EQ(DiskWrite::writeWhole(clip, pattern(62613)), ENOSPC);
    EXPECT_EQ(readFile(clip), "alt");
    EXPECT_EQ(DiskWrite::copyFile(log, disk.path() + "/kopie.log"), ENOSPC);
    EXPECT_FALSE(QFile::exists(disk.path() + "/kopie.log"));
    disk.empty();
    EXPECT_EQ(DiskWrite::appendWhole(log, "wieder Platz\r\n"), 0);
    EXPECT_EQ(readFile(log), "erste Zeile\r\nwieder Platz\r\n");
    EXPECT_EQ(DiskWrite::writeWhole(clip, pattern(62613)), 0);
    EXPECT_EQ(readFile(clip), pattern(62613));
}

} // namespace
