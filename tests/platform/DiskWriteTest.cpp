#include "platform/DiskWrite.h"
#include "builders/TestRoot.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/FileAttributes.h"
#include "platform/MachineRoot.h"
#include "support/BindMount.h"
#include "support/FullDisk.h"
#include "support/NoOpenat2.h"
#include "support/ProcessState.h"
#include "support/SmallTmpfs.h"
#include "support/TreeContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

int openAndWrite(const QString& path, DiskWrite::File::Mode mode) {
    DiskWrite::File file;
    return file.open(path, mode) && file.write("neu") && file.close() ? 0 : file.error();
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

// A file with a second name is written in place, as Windows writes it, whether appended to or emptied
// and written: both names hold the new bytes, and the file keeps its permission bits (0666, which the
// umask 077 would take from a new file), its attributes and its two names. A write the disk does not take,
// wherever it stops, leaves both names as they were, and nothing beside them; a file emptied and written that
// is discarded keeps what it held.
TEST_F(DiskWriteTest, AFileWithASecondNameIsWrittenInPlaceWholeOrNotAtAll) {
    const mode_t umask = ::umask(077);
    AtScopeEnd umaskBack([umask] { ::umask(umask); });
    const QByteArray old = pattern(70000); // longer than what the emptied file gets, and than one move
    const QByteArray line = "neue Zeile\r\n";
    const QByteArray longer = pattern(150000);
    const QString folder = file("ordner");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString other = folder + "/bild.bin";
    const QString written = folder + "/Novatrix.log";
    using Mode = DiskWrite::File::Mode;
    const struct Case {
        const char* what;
        Mode mode;
        QByteArray bytes;
    } cases[] = {
        {"appended to", Mode::Append, line},
        {"emptied and written shorter", Mode::Truncate, line},
        {"emptied and written longer", Mode::Truncate, longer},
    };
    for (const Case& c : cases) {
        for (const qint64 left : {qint64(-1), qint64(0), c.bytes.size() / 2, c.bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.what) + ", disk takes " + std::to_string(left));
            QFile::remove(written);
            QFile::remove(other);
            writeFile(other, old);
            ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0666), 0);
            const bool attributes = FileAttributes::write(other, FileAttributes::Hidden);
            ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(written).constData()),
                      0);
            std::optional<FullDisk> disk;
            if (left >= 0)
                disk.emplace(left);
            bool wrote = false;
            {
                DiskWrite::File log;
                wrote = log.open(written, c.mode) && log.write(c.bytes) && log.close();
                EXPECT_EQ(log.error(), left >= 0 ? ENOSPC : 0);
            }
            disk.reset();
            EXPECT_EQ(wrote, left < 0);
            const QByteArray expected =
                left >= 0 ? old : (c.mode == Mode::Append ? old : QByteArray()) + c.bytes;
            EXPECT_EQ(readFile(written), expected);
            EXPECT_EQ(readFile(other), expected);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &st), 0);
            EXPECT_EQ(st.st_nlink, 2u);
            EXPECT_EQ(st.st_mode & 0777, 0666u);
            if (attributes) {
                EXPECT_EQ(FileAttributes::read(written).value_or(0) & FileAttributes::Hidden,
                          FileAttributes::Hidden);
            }
            EXPECT_EQ(filesIn(folder), (QStringList{"Novatrix.log", "bild.bin"}));
        }
    }
    // Discarded as the writers of whole files do where they fail: the second name keeps its bytes, a
    // file of one name goes.
    writeFile(folder + "/allein.bin", old);
    for (const QString& name : {written, folder + "/allein.bin"}) {
        DiskWrite::File part;
        ASSERT_TRUE(part.open(name, Mode::Truncate));
        ASSERT_TRUE(part.write("halb"));
        part.discard();
    }
    EXPECT_EQ(readFile(written), old);
    EXPECT_EQ(readFile(other), old);
    EXPECT_FALSE(QFile::exists(folder + "/allein.bin"));
}

// The same on a real file system filled all but a little: a file with a second name emptied and
// written longer, or appended to, keeps its old bytes by both names; once there is room, both names
// hold the new bytes and stay one file.
TEST_F(DiskWriteTest, OnARealFullFileSystemAFileWithASecondNameStaysAsItWas) {
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small tmpfs of its own: " << disk.whyNot().toStdString();
    const QString name = disk.path() + "/S10.k7s";
    const QString other = disk.path() + "/bild.bin";
    writeFile(other, pattern(20000));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()), 0);
    ASSERT_TRUE(disk.fillUntil(8192));
    using Mode = DiskWrite::File::Mode;
    for (const Mode mode : {Mode::Truncate, Mode::Append}) {
        SCOPED_TRACE(mode == Mode::Truncate ? "emptied and written" : "appended to");
        {
            DiskWrite::File file;
            EXPECT_FALSE(file.open(name, mode) && file.write(pattern(40000)) && file.close());
            EXPECT_EQ(file.error(), ENOSPC);
        }
        EXPECT_EQ(readFile(name), pattern(20000));
        EXPECT_EQ(readFile(other), pattern(20000));
    }
    disk.empty();
    EXPECT_EQ(openAndWrite(name, Mode::Truncate), 0);
    EXPECT_EQ(readFile(other), "neu");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(filesIn(disk.path()).filter("talvo"), QStringList());
}

