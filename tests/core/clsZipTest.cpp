/*
 * Tests clsZip against an archive made by the system zip tool and archives written by the
 * ZipContent helpers: opening, reading sizes, extracting, creating and inserting. Each fixture
 * builds three source files and made.zip from them with the zip command, so the tool must be
 * installed. Paths are given in Windows form and resolved inside the TestRoot, and archivePath
 * reports the path as it was given. The free-space query and the library name are static hooks, so
 * each test that sets one clears it again with nullptr or an empty string.
 */
#include "core/clsZip.h"
#include "builders/TestRoot.h"
#include "builders/ZipContent.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

QByteArray readFile(const QString& native) {
    QFile f(native);
    // A missing file reads as a marker text that no expected content equals, so the comparison
    // fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A run of one letter compresses well, so the zip tool deflates A.log while the two tiny
        // files are stored, as the expected entries of the insert test show.
        root.writeFile("C:\\Src\\A.log", QByteArray(4000, 'a'));
        root.writeFile("C:\\Src\\b.txt", "bee");
        root.writeFile("C:\\Src\\c.dat", "\x01\x02\x03");
        // An archive made by the standard tool.
        QProcess zipTool;
        zipTool.setWorkingDirectory(root.native("C:\\Src"));
        // -q runs quietly, -X leaves out extra file attributes, -9 asks for the best compression;
        // the archive goes to the root of drive C.
        zipTool.start("zip",
                      {"-q", "-X", "-9", root.native("C:\\") + "/made.zip", "A.log", "b.txt", "c.dat"});
        // Waits up to 30 seconds; a timeout or a non-zero exit stops the test before any clsZip
        // call.
        ASSERT_TRUE(zipTool.waitForFinished(30000)) << "the zip tool is needed (scripts/packages.txt)";
        ASSERT_EQ(zipTool.exitCode(), 0);
        made = root.native("C:\\made.zip");
    }

    TestRoot root;
    QString made;
};

TEST_F(ZipTest, ReadsAnArchiveOfTheStandardTool) {
    clsZip zip;
    // The path differs from made.zip only in case and still opens; archivePath keeps the spelling
    // it was given.
    ASSERT_TRUE(zip.openZip("C:\\MADE.zip"));
    EXPECT_EQ(zip.archivePath(), "C:\\MADE.zip");
    EXPECT_TRUE(zip.contains("A.log"));
    EXPECT_FALSE(zip.contains("a.log")); // names are compared exactly
    EXPECT_FALSE(zip.contains("A.lo"));
    EXPECT_EQ(zip.unCompressedSize("A.log"), 4000);
    // 4000 equal bytes deflate to under 100 bytes, which shows the entry is compressed.
    EXPECT_LT(zip.compressedSize("A.log"), 100);
    EXPECT_EQ(zip.unCompressedSize("b.txt"), 3);

    root.makeDir("C:\\Out");
    ASSERT_TRUE(zip.extract("A.log", "C:\\Out\\a.log"));
    EXPECT_EQ(readFile(root.native("C:\\Out\\a.log")), QByteArray(4000, 'a'));
    ASSERT_TRUE(zip.extract("c.dat", "C:\\Out\\c.dat"));
    EXPECT_EQ(readFile(root.native("C:\\Out\\c.dat")), QByteArray("\x01\x02\x03"));
    // A missing entry makes no file, and a destination folder that does not exist makes extract
    // fail.
    EXPECT_FALSE(zip.extract("nothing", "C:\\Out\\nothing"));
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Out\\nothing")));
    EXPECT_FALSE(zip.extract("b.txt", "C:\\NoFolder\\b.txt"));

    // After closeZip the object forgets the archive: no path and no entries.
    EXPECT_TRUE(zip.closeZip());
    EXPECT_EQ(zip.archivePath(), QString());
    EXPECT_FALSE(zip.contains("A.log"));
}

