#include "platform/DiskWrite.h"
#include "platform/CdDrives.h"
#include "support/BindMount.h"
#include "support/FullDisk.h"
#include "support/SmallTmpfs.h"
#include "support/TreeContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// Each of the door's writes, at an entry of a folder; answers 0 or the error number.
struct DoorWrite {
    const char* what;
    std::function<int(const QString& folder)> run;
};

int openAndWrite(const QString& path, DiskWrite::File::Mode mode) {
    DiskWrite::File file;
    return file.open(path, mode) && file.write("neu") && file.close() ? 0 : file.error();
}

QList<DoorWrite> doorWrites(const QString& source) {
    using Mode = DiskWrite::File::Mode;
    return {
        {"a file emptied and written",
         [](const QString& f) { return openAndWrite(f + "/alt.txt", Mode::Truncate); }},
        {"a file appended to", [](const QString& f) { return openAndWrite(f + "/alt.txt", Mode::Append); }},
        {"a new file", [](const QString& f) { return openAndWrite(f + "/neu.txt", Mode::CreateNew); }},
        {"a whole new file", [](const QString& f) { return DiskWrite::writeWhole(f + "/ganz.txt", "neu"); }},
        {"a whole file over one",
         [](const QString& f) { return DiskWrite::writeWhole(f + "/alt.txt", "neu"); }},
        {"a whole append", [](const QString& f) { return DiskWrite::appendWhole(f + "/alt.txt", "neu"); }},
        {"a copy", [source](const QString& f) { return DiskWrite::copyFile(source, f + "/kopie.txt"); }},
        {"a copy from an open file",
         [source](const QString& f) {
             const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
             const int error = DiskWrite::copyFile(fd, f + "/offen.txt");
             ::close(fd);
             return error;
         }},
        {"a whole copy over a file",
         [source](const QString& f) { return DiskWrite::copyWhole(source, f + "/alt.txt"); }},
        {"a folder made", [](const QString& f) { return DiskWrite::makeFolder(f + "/Neu"); }},
        {"asked first", [](const QString& f) { return DiskWrite::mayWrite(f + "/neu.txt"); }},
        {"a removal", [](const QString& f) { return DiskWrite::remove(f + "/alt.txt"); }},
    };
}

// A CD (a folder named in TALVO_CDROM) with a file in it and in its folder "sub", beside a folder
// "c" that stands for a drive, with the user's links there: to the CD, into it, to a folder of the
// host, and links at the end of a path that lead onto the CD.
class DiskWriteDoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(cd + "/sub"));
        ASSERT_TRUE(QDir().mkpath(c));
        ASSERT_TRUE(QDir().mkpath(host));
        for (const QString& folder : {cd, cd + "/sub", c, host})
            writeFile(folder + "/alt.txt", "alt");
        writeFile(source, "Quelle");
        ASSERT_TRUE(QFile::link(cd, c + "/cdlink"));
        ASSERT_TRUE(QFile::link(cd + "/sub", c + "/cdsub"));
        ASSERT_TRUE(QFile::link(host, c + "/hostlink"));
        ASSERT_TRUE(QFile::link("cdsub/../newC", c + "/lexdang"));
        ASSERT_TRUE(QFile::link(cd + "/neu.txt", c + "/cdneu.txt"));
        ASSERT_TRUE(QFile::link(cd + "/alt.txt", c + "/zurcd.txt"));
        qputenv("TALVO_CDROM", QFile::encodeName(cd));
    }
    void TearDown() override { qunsetenv("TALVO_CDROM"); }

    // Every write of the door at `folder` fails as one onto a read-only drive, and the CD stays as
    // it was.
    void expectNoWriteReachesTheCd(const QString& folder) {
        const QStringList before = treeContents(cd);
        for (const DoorWrite& write : doorWrites(source)) {
            SCOPED_TRACE(write.what);
            EXPECT_EQ(write.run(folder), EROFS);
            EXPECT_EQ(treeContents(cd), before);
        }
    }

    QTemporaryDir place;
    const QString cd = place.filePath("cd");
    const QString c = place.filePath("c");
    const QString host = place.filePath("host");
    const QString source = place.filePath("quelle.txt");
};