// The root's own files take no write of a writer on the drives, whichever name reaches them: the
// settings and their lock by their own paths beside the drives, through a link or as a second name on
// drive C, and the account file in the program folder by its own path, through a link or as a second
// name. Each write is refused as one onto a read-only drive, and the files keep their bytes. The root's
// own writers write them, and a name on a drive that is put in place whole or removed is that name
// only: the account file by its own path too, as a pack's copy or delete may.
TEST(DiskWriteRootTest, TheRootsOwnFilesTakeNoWriteOfAWriterOnTheDrives) {
    TestRoot root;
    const QString settings = root.registryFile();
    writeFile(settings, "Windows Registry Editor Version 5.00\r\n");
    writeFile(settings + ".lock", "");
    const QString account = root.writeFile("C:\\Programme\\TalvoUpdate\\account", "talvo\ngeheim\n");
    const QString drive = root.native("C:\\Daten");
    ASSERT_TRUE(QDir().mkpath(drive));
    const auto secondName = [](const QString& file, const QString& name) {
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
    };
    const auto bytes = [&] { return readFile(settings) + readFile(settings + ".lock") + readFile(account); };
    const QByteArray before = bytes();
    using Mode = DiskWrite::File::Mode;
    for (const QString& file : {settings, settings + ".lock", account}) {
        SCOPED_TRACE(file.toStdString());
        const QString link = drive + "/link.txt";
        const QString second = drive + "/zweit.txt";
        ASSERT_TRUE(QFile::link(file, link));
        ASSERT_TRUE(secondName(file, second));
        for (const QString& name : {file, link, second}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(openAndWrite(name, Mode::Truncate), EROFS);
            EXPECT_EQ(openAndWrite(name, Mode::Append), EROFS);
            EXPECT_EQ(DiskWrite::appendWhole(name, "neu"), EROFS);
            const int fd = DiskWrite::openEntry(name, O_WRONLY, 0666, DiskWrite::Link::Followed);
            EXPECT_EQ(fd < 0 ? errno : 0, EROFS);
            if (fd >= 0)
                ::close(fd);
            EXPECT_EQ(bytes(), before);
        }
        // What is put in place whole at a name on the drive, or removed there, is that name's.
        EXPECT_EQ(DiskWrite::writeWhole(second, "neu"), 0);
        EXPECT_EQ(DiskWrite::remove(link), 0);
        EXPECT_EQ(bytes(), before);
        ASSERT_TRUE(QFile::remove(second));
    }
    // Beside the drives nothing is made, put in place or removed but by the root's own writers.
    EXPECT_EQ(DiskWrite::writeWhole(settings, "neu"), EROFS);
    EXPECT_EQ(DiskWrite::remove(settings + ".lock"), EROFS);
    EXPECT_EQ(DiskWrite::writeWhole(root.dir() + "/neu.txt", "neu"), EROFS);
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(root.dir() + "/neu.txt"));
    {
        DiskWrite::File own;
        EXPECT_TRUE(own.open(settings + ".lock", Mode::Append, DiskWrite::Writer::Root) && own.write("1") &&
                    own.close());
    }
    EXPECT_EQ(readFile(settings + ".lock"), "1");
    // The account file by its own path is a name on drive C like any other.
    EXPECT_EQ(DiskWrite::copyWhole(settings, account), 0);
    EXPECT_EQ(readFile(account), readFile(settings));
    EXPECT_EQ(DiskWrite::remove(account), 0);
    EXPECT_FALSE(QFile::exists(account));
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