TEST_F(ZipTest, SizesOfAMissingEntryAreAFault) {
    clsZip zip;
    ASSERT_TRUE(zip.openZip("C:\\made.zip"));
    // compressedSize reports a missing entry by throwing RuntimeError with ItemNotFound rather
    // than returning a size; unCompressedSize throws as well.
    try {
        zip.compressedSize("none");
        FAIL() << "no fault";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::ItemNotFound);
    }
    EXPECT_THROW(zip.unCompressedSize("none"), RuntimeError);
}

TEST_F(ZipTest, OnlyArchivesWithEntriesOpen) {
    // An archive without entries, an empty file, plain text, a missing path and a folder; none of
    // them opens.
    root.writeFile("C:\\empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    root.writeFile("C:\\zero.zip", "");
    root.writeFile("C:\\text.zip", "this is no archive at all");
    for (const QString& path :
         QStringList{"C:\\empty.zip", "C:\\zero.zip", "C:\\text.zip", "C:\\missing.zip", "C:\\"}) {
        clsZip zip;
        EXPECT_FALSE(zip.openZip(path)) << path.toStdString();
        EXPECT_EQ(zip.archivePath(), QString());
        EXPECT_FALSE(zip.insert("C:\\Src\\b.txt", "b.txt")); // nothing is open
    }
    // The failed open leaves the file's bytes untouched.
    EXPECT_EQ(readFile(root.native("C:\\text.zip")), QByteArray("this is no archive at all"));

    // An archive that failed to open leaves the one before it closed.
    clsZip zip;
    ASSERT_TRUE(zip.openZip("C:\\made.zip"));
    EXPECT_FALSE(zip.openZip("C:\\text.zip"));
    // contains answers false because the failed open closed made.zip.
    EXPECT_FALSE(zip.contains("A.log"));
}

TEST_F(ZipTest, CreateNeedsAFreePath) {
    root.writeFile("C:\\taken.zip", "mine");
    clsZip zip;
    // An existing file is neither opened nor overwritten, and the object stays closed.
    EXPECT_FALSE(zip.create("C:\\taken.zip"));
    EXPECT_EQ(zip.archivePath(), QString());
    EXPECT_EQ(readFile(root.native("C:\\taken.zip")), QByteArray("mine"));

    ASSERT_TRUE(zip.create("C:\\new.zip"));
    EXPECT_EQ(zip.archivePath(), "C:\\new.zip");
    EXPECT_FALSE(zip.contains("x"));
    ASSERT_TRUE(zip.insert("C:\\Src\\b.txt", "first.txt"));
    EXPECT_EQ(zipEntryNames(root.native("C:\\new.zip")), QStringList({"first.txt"})); // on disk before close
    EXPECT_TRUE(zip.closeZip());
}

TEST_F(ZipTest, InsertOfANewNameAddsItLast) {
    root.writeFile("C:\\Src\\new.log", "fresh");
    {
        clsZip zip;
        ASSERT_TRUE(zip.openZip("C:\\made.zip"));
        // insert writes the entry at once, so the source can be deleted while the archive is still
        // open.
        ASSERT_TRUE(zip.insert("C:\\Src\\new.log", "new.log"));
        // The source may go at once: the entry is already in the archive on disk.
        ASSERT_TRUE(QFile::remove(root.native("C:\\Src\\new.log")));
        EXPECT_TRUE(zip.contains("new.log"));
        EXPECT_EQ(zip.archivePath(), "C:\\made.zip");
    }
    // New names go after the existing entries; the inserted entry is expected deflated even though
    // short, unlike the small files the zip tool stored.
    const QList<ZipEntry> expected{{"A.log", QByteArray(4000, 'a'), true},
                                   {"b.txt", "bee", false},
                                   {"c.dat", "\x01\x02\x03", false},
                                   {"new.log", "fresh", true}};
    EXPECT_EQ(zipEntries(made), expected);
}

TEST_F(ZipTest, InsertOfAnExistingNameReplacesItAndPutsItLast) {
    root.writeFile("C:\\Src\\b2.txt", "replaced bee");
    clsZip zip;
    ASSERT_TRUE(zip.openZip("C:\\made.zip"));
    // Replacing b.txt drops the old entry and appends the new data, so b.txt moves from second to
    // last.
    ASSERT_TRUE(zip.insert("C:\\Src\\b2.txt", "b.txt"));
    ASSERT_TRUE(QFile::remove(root.native("C:\\Src\\b2.txt")));
    EXPECT_EQ(zipEntryNames(made), QStringList({"A.log", "c.dat", "b.txt"}));
    const QList<ZipEntry> all = zipEntries(made);
    EXPECT_EQ(all[0].data, QByteArray(4000, 'a'));
    EXPECT_EQ(all[1].data, QByteArray("\x01\x02\x03"));
    EXPECT_EQ(all[2].data, QByteArray("replaced bee"));

    // The archive stays open and usable after the insert.
    root.makeDir("C:\\Out");
    EXPECT_TRUE(zip.extract("b.txt", "C:\\Out\\b.txt"));
    EXPECT_EQ(readFile(root.native("C:\\Out\\b.txt")), QByteArray("replaced bee"));
    // The insert leaves no temp.zip behind in the program folder.
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Programme\\TalvoUpdate\\temp.zip")));
}

TEST_F(ZipTest, InsertOfAMissingSourceChangesNothing) {
    clsZip zip;
    ASSERT_TRUE(zip.openZip("C:\\made.zip"));
    // A missing source and an empty entry name both fail, and the archive on disk keeps the tool's
    // order.
    EXPECT_FALSE(zip.insert("C:\\Src\\none.log", "b.txt"));
    EXPECT_FALSE(zip.insert("C:\\Src\\b.txt", ""));
    EXPECT_TRUE(zip.contains("b.txt"));
    EXPECT_TRUE(zip.closeZip());
    EXPECT_EQ(zipEntryNames(made), QStringList({"A.log", "b.txt", "c.dat"}));
}

TEST_F(ZipTest, AnEntryThatHoldsMoreThanItDeclaresIsNotExtracted) {
    QByteArray data;
    // 300000 bytes of a repeating pattern, far more than the size declared below.
    for (int i = 0; i < 300000; ++i)
        data.append(char(i % 251));
    root.makeDir("C:\\Out");
    for (const bool deflated : {true, false}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const QString archive = root.native("C:\\bomb.zip");
        writeZip(archive, {{"small", "klein", deflated}, {"updpack", data, deflated}});
        // The recorded uncompressed size of updpack is lowered to 1000, so its data holds far more
        // than declared.
        setDeclaredSize(archive, "updpack", 1000);
        clsZip zip;
        ASSERT_TRUE(zip.openZip("C:\\bomb.zip"));
        // unCompressedSize reports the declared size, not what the data holds.
        EXPECT_EQ(zip.unCompressedSize("updpack"), 1000);
        // Extraction fails in both the deflated and the stored form.
        EXPECT_FALSE(zip.extract("updpack", "C:\\Out\\updpack.tmp"));
        // Nothing is left behind, not even a partial temporary file.
        EXPECT_EQ(QDir(root.native("C:\\Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The other entries still extract.
        EXPECT_TRUE(zip.extract("small", "C:\\Out\\small"));
        EXPECT_EQ(readFile(root.native("C:\\Out\\small")), "klein");
        EXPECT_TRUE(zip.closeZip());
        // Removes the extracted file so the next round's empty-folder check holds.
        QFile::remove(root.native("C:\\Out\\small"));
    }
}

TEST_F(ZipTest, AnEntryLargerThanTheFreeSpaceIsNotBegun) {
    QStringList asked;
    qint64 free = 0;
    // Replaces the real free-space query; it records each folder asked and answers the current
    // free value.
    clsZip::setFreeSpaceQuery([&](const QString& folder) {
        asked << folder;
        return free;
    });
    root.makeDir("C:\\Out");
    clsZip zip;
    ASSERT_TRUE(zip.openZip("C:\\made.zip"));
    struct Case {
        qint64 free;
        bool extracted;
    };
    // 3999 bytes free is one short of A.log's 4000 and nothing is written; exactly 4000 suffices,
    // and -1 does not block extraction.
    for (const Case c : {Case{3999, false}, Case{4000, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.free);
        free = c.free;
        asked.clear();
        QFile::remove(root.native("C:\\Out\\a.log"));
        EXPECT_EQ(zip.extract("A.log", "C:\\Out\\a.log"), c.extracted);
        // Each extraction asks once, for the destination's folder in native form.
        EXPECT_EQ(asked, QStringList{root.native("C:\\Out")});
        EXPECT_EQ(QFileInfo::exists(root.native("C:\\Out\\a.log")), c.extracted);
    }
    // A declared size no disk holds fails however little the entry really holds.
    clsZip::setFreeSpaceQuery(nullptr);
    const QString archive = root.native("C:\\huge.zip");
    writeZip(archive, {{"updpack", "wenig", true}});
    // The declared size is set just below the 32-bit maximum while the data is five bytes.
    setDeclaredSize(archive, "updpack", 0xFFFFFFF0u);
    clsZip huge;
    ASSERT_TRUE(huge.openZip("C:\\huge.zip"));
    // 2^31 bytes free is less than the declared size, so extraction fails and leaves no file.
    clsZip::setFreeSpaceQuery([](const QString&) { return qint64(1) << 31; });
    EXPECT_FALSE(huge.extract("updpack", "C:\\Out\\updpack"));
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Out\\updpack")));
    clsZip::setFreeSpaceQuery(nullptr);
}

// With a library in the ZIP library's place that the loader refuses, nothing opens or is made; only
// a file that begins as an archive and a new archive are said to fail for the library, which is named
// with the loader's message. The program's own library serves again once the stand-in is cleared.
TEST_F(ZipTest, ALibraryThatCannotBeLoadedIsTheCauseOnlyWhereAnArchiveNeedsIt) {
    const QString stand = root.native("C:\\lib") + "/libzip.so.4";
    // 4096 bytes that are no shared library, under the file name of the ZIP library.
    root.writeFile("C:\\lib\\libzip.so.4", QByteArray(4096, 'z'));
    // The loader must refuse the file; its message is kept to compare with libraryFailure.
    ASSERT_EQ(::dlopen(QFile::encodeName(stand).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
    const QString loaderMessage = QString::fromLocal8Bit(::dlerror());
    root.writeFile("C:\\Src\\plain.db", "SQLite format 3");
    const struct Case {
        const char* what;
        std::function<bool(clsZip&)> act;
        int cause;
    } cases[] = {
        {"an archive opened", [](clsZip& zip) { return zip.openZip("C:\\made.zip"); }, Cause::kNoZipLibrary},
        {"an archive made", [](clsZip& zip) { return zip.create("C:\\neu.zip"); }, Cause::kNoZipLibrary},
        {"a file that is no archive", [](clsZip& zip) { return zip.openZip("C:\\Src\\plain.db"); }, 0},
        {"a file that is not there", [](clsZip& zip) { return zip.openZip("C:\\nichts.zip"); }, 0},
    };
    // From here clsZip loads the ZIP library from this path, so each operation needing it fails.
    clsZip::setLibraryName(stand);
    // The failure text is the library path, a colon and a blank, then the loader's message.
    EXPECT_EQ(clsZip::libraryFailure(), stand + ": " + loaderMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsZip zip;
        EXPECT_FALSE(c.act(zip));
        // openError is kNoZipLibrary only where an archive would be read or made; a non-archive or
        // missing file fails on its own and gives 0.
        EXPECT_EQ(zip.openError(), c.cause);
        EXPECT_EQ(zip.archivePath(), "");
    }
    // The failed create leaves no file.
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\neu.zip")));
    // An empty name returns to the program's own library and clears the failure text.
    clsZip::setLibraryName(QString());
    EXPECT_EQ(clsZip::libraryFailure(), "");
    clsZip zip;
    EXPECT_TRUE(zip.openZip("C:\\made.zip"));
    EXPECT_EQ(zip.openError(), 0);
}

} // namespace