// Nothing is written, made, renamed or removed on a CD through the door, whoever calls and whatever
// way the path takes there: the CD's own path, a link to it or into it, a ".." after such a link, and
// a link at the end of a path that leads to a file of the CD or to a missing one. Each fails as a
// write onto a read-only drive does. Links to folders of the host stay followed.
TEST_F(DiskWriteDoorTest, NoWriteReachesACdWhateverWayThePathTakes) {
    for (const QString& folder : {cd, cd + "/sub", c + "/cdlink", c + "/cdsub", c + "/cdsub/.."}) {
        SCOPED_TRACE(folder.toStdString());
        expectNoWriteReachesTheCd(folder);
    }
    const QStringList before = treeContents(cd);
    for (const QString& link : {c + "/lexdang", c + "/cdneu.txt", c + "/zurcd.txt"}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(openAndWrite(link, DiskWrite::File::Mode::Truncate), EROFS);
        EXPECT_EQ(openAndWrite(link, DiskWrite::File::Mode::Append), EROFS);
        EXPECT_EQ(DiskWrite::appendWhole(link, "neu"), EROFS);
        EXPECT_EQ(treeContents(cd), before);
    }
    EXPECT_FALSE(QFileInfo::exists(cd + "/newC"));
    // Elsewhere every write is done: on the drive, and through the links to the host.
    for (const QString& folder : {c, c + "/hostlink"}) {
        SCOPED_TRACE(folder.toStdString());
        for (const DoorWrite& write : doorWrites(source)) {
            SCOPED_TRACE(write.what);
            EXPECT_EQ(write.run(folder), 0);
        }
    }
    EXPECT_EQ(treeContents(host),
              (QStringList{host + "/Neu/", host + "/ganz.txt: neu", host + "/kopie.txt: Quelle",
                           host + "/neu.txt: neu", host + "/offen.txt: Quelle"}));
    // A link at the end of a path that leads to the host is followed to the file it leads to.
    ASSERT_TRUE(QFile::link(host + "/ziel.txt", c + "/zumhost.txt"));
    EXPECT_EQ(openAndWrite(c + "/zumhost.txt", DiskWrite::File::Mode::Append), 0);
    EXPECT_EQ(readFile(host + "/ziel.txt"), "neu");
    EXPECT_EQ(treeContents(cd), before);
}

// A CD mounted again under another name (a bind mount) is the CD by its folders' device and inode,
// whatever the name: the whole CD at a folder of the drive, a part of it, a drive's folder that is
// the CD, and a link into such a folder.
TEST_F(DiskWriteDoorTest, ACdMountedAgainUnderAnotherNameIsTheCd) {
    const QString e = place.filePath("e");
    for (const QString& folder : {c + "/bindcd", c + "/bindsub", e})
        ASSERT_TRUE(QDir().mkpath(folder));
    BindMount whole(cd, c + "/bindcd");
    if (!whole.mounted())
        GTEST_SKIP() << whole.whyNot().toStdString();
    BindMount part(cd + "/sub", c + "/bindsub");
    BindMount drive(cd, e);
    ASSERT_TRUE(part.mounted() && drive.mounted());
    ASSERT_TRUE(QFile::link(c + "/bindsub", c + "/zurbind"));
    for (const QString& folder : {c + "/bindcd", c + "/bindcd/sub", c + "/bindsub", e, c + "/zurbind"}) {
        SCOPED_TRACE(folder.toStdString());
        expectNoWriteReachesTheCd(folder);
    }
}

// The door keeps its answer for a folder, and finds it again whenever the way to that folder has
// changed since: a write there after the change never reaches the CD, whether the folder was swapped
// for a link to the CD, moved onto the CD with a link left in its place (the same folder, now on the
// CD), the same done to a folder above it, or the CD mounted over it or over a folder above it.
TEST_F(DiskWriteDoorTest, AFolderJudgedBeforeIsJudgedAgainWhenItsWayChanges) {
    struct Change {
        const char* what;
        QString folder; // written to before and after the change
        std::function<bool()> make;
    };
    std::vector<std::unique_ptr<BindMount>> mounts;
    QString whyNotMounted;
    const auto bind = [&](const QString& folder, const QString& at) {
        mounts.push_back(std::make_unique<BindMount>(folder, at));
        whyNotMounted = mounts.back()->whyNot();
        return mounts.back()->mounted();
    };
    const auto moveOntoTheCd = [&](const QString& name) {
        return QDir().rename(c + "/" + name, cd + "/" + name) && QFile::link(cd + "/" + name, c + "/" + name);
    };
    const Change changes[] = {
        {"the folder swapped for a link to the CD", c + "/Tausch",
         [&] { return QDir(c + "/Tausch").removeRecursively() && QFile::link(cd, c + "/Tausch"); }},
        {"the folder moved onto the CD, a link in its place", c + "/Umzug",
         [&] { return moveOntoTheCd("Umzug"); }},
        {"a folder above it moved onto the CD, a link in its place", c + "/Oben/Daten",
         [&] { return moveOntoTheCd("Oben"); }},
        {"the CD mounted over it", c + "/Ueber", [&] { return bind(cd, c + "/Ueber"); }},
        {"the CD mounted over a folder above it", c + "/Drueber/sub",
         [&] { return bind(cd, c + "/Drueber"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(QDir().mkpath(change.folder));
        EXPECT_EQ(DiskWrite::writeWhole(change.folder + "/vorher.txt", "vorher"), 0);
        EXPECT_EQ(openAndWrite(change.folder + "/vorher.txt", DiskWrite::File::Mode::Append), 0);
        whyNotMounted.clear();
        if (!change.make()) {
            // Only a mount that the system refuses is left out.
            ASSERT_FALSE(whyNotMounted.isEmpty()) << "the change could not be made";
            std::cout << "left out: " << whyNotMounted.toStdString() << std::endl;
            continue;
        }
        const QStringList before = treeContents(cd);
        EXPECT_EQ(DiskWrite::writeWhole(change.folder + "/nachher.txt", "nachher"), EROFS);
        EXPECT_EQ(openAndWrite(change.folder + "/vorher.txt", DiskWrite::File::Mode::Append), EROFS);
        EXPECT_EQ(DiskWrite::remove(change.folder + "/vorher.txt"), EROFS);
        EXPECT_EQ(treeContents(cd), before);
    }
}

} // namespace