// A copy that fails tells which side it failed at: the source where it cannot be opened, is no
// regular file or cannot be read; the target where it cannot be made or written. The copies by path
// and from what the caller opened, of each kind, answer alike.
TEST_F(DiskWriteTest, AFailedCopyTellsWhetherItsSourceOrItsTargetFailed) {
    using Side = DiskWrite::Side;
    using Copy = std::function<int(int source, const QString& target, Side* side)>;
    const QString source = file("quelle.vrk");
    writeFile(source, pattern(200000));
    writeFile(file("da.vrk"), "alt");
    const QString pipe = file("rohr");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(file("ordner")));
    const struct Case {
        const char* what;
        QString source;
        QString target;
        int error;
        Side side;
        bool whole;       // copyWhole fails too (it replaces a target that is there)
        qint64 diskTakes; // -1: the disk takes everything
    } cases[] = {
        {"a missing source", file("fehlt.vrk"), file("a"), ENOENT, Side::Source, true, -1},
        {"a folder as the source", file("ordner"), file("b"), EISDIR, Side::Source, true, -1},
        {"a pipe as the source", pipe, file("c"), Cause::kNoRegularFile, Side::Source, true, -1},
        {"a device as the source", "/dev/null", file("d"), Cause::kNoRegularFile, Side::Source, true, -1},
        {"a target in a missing folder", source, file("fehlt/e"), ENOENT, Side::Target, true, -1},
        {"a target that is there", source, file("da.vrk"), EEXIST, Side::Target, false, -1},
        {"a target whose name no file system takes", source, file(QString(NAME_MAX + 1, u'x')), ENAMETOOLONG,
         Side::Target, true, -1},
        {"a full disk at the target", source, file("f"), ENOSPC, Side::Target, true, 1000},
    };
    const std::pair<const char*, std::function<int(const QString&, const QString&, Side*)>> copies[] = {
        {"copyFile", [](const QString& from, const QString& to,
                        Side* side) { return DiskWrite::copyFile(from, to, side); }},
        {"copyWhole",
         [](const QString& from, const QString& to, Side* side) {
             return DiskWrite::copyWhole(from, to, DiskWrite::Copy::AsTheSource, side);
         }},
    };
    const std::pair<const char*, Copy> opened[] = {
        {"copyFile from what was opened",
         [](int from, const QString& to, Side* side) { return DiskWrite::copyFile(from, to, side); }},
        {"copyWhole from what was opened",
         [](int from, const QString& to, Side* side) {
             return DiskWrite::copyWhole(from, to, DiskWrite::Copy::AsTheSource, side);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<FullDisk> disk;
        if (c.diskTakes >= 0)
            disk.emplace(c.diskTakes);
        const Side other = c.side == Side::Source ? Side::Target : Side::Source;
        for (int kind = 0; kind < 2; ++kind) {
            if (kind == 1 && !c.whole)
                continue;
            Side side = other;
            EXPECT_EQ(copies[kind].second(c.source, c.target, &side), c.error) << copies[kind].first;
            EXPECT_EQ(side, c.side) << copies[kind].first;
            const int fd = DiskWrite::openWithoutWaiting(c.source);
            if (fd < 0)
                continue; // nothing to copy from
            side = other;
            EXPECT_EQ(opened[kind].second(fd, c.target, &side), c.error) << opened[kind].first;
            EXPECT_EQ(side, c.side) << opened[kind].first;
            ::close(fd);
        }
    }
    // A source the caller opened only for writing cannot be read.
    const int writeOnly = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    for (const auto& [what, copy] : opened) {
        Side side = Side::Target;
        EXPECT_EQ(copy(writeOnly, file("g"), &side), EBADF) << what;
        EXPECT_EQ(side, Side::Source) << what;
    }
    ::close(writeOnly);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"da.vrk", "quelle.vrk", "rohr"}));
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

// A copy that fails is removed from the folder it was made in, not from whatever folder its path
// names by then: here the folder is renamed away while the copy is written, and a file of another
// writer takes the copy's name at the old place.
TEST_F(DiskWriteTest, AFailedCopyIsRemovedFromTheFolderItWasMadeIn) {
    const QString source = file("pack.vrk");
    writeFile(source, pattern(100000));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Ziel"));
    bool swapped = false;
    DiskWrite::setSpaceHook([&](const QString&, qint64) -> qint64 {
        if (!swapped) {
            swapped = QDir(dir.path()).rename("Ziel", "Weg") && QDir(dir.path()).mkdir("Ziel");
            QFile other(file("Ziel/kopie.vrk"));
            if (other.open(QIODevice::WriteOnly))
                other.write("fremd");
        }
        return 0;
    });
    EXPECT_EQ(DiskWrite::copyFile(source, file("Ziel/kopie.vrk")), ENOSPC);
    DiskWrite::setSpaceHook({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(readFile(file("Ziel/kopie.vrk")), "fremd");
    EXPECT_EQ(filesIn(file("Weg")), QStringList());
}

// A whole copy opens its target's folder once and makes, renames or removes its file beside the
// target only there: with the folder exchanged with another over and over while it copies, nothing
// but the target is ever left in either.
TEST_F(DiskWriteTest, AWholeCopyLeavesNothingBesideItsTargetWhileItsFolderIsExchanged) {
    const QString source = file("pack.vrk");
    writeFile(source, "Inhalt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("A") && QDir(dir.path()).mkdir("B"));
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        const QByteArray a = QFile::encodeName(file("A"));
        const QByteArray b = QFile::encodeName(file("B"));
        for (int i = 0; i < 1000000 && !done; ++i)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    for (int i = 0; i < 2000; ++i)
        DiskWrite::copyWhole(source, file("A/ziel.vrk"));
    done = true;
    exchanger.join();
    for (const char* folder : {"A", "B"}) {
        SCOPED_TRACE(folder);
        const QStringList files = filesIn(file(folder));
        EXPECT_TRUE(files.isEmpty() || files == QStringList{"ziel.vrk"}) << files.join(' ').toStdString();
    }
}

// A copy gets the source's permission bits less what the umask takes away, as cp gives them, and
// never a set-user-ID, set-group-ID or sticky bit; they are given to the file as it is made, so a
// link put in its place while it is written changes nothing of what the link leads to.
TEST_F(DiskWriteTest, ACopyGetsTheSourcesPermissionsLessTheUmaskAsItIsMade) {
    const QString source = file("quelle");
    writeFile(source, pattern(70000));
    const struct Case {
        mode_t source;
        mode_t umask;
        mode_t copied;
    } cases[] = {{0777, 022, 0755},  {0777, 077, 0700}, {0666, 002, 0664}, {0644, 0, 0644},
                 {06755, 022, 0755}, {01777, 0, 0777},  {0440, 022, 0440}, {0400, 0277, 0400}};
    const mode_t umaskBefore = ::umask(022);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.source, 8).toStdString() + " under umask " +
                     QString::number(c.umask, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.source), 0);
        ::umask(c.umask);
        EXPECT_EQ(DiskWrite::copyFile(source, file("kopie")), 0);
        EXPECT_EQ(DiskWrite::copyWhole(source, file("ganz")), 0);
        EXPECT_EQ(DiskWrite::copyWhole(source, file("schreibbar"), DiskWrite::Copy::Writable), 0);
        ::umask(022);
        EXPECT_EQ(modeOf(file("kopie")), c.copied);
        EXPECT_EQ(modeOf(file("ganz")), c.copied);
        EXPECT_EQ(modeOf(file("schreibbar")), c.copied | (S_IWUSR & ~c.umask));
        for (const char* name : {"kopie", "ganz", "schreibbar"})
            QFile::remove(file(name));
    }
    // The file being written swapped for a link to another file: that file keeps its permissions.
    const QString other = file("fremd");
    writeFile(other, "fremd");
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0400), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0777), 0);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "a whole copy" : "a copy");
        bool swapped = false;
        DiskWrite::setSpaceHook([&](const QString& path, qint64 bytes) {
            if (!swapped)
                swapped = QFile::rename(path, path + ".weg") && QFile::link(other, path);
            return bytes;
        });
        EXPECT_EQ(whole ? DiskWrite::copyWhole(source, file("ziel"))
                        : DiskWrite::copyFile(source, file("ziel")),
                  0);
        DiskWrite::setSpaceHook({});
        EXPECT_TRUE(swapped);
        EXPECT_EQ(modeOf(other), 0400u);
        EXPECT_EQ(readFile(other), "fremd");
        QFile::remove(file("ziel"));
    }
    ::umask(umaskBefore);
}

// A name longer than any file system takes is refused by every call of the door before anything is
// made, however long it is.
TEST_F(DiskWriteTest, ANameLongerThanAnyFileSystemTakesIsRefusedAtOnce) {
    const QString source = file("quelle");
    writeFile(source, "Quelle");
    for (const qsizetype length : {qsizetype(256), qsizetype(4096), qsizetype(100000)}) {
        SCOPED_TRACE(length);
        const QString name = file(QString(length, u'a'));
        DiskWrite::File opened;
        EXPECT_FALSE(opened.open(name, DiskWrite::File::Mode::Truncate));
        EXPECT_EQ(opened.error(), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::writeWhole(name, "neu"), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::appendWhole(name, "neu"), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::copyFile(source, name), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::copyWhole(source, name), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::makeFolder(name), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::remove(name), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::removeFolder(name), ENAMETOOLONG);
        EXPECT_EQ(DiskWrite::mayWrite(name), ENAMETOOLONG);
        EXPECT_EQ(filesIn(dir.path()), QStringList{"quelle"});
    }
}

// The kind of an entry as lstat finds it names the cause under which the door refuses it as a file;
// a folder is removed only where it is one, empty, and no link.
TEST_F(DiskWriteTest, AnEntrysKindNamesItsCauseAndOnlyAnEmptyFolderIsRemovedAsOne) {
    writeFile(file("datei"), "Daten");
    ASSERT_TRUE(QDir().mkpath(file("leer")));
    ASSERT_TRUE(QDir().mkpath(file("voll/innen")));
    ASSERT_TRUE(QFile::link(file("leer"), file("link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo")).constData(), 0644), 0);
    const struct {
        const char* name;
        int kind;    // Cause::ofKind
        int removal; // removeFolder
    } entries[] = {
        {"datei", 0, ENOTDIR},       {"link", ELOOP, ENOTDIR}, {"fifo", Cause::kNoRegularFile, ENOTDIR},
        {"voll", EISDIR, ENOTEMPTY}, {"leer", EISDIR, 0},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(file(entry.name)).constData(), &st), 0);
        EXPECT_EQ(Cause::ofKind(st.st_mode), entry.kind);
        EXPECT_EQ(DiskWrite::removeFolder(file(entry.name)), entry.removal);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"datei", "fifo", "link", "voll"}));
    EXPECT_TRUE(QFileInfo(file("voll/innen")).isDir());
}

// Where the door opens a file to write or to copy from, anything but a regular file is refused with
// its cause and nothing waits: a pipe without a reader or a writer, one with its other end open, a
// folder, a socket and a device, whether as the file written or as the source of a copy. What stands
// there stays as it was and no copy is left. The cases run in a child process with an alarm, so that
// an opening that waits on a pipe ends the child instead of the tests.
TEST_F(DiskWriteTest, AnythingButARegularFileIsRefusedWithItsCauseAndNothingWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString pipe = file("pipe");
    const QString openPipe = file("offen");
    const QString folder = file("ordner");
    const QString socketPath = file("sock");
    const QString regular = file("datei");
    const auto run = [&] {
        ::alarm(60); // the watchdog: a wait on a pipe ends here
        QStringList faults;
        const auto fault = [&](const QString& what, int answer, int expected) {
            if (answer != expected)
                faults << QStringLiteral("%1: %2 (%3), not %4")
                              .arg(what, Cause::text(answer))
                              .arg(answer)
                              .arg(Cause::text(expected));
        };
        const int reader = ::open(QFile::encodeName(openPipe).constData(), O_RDWR | O_NONBLOCK);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                     sizeof address.sun_path - 1);
        if (reader < 0 || sock < 0 ||
            ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            faults << "the pipe's other end or the socket could not be made";
        const struct Kind {
            const char* what;
            QString path;
            int cause;
        } kinds[] = {
            {"a pipe", pipe, Cause::kNoRegularFile},
            {"a pipe with its other end open", openPipe, Cause::kNoRegularFile},
            {"a folder", folder, EISDIR},
            {"a socket", socketPath, Cause::kNoRegularFile},
            {"a device", QStringLiteral("/dev/null"), Cause::kNoRegularFile},
        };
        using Mode = DiskWrite::File::Mode;
        const std::pair<const char*, std::function<int(const QString&)>> writes[] = {
            {"emptied and written", [](const QString& f) { return openAndWrite(f, Mode::Truncate); }},
            {"appended to", [](const QString& f) { return openAndWrite(f, Mode::Append); }},
            {"appended to whole", [](const QString& f) { return DiskWrite::appendWhole(f, "neu"); }},
            {"opened as an entry",
             [](const QString& f) {
                 const int fd = DiskWrite::openEntry(f, O_RDWR | O_CREAT, 0644);
                 const int error = fd < 0 ? errno : 0;
                 if (fd >= 0)
                     ::close(fd);
                 return error;
             }},
        };
        const QString copy = file("kopie");
        const std::pair<const char*, std::function<int(const QString&)>> copies[] = {
            {"copied", [&](const QString& f) { return DiskWrite::copyFile(f, copy); }},
            {"copied whole", [&](const QString& f) { return DiskWrite::copyWhole(f, copy); }},
            {"copied from what was opened",
             [&](const QString& f) {
                 const int fd = DiskWrite::openWithoutWaiting(f);
                 if (fd < 0)
                     return errno;
                 const int error = DiskWrite::copyFile(fd, copy);
                 ::close(fd);
                 return error;
             }},
        };
        for (const Kind& kind : kinds) {
            struct stat before {};
            ::stat(QFile::encodeName(kind.path).constData(), &before);
            for (const auto& [what, write] : writes)
                fault(QStringLiteral("%1 %2").arg(kind.what, what), write(kind.path), kind.cause);
            for (const auto& [what, copyFrom] : copies) {
                fault(QStringLiteral("%1 %2").arg(kind.what, what), copyFrom(kind.path), kind.cause);
                if (QFileInfo::exists(copy))
                    faults << QStringLiteral("%1 %2: a copy is left").arg(kind.what, what);
            }
            struct stat after {};
            ::stat(QFile::encodeName(kind.path).constData(), &after);
            if ((after.st_mode & S_IFMT) != (before.st_mode & S_IFMT) || after.st_ino != before.st_ino)
                faults << QStringLiteral("%1: changed").arg(kind.what);
        }
        // A regular file is written and copied as ever, and reads as one opened the usual way.
        fault("a file appended to", DiskWrite::appendWhole(regular, "neu"), 0);
        fault("a file copied", DiskWrite::copyFile(regular, copy), 0);
        const int fd = DiskWrite::openWithoutWaiting(regular);
        if (fd < 0 || (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0)
            faults << "a file opened to read is left without waiting";
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(openPipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(regular, "alt");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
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
        {"a folder removed", [](const QString& f) { return DiskWrite::removeFolder(f + "/leer"); }},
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
        for (const QString& folder : {cd, cd + "/sub", c, host}) {
            writeFile(folder + "/alt.txt", "alt");
            ASSERT_TRUE(QDir().mkpath(folder + "/leer"));
        }
        writeFile(source, "Quelle");
        ASSERT_TRUE(QFile::link(cd, c + "/cdlink"));
        ASSERT_TRUE(QFile::link(cd + "/sub", c + "/cdsub"));
        ASSERT_TRUE(QFile::link(host, c + "/hostlink"));
        ASSERT_TRUE(QFile::link("cdsub/../newC", c + "/lexdang"));
        ASSERT_TRUE(QFile::link(cd + "/neu.txt", c + "/cdneu.txt"));
        ASSERT_TRUE(QFile::link(cd + "/alt.txt", c + "/zurcd.txt"));
        cdDrives.set(QFile::encodeName(cd));
    }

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
    const EnvironmentVariable cdDrives{"TALVO_CDROM"};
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

// A file of the CD that a drive holds under a second name (a hard link on the CD's disk) takes no write
// by that name, whichever way the door opens it: each is refused as a write onto the CD is, and the CD
// keeps its bytes. The name itself is the drive's: a file put in place whole there leaves the CD alone.
TEST_F(DiskWriteDoorTest, ACdsFileUnderASecondNameOnTheDriveTakesNoWrite) {
    const QString second = c + "/zweit.txt";
    ASSERT_EQ(
        ::link(QFile::encodeName(cd + "/sub/alt.txt").constData(), QFile::encodeName(second).constData()), 0);
    const QStringList before = treeContents(cd);
    EXPECT_EQ(openAndWrite(second, DiskWrite::File::Mode::Truncate), EROFS);
    EXPECT_EQ(openAndWrite(second, DiskWrite::File::Mode::Append), EROFS);
    EXPECT_EQ(DiskWrite::appendWhole(second, "neu"), EROFS);
    EXPECT_FALSE(FileAttributes::write(second, FileAttributes::Hidden));
    EXPECT_EQ(treeContents(cd), before);
    // A file of the drive with a second name on the drive is written in place.
    writeFile(c + "/eigen.txt", "alt");
    ASSERT_EQ(::link(QFile::encodeName(c + "/eigen.txt").constData(),
                     QFile::encodeName(c + "/auch.txt").constData()),
              0);
    EXPECT_EQ(openAndWrite(c + "/auch.txt", DiskWrite::File::Mode::Truncate), 0);
    EXPECT_EQ(readFile(c + "/eigen.txt"), "neu");
    EXPECT_EQ(DiskWrite::writeWhole(second, "neu"), 0);
    EXPECT_EQ(readFile(second), "neu");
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

// Writes of every kind at `folder` while another thread keeps exchanging that folder with a link
// onto the CD (both names swap places at once): each write lands in the folder or fails, and the CD
// stays as it was. The thread stops after a bounded number of exchanges or when the writes are done.
QStringList cdAfterWritesIntoASwappedFolder(const QString& cd, const QString& folder, const QString& source) {
    const QString link = folder + ".cd";
    if (!QDir().mkpath(folder) || !QFile::link(cd, link))
        return {"the folder and the link could not be made"};
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(folder);
        const QByteArray b = QFile::encodeName(link);
        for (int i = 0; i < 1000000 && !done; ++i)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    for (int i = 0; i < 1500; ++i) {
        const QString n = QString::number(i);
        DiskWrite::writeWhole(folder + "/ganz" + n, "neu");
        openAndWrite(folder + "/datei" + n, DiskWrite::File::Mode::Truncate);
        DiskWrite::copyWhole(source, folder + "/kopie" + n);
        DiskWrite::copyFile(source, folder + "/neu" + n);
        DiskWrite::makeFolder(folder + "/Ordner" + n);
        DiskWrite::remove(folder + "/datei" + n);
    }
    done = true;
    swapper.join();
    return treeContents(cd);
}

// The door hands out the folder it judged, whatever the system offers to open it: a folder swapped
// for a link onto the CD over and over while the door writes there gets nothing onto the CD.
TEST_F(DiskWriteDoorTest, AFolderSwappedForALinkOntoTheCdTakesNothingThere) {
    const QStringList before = treeContents(cd);
    EXPECT_EQ(cdAfterWritesIntoASwappedFolder(cd, c + "/Wechsel", source), before);
}

// The same where the system has no openat2 (a seccomp filter takes it away, in a child process): the
// door still judges what it opened, every CD way of the door is still refused, the writes elsewhere
// are done, and the notice hook is told once that the folders are judged anew at every write.
TEST_F(DiskWriteDoorTest, WithoutOpenat2TheDoorJudgesWhatItOpenedAndSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QStringList before = treeContents(cd);
    const auto withoutOpenat2 = [&] {
        if (!takeAwayOpenat2()) {
            std::fprintf(stderr, "no seccomp filter\n");
            std::_Exit(2);
        }
        QStringList notices;
        CdDrives::setNoticeHook([&](const QString& line) { notices << line; });
        QStringList faults;
        for (const QString& folder : {cd, cd + "/sub", c + "/cdlink", c + "/cdsub", c + "/cdsub/.."}) {
            for (const DoorWrite& write : doorWrites(source)) {
                if (write.run(folder) != EROFS)
                    faults << folder + ": " + write.what;
            }
        }
        for (const DoorWrite& write : doorWrites(source)) {
            if (write.run(c) != 0)
                faults << QStringLiteral("on the drive: ") + write.what;
        }
        if (cdAfterWritesIntoASwappedFolder(cd, c + "/Wechsel", source) != before)
            faults << "the swapped folder's writes reached the CD";
        if (notices.size() != 1 || !notices.value(0).contains("openat2"))
            faults << "notices: " + notices.join(" | ");
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(withoutOpenat2(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(treeContents(cd), before);
}

// A part of the CD mounted over a folder of the drive, and taken away again, over and over while the
// door writes there: a mount made after the drives were read and before a folder is opened is seen,
// so nothing reaches the CD. Mounting needs root.
TEST_F(DiskWriteDoorTest, APartOfTheCdMountedOverAFolderWhileTheDoorWritesTakesNothing) {
    const QString folder = c + "/Ziel";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        const BindMount probe(cd + "/sub", folder);
        if (!probe.mounted())
            GTEST_SKIP() << probe.whyNot().toStdString();
    }
    const QStringList before = treeContents(cd);
    std::atomic<bool> done{false};
    std::thread mounter([&] {
        for (int i = 0; i < 1000; ++i)
            const BindMount over(cd + "/sub", folder);
        done = true;
    });
    for (int i = 0; !done; ++i) {
        const QString n = QString::number(i);
        DiskWrite::writeWhole(folder + "/ganz" + n, "neu");
        openAndWrite(folder + "/datei" + n, DiskWrite::File::Mode::Append);
        DiskWrite::copyWhole(source, folder + "/kopie" + n);
        DiskWrite::makeFolder(folder + "/Ordner" + n);
    }
    mounter.join();
    EXPECT_EQ(treeContents(cd), before);
}

// A drive's name that leads to another folder than it did is another drive at once, without a mount
// to tell: a CD named by a link that is pointed at another disc, or whose folder is renamed away and
// another put in its place. The folder answers kept for the earlier reading are not used again.
TEST_F(DiskWriteDoorTest, ACdIsWhereItsNameLeadsAtEachWrite) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString name = place.filePath("cdrom");
    const QString other = place.filePath("andere");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(other, c + "/zuranderen"));
    ASSERT_TRUE(QFile::link(cd, name));
    cdDrives.set(QFile::encodeName(name));
    EXPECT_EQ(DiskWrite::writeWhole(c + "/zuranderen/vorher.txt", "vorher"), 0);
    EXPECT_EQ(DiskWrite::writeWhole(cd + "/neu.txt", "neu"), EROFS);
    // The link pointed at the other disc.
    ASSERT_TRUE(QFile::remove(name) && QFile::link(other, name));
    QStringList before = treeContents(other);
    EXPECT_EQ(DiskWrite::writeWhole(c + "/zuranderen/nachher.txt", "nachher"), EROFS);
    EXPECT_EQ(openAndWrite(c + "/zuranderen/vorher.txt", DiskWrite::File::Mode::Append), EROFS);
    EXPECT_EQ(treeContents(other), before);
    EXPECT_EQ(DiskWrite::writeWhole(cd + "/neu.txt", "neu"), 0); // the first disc is none now
    // A folder named by TALVO_CDROM renamed away, and a link to another disc put in its place.
    ASSERT_TRUE(QFile::remove(name) && QDir().rename(cd, name));
    cdDrives.set(QFile::encodeName(name));
    EXPECT_EQ(DiskWrite::writeWhole(name + "/neu2.txt", "neu"), EROFS);
    ASSERT_TRUE(QDir().rename(name, cd) && QFile::link(other, name));
    before = treeContents(other);
    EXPECT_EQ(DiskWrite::writeWhole(c + "/zuranderen/nachher.txt", "nachher"), EROFS);
    EXPECT_EQ(treeContents(other), before);
}

// A folder's kept answer belongs to the reading of the drives it was found with: once the drives are
// read again (here TALVO_CDROM names the folder too), the folder is judged anew.
TEST_F(DiskWriteDoorTest, AFolderAnswerIsNotKeptAcrossANewReadingOfTheDrives) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString folder = c + "/Daten";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(DiskWrite::writeWhole(folder + "/vorher.txt", "vorher"), 0);
    EXPECT_EQ(DiskWrite::writeWhole(folder + "/vorher.txt", "wieder"), 0);
    cdDrives.set(QFile::encodeName(cd + ":" + folder));
    const QStringList before = treeContents(folder);
    EXPECT_EQ(DiskWrite::writeWhole(folder + "/nachher.txt", "nachher"), EROFS);
    EXPECT_EQ(openAndWrite(folder + "/vorher.txt", DiskWrite::File::Mode::Append), EROFS);
    EXPECT_EQ(treeContents(folder), before);
}

// A folder's kept answer holds for the machine root it was found with: the folder qt/ of a root that
// lies inside the drive C: of another takes writes while the outer root is the machine's and none while
// the inner one is (it lies beside that root's drives), and takes them again once the outer root is back,
// with a CD drive and without one.
TEST_F(DiskWriteDoorTest, AFolderAnswerIsKeptForItsRootOnly) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const TestRoot outer;
    const QString inner = outer.native("C:\\Innen");
    const QString file = inner + "/qt/QtProject.conf";
    ASSERT_TRUE(QDir().mkpath(inner + "/qt"));
    for (const bool withCd : {true, false}) {
        SCOPED_TRACE(withCd ? "with a CD" : "without a CD");
        if (withCd) {
            cdDrives.set(QFile::encodeName(cd));
        } else {
            cdDrives.unset();
        }
        EXPECT_EQ(DiskWrite::writeWhole(file, "aussen"), 0);
        EXPECT_EQ(DiskWrite::writeWhole(file, "aussen"), 0);
        {
            const TestRoot root(inner);
            EXPECT_EQ(DiskWrite::writeWhole(file, "innen"), EROFS);
            EXPECT_EQ(openAndWrite(file, DiskWrite::File::Mode::Append), EROFS);
        }
        EXPECT_EQ(readFile(file), "aussen");
        EXPECT_EQ(DiskWrite::writeWhole(file, "wieder aussen"), 0);
        EXPECT_EQ(readFile(file), "wieder aussen");
    }
}

// Attributes are set on the file the door opened for the path: a file of the CD keeps them, whether
// it is named by its own path, through a link to it at the end of the path, or through a link to its
// folder; a link to a file of the host is followed.
TEST_F(DiskWriteDoorTest, AttributesAreSetOnlyWhereTheDoorLetsAFileBeChanged) {
    const QByteArray cdFile = QFile::encodeName(cd + "/alt.txt");
    ASSERT_EQ(::chmod(cdFile.constData(), 0444), 0);
    ASSERT_TRUE(QFile::link(host + "/alt.txt", c + "/zumhost.txt"));
    const auto mode = [](const QByteArray& path) {
        struct stat st {};
        ::stat(path.constData(), &st);
        return st.st_mode & 07777;
    };
    for (const QString& path : {cd + "/alt.txt", c + "/zurcd.txt", c + "/cdlink/alt.txt"}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(FileAttributes::write(path, 0));
        EXPECT_FALSE(FileAttributes::write(path, FileAttributes::Hidden));
        EXPECT_EQ(mode(cdFile), 0444u);
    }
    const QByteArray hostFile = QFile::encodeName(host + "/alt.txt");
    ASSERT_EQ(::chmod(hostFile.constData(), 0444), 0);
    EXPECT_TRUE(FileAttributes::write(c + "/zumhost.txt", 0));
    EXPECT_EQ(mode(hostFile), 0644u);
    EXPECT_TRUE(FileAttributes::write(c + "/zumhost.txt", FileAttributes::ReadOnly));
    EXPECT_EQ(mode(hostFile), 0444u);
}

// Attributes go to the file that the door opened, never to what its path names by the time they are
// set: the path swapped for another file, or for a link to another file, between the opening and the
// setting leaves that other file as it was.
TEST_F(DiskWriteDoorTest, AttributesGoToTheFileThatWasOpenedWhateverItsPathNamesBy) {
    const QString path = c + "/attr.txt";
    const QString other = host + "/anderes.txt";
    const auto mode = [](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        return st.st_mode & 07777;
    };
    const struct Swap {
        const char* what;
        std::function<bool()> make;
    } swaps[] = {
        {"another file renamed over it",
         [&] {
             return QFile::copy(other, c + "/neu.txt") &&
                    ::rename(QFile::encodeName(c + "/neu.txt").constData(),
                             QFile::encodeName(path).constData()) == 0;
         }},
        {"a link to another file in its place",
         [&] { return QFile::remove(path) && QFile::link(other, path); }},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.what);
        QFile::remove(path);
        writeFile(path, "geoeffnet");
        writeFile(other, "anderes");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0644), 0);
        const int opened = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        int swapped = 0;
        FileAttributes::setOpenedHook([&](const QString& nativePath) {
            EXPECT_EQ(nativePath, path);
            EXPECT_TRUE(swap.make());
            ++swapped;
        });
        EXPECT_TRUE(FileAttributes::write(path, FileAttributes::ReadOnly));
        FileAttributes::setOpenedHook({});
        EXPECT_EQ(swapped, 1);
        EXPECT_EQ(mode(opened), 0444u);
        struct stat now {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, 0644u);
        EXPECT_EQ(QFileInfo(other).permissions() & QFile::WriteOwner, QFile::WriteOwner);
        ::close(opened);
    }
}

// The door asks the drives after it has opened a folder: a CD's name pointed at the folder (or at a
// folder above it) just before the opening makes it the CD's for that write, whether the folder was
// judged before or not.
TEST_F(DiskWriteDoorTest, TheDrivesAreAskedAfterTheFolderIsOpened) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString name = place.filePath("cdrom");
    ASSERT_TRUE(QFile::link(cd, name));
    cdDrives.set(QFile::encodeName(name));
    const struct Case {
        const char* what;
        QString folder;  // written to
        QString pointAt; // where the CD's name leads from just before the opening
        bool before;     // written to before, so that the door kept an answer for it
    } cases[] = {
        {"a folder not judged before", c + "/Neu", c + "/Neu", false},
        {"a folder judged before", c + "/Alt", c + "/Alt", true},
        {"a folder below the new CD", c + "/Oben/Unten", c + "/Oben", true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        ASSERT_TRUE(QFile::remove(name) && QFile::link(cd, name));
        ASSERT_TRUE(QDir().mkpath(cs.folder));
        if (cs.before) {
            EXPECT_EQ(DiskWrite::writeWhole(cs.folder + "/vorher.txt", "vorher"), 0);
        }
        const QStringList before = treeContents(cs.folder);
        int pointed = 0;
        CdDrives::setOpeningFolderHook([&](const QString&) {
            if (pointed++ == 0) {
                EXPECT_TRUE(QFile::remove(name) && QFile::link(cs.pointAt, name));
            }
        });
        EXPECT_EQ(DiskWrite::writeWhole(cs.folder + "/nachher.txt", "nachher"), EROFS);
        CdDrives::setOpeningFolderHook({});
        EXPECT_EQ(pointed, 1);
        EXPECT_EQ(treeContents(cs.folder), before);
    }
}

// A path as its folder spells it ("c/neu/", relative, ending in a slash) makes the same folder
// whether the machine has a CD or not.
TEST_F(DiskWriteDoorTest, AFolderIsMadeAsSpelledWithOrWithoutACd) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(place.path()));
    EXPECT_EQ(DiskWrite::makeFolder("c/mitcd/"), 0);
    cdDrives.unset();
    EXPECT_EQ(DiskWrite::makeFolder("c/ohnecd/"), 0);
    QDir::setCurrent(current);
    EXPECT_TRUE(QFileInfo(c + "/mitcd").isDir());
    EXPECT_TRUE(QFileInfo(c + "/ohnecd").isDir());
}

} // namespace
