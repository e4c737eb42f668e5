/*
 * Tests the system object that clsTalvoProduct yields after its first availableInterfaces query.
 * They cover its fixed settings, how the notepad setting is chosen, and file_copy, file_del,
 * file_exec and file_open run against a TestRoot that lays Windows paths such as C:\Ziel onto
 * native folders. The fixture installs the program, queries the interfaces once so the system
 * object exists, and keeps it for each test. The script helper writes executable shell scripts at
 * Windows paths so that exec and open start real processes. Results are read back through
 * root.native and readAll, so absence and content compare alike in the case tables.
 */
#include "products/clsSystem.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "platform/FileAttributes.h"
#include "products/clsTalvoProduct.h"
#include "support/ProcessState.h"
#include "support/TestApp.h"
#include "support/XdgFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as "<missing>", so the tables' afterwards column can expect a
// destination's absence as a plain value.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class SystemTest : public ::testing::Test {
protected:
    // The system object appears only with the registry's first query, so availableInterfaces must
    // run before System(); the ASSERT ends the test early when it is still null.
    void SetUp() override {
        ensureCoreApplication();
        ProductsBuilder::installProgram(root);
        products.availableInterfaces();
        system = products.System();
        ASSERT_NE(system, nullptr);
    }

    // An executable shell script at a Windows path; answers the Windows path.
    QString script(const QString& windowsPath, const QByteArray& body) {
        // writeFile answers the native path, which gets the owner's execute bit so a process can
        // be started from it; callers get the Windows path back and leave its translation to the
        // system object.
        const QString native = root.writeFile(windowsPath, "#!/bin/sh\n" + body);
        QFile::setPermissions(native, QFile::permissions(native) | QFileDevice::ExeOwner);
        return windowsPath;
    }

    // Declared before products, so the root is built first and outlives the registry and the
    // system object taken from it.
    TestRoot root;
    clsTalvoProduct products;
    std::shared_ptr<clsSystem> system;
};

} // namespace

// Keys match exactly: "WINDIR" answers empty where "windir" has a value. setSetting changes a
// known key, but "newkey" is not added and still reads empty.
TEST_F(SystemTest, SettingsUseExactKeysAndAreNeverAdded) {
    EXPECT_EQ(system->setting("windir"), "C:\\Windows");
    EXPECT_EQ(system->setting("sysdir"), "C:\\Windows\\System32");
    EXPECT_EQ(system->setting("tmpdir"), "C:\\Windows\\Temp");
    EXPECT_EQ(system->setting("WINDIR"), "");
    system->setSetting("windir", "D:\\Win");
    EXPECT_EQ(system->setting("windir"), "D:\\Win");
    system->setSetting("newkey", "x");
    EXPECT_EQ(system->setting("newkey"), "");
    EXPECT_EQ(system->name(false), "uni");
    EXPECT_EQ(system->name(true), "uni0");
    EXPECT_EQ(system->fullname(false), "System");
    EXPECT_EQ(system->fullname(true), "System");
    EXPECT_EQ(system->fullversion(), "0");
    EXPECT_EQ(system->System(), system);
    EXPECT_EQ(system->db(), nullptr);
}

// Notepad is the root's where it holds one, else the program the user's XDG database gives text
// files (its whole Exec line); without either it stays the root's path, which a start then names.
TEST_F(SystemTest, NotepadIsTheRootsElseTheUsersTextEditor) {
    const XdgFixture xdg;
    const QString editor = xdg.script("editor", "exit 0");
    // Each case gives the text editor's Exec line, whether the root holds notepad.exe, and the
    // notepad setting expected.
    const struct {
        const char* what;
        QString exec; // the text editor's Exec line; empty: none
        bool rootsNotepad;
        QString notepad;
    } cases[] = {
        {"the root's notepad", "env A=1 " + editor + " %F", true, "C:\\Windows\\notepad.exe"},
        {"the user's editor", "env A=1 " + editor + " %F", false, "env A=1 " + editor + " %F"},
        {"an editor whose program is not there", "/nonexistent/editor %f", false, "C:\\Windows\\notepad.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The desktop entry and the default for text/plain are rewritten, and notepad.exe removed,
        // on every pass, so a case never inherits the file or entry of the one before.
        xdg.desktopEntry("editor.desktop", c.exec);
        xdg.mimeapps("Default Applications", "text/plain", "editor.desktop");
        QFile::remove(root.native("C:\\Windows\\notepad.exe"));
        if (c.rootsNotepad)
            script("C:\\Windows\\notepad.exe", "exit 0\n");
        // A fresh registry per case, because a registry detects only once (see the registry tests)
        // and a reused one would keep the first case's answer.
        clsTalvoProduct detected;
        detected.availableInterfaces();
        ASSERT_NE(detected.System(), nullptr);
        EXPECT_EQ(detected.System()->setting("notepad"), c.notepad);
    }
    // The editor is looked up when first asked for: a value set before stays.
    xdg.desktopEntry("editor.desktop", editor + " %f");
    clsTalvoProduct detected;
    detected.availableInterfaces();
    ASSERT_NE(detected.System(), nullptr);
    // The value is set before any read of notepad, so the lookup never replaces it; the path is
    // stored as given and is not made.
    detected.System()->setSetting("notepad", "C:\\Eigen\\editor.exe");
    EXPECT_EQ(detected.System()->setting("notepad"), "C:\\Eigen\\editor.exe");
}

TEST_F(SystemTest, FileCopy) {
    root.writeFile("C:\\Windows\\Temp\\item.txt", "new");
    struct Case {
        const char* what;
        const char* file;
        const char* destination;
        bool overwrite, createfolder, createfile;
        bool result;
        const char* afterwards; // destination's content
    };
    // The rows run in order against shared folders: "replaces with overwrite" needs old.txt, and
    // "keeps without overwrite" needs old2.txt, both laid below the table before the loop runs.
    const Case cases[] = {
        {"into an existing folder", "item.txt", "C:\\Ziel\\a.txt", true, true, true, true, "new"},
        {"creates one folder level", "item.txt", "C:\\Neu\\a.txt", true, true, true, true, "new"},
        {"not two levels", "item.txt", "C:\\Neu2\\Tief\\a.txt", true, true, true, false, "<missing>"},
        {"no folder without createfolder", "item.txt", "C:\\Neu3\\a.txt", true, false, true, false,
         "<missing>"},
        {"replaces with overwrite", "item.txt", "C:\\Ziel\\old.txt", true, true, true, true, "new"},
        {"keeps without overwrite", "item.txt", "C:\\Ziel\\old2.txt", false, true, true, false, "old"},
        {"missing item file", "missing.txt", "C:\\Ziel\\b.txt", true, true, true, false, "<missing>"},
        {"missing item file, createfile false", "missing.txt", "C:\\Ziel\\b.txt", true, true, false, false,
         "<missing>"},
        // A drive that the machine does not have is not made.
        {"onto a missing drive", "item.txt", "Q:\\a.txt", true, true, true, false, "<missing>"},
    };
    // C:\Ziel exists ahead of the loop, unlike C:\Neu, C:\Neu2 and C:\Neu3, which only the
    // createfolder rows may make.
    root.makeDir("C:\\Ziel");
    root.writeFile("C:\\Ziel\\old.txt", "old");
    root.writeFile("C:\\Ziel\\old2.txt", "old");
    for (const Case& c : cases) {
        // Every item lies in C:\Windows\Temp, so "missing.txt" stands for an item file that is
        // absent.
        const QString file = QStringLiteral("C:\\Windows\\Temp\\") + c.file;
        EXPECT_EQ(system->file_copy(file, c.destination, c.overwrite, c.createfolder, c.createfile), c.result)
            << c.what;
        EXPECT_EQ(readAll(root.native(c.destination)), QByteArray(c.afterwards)) << c.what;
    }
    // Checks that the failed copy onto Q: left no drive_q folder in the root.
    EXPECT_FALSE(QFileInfo::exists(root.dir() + "/drive_q"));
}

TEST_F(SystemTest, FileCopyAndReadOnlyFiles) {
    const QString item = root.writeFile("C:\\Windows\\Temp\\ro.txt", "data");
    ASSERT_TRUE(FileAttributes::write(item, FileAttributes::ReadOnly));
    // A read-only item file loses the attribute, and so does its copy.
    ASSERT_TRUE(system->file_copy("C:\\Windows\\Temp\\ro.txt", "C:\\Ziel\\ro.txt"));
    // The item is checked as well as the copy, because the copy clears the read-only attribute on
    // its source too.
    EXPECT_FALSE(*FileAttributes::read(item) & FileAttributes::ReadOnly);
    EXPECT_FALSE(*FileAttributes::read(root.native("C:\\Ziel\\ro.txt")) & FileAttributes::ReadOnly);
    // A read-only destination is not replaced, even with overwrite.
    const QString dest = root.writeFile("C:\\Ziel\\locked.txt", "locked");
    ASSERT_TRUE(FileAttributes::write(dest, FileAttributes::ReadOnly));
    // Overwrite is passed explicitly; the unchanged "locked" content shows nothing was written
    // into the destination at all.
    EXPECT_FALSE(system->file_copy("C:\\Windows\\Temp\\ro.txt", "C:\\Ziel\\locked.txt", true));
    EXPECT_EQ(readAll(dest), "locked");
}

// file_del answers 10 for a missing destination and -1 where it removes it. It answers 20 where
// strict mode finds contents that differ from the item's and keeps the file.
TEST_F(SystemTest, FileDelAnswers) {
    root.writeFile("C:\\Windows\\Temp\\item.txt", "same");
    struct Case {
        const char* what;
        const char* existing; // destination's content, or nullptr for none
        bool readOnly;
        bool strict;
        qint16 result;
        bool gone;
    };
    // For example, the item holds "same": strict with "same" deletes and answers -1, strict with
    // "other" keeps and answers 20. Not strict, "other" is deleted, even when read-only.
    const Case cases[] = {
        {"missing destination", nullptr, false, false, 10, true},
        {"strict, equal", "same", false, true, -1, true},
        {"strict, different", "other", false, true, 20, false},
        {"not strict, different", "other", false, false, -1, true},
        {"read-only", "other", true, false, -1, true},
    };
    for (const Case& c : cases) {
        const QString dest = "C:\\Ziel\\del.txt";
        // Removing the destination first keeps a file left by the row before, such as the kept
        // "other", from changing the next row.
        QFile::remove(root.native(dest));
        if (c.existing) {
            const QString native = root.writeFile(dest, c.existing);
            if (c.readOnly)
                FileAttributes::write(native, FileAttributes::ReadOnly);
        }
        EXPECT_EQ(system->file_del("C:\\Windows\\Temp\\item.txt", dest, c.strict), c.result) << c.what;
        EXPECT_EQ(!QFileInfo::exists(root.native(dest)), c.gone) << c.what;
    }
}

namespace {

// Every file below a folder with its bytes, as "path: bytes"; a folder as "path/".
QStringList contents(const QString& folder) {
    QStringList found;
    // Hidden entries count too, and sorting makes two listings comparable however the iterator
    // orders them.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found << (QFileInfo(path).isDir() ? path + "/" : path + ": " + readAll(path));
    }
    found.sort();
    return found;
}

} // namespace

// A CD takes no files, also where a link on a drive leads to it, and nothing is written beside the
// machine's drives: a copy there answers false, a deletion there 0, as on a read-only drive, and
// nothing changes. A new file or folder gets only a name that Windows can hold. A link to another
// folder is followed.
TEST_F(SystemTest, CopyAndDeleteWriteOnlyWhereFilesMayBeWritten) {
    // TALVO_CDROM names the temporary cd folder as the machine's CD; the cases reach it as D: and
    // through the cdlink link.
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir cd;
    QTemporaryDir host;
    cdDrives.set(QFile::encodeName(cd.path()));
    ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
    QFile alt(cd.path() + "/Update/alt.vrk");
    ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
    alt.write("same");
    alt.close();
    // cdlink leads into the CD, and hostlink leads to a writable folder outside the root, where a
    // copy is allowed.
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    ASSERT_TRUE(QFile::link(host.path(), root.native("C:\\hostlink")));
    const QString item = "C:\\Windows\\Temp\\item.txt";
    root.writeFile(item, "same");
    root.writeFile("C:\\Ziel\\old.txt", "old");
    // beside.txt lies in the root folder itself, next to the drives rather than on one of them.
    const QString beside = root.dir() + "/beside.txt";
    QFile besideFile(beside);
    ASSERT_TRUE(besideFile.open(QIODevice::WriteOnly));
    besideFile.write("beside");
    besideFile.close();
    // Snapshots taken before any call, compared at the end to prove that nothing in the CD or the
    // root folder changed.
    const QStringList cdBefore = contents(cd.path());
    const QStringList rootBefore = QDir(root.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    struct Copy {
        QString destination;
        bool result;
    };
    const Copy copies[] = {
        {"D:\\Neu\\a.txt", false},
        {"D:\\Update\\a.txt", false},
        {"D:\\Update\\alt.vrk", false},
        {"\\\\?\\D:\\Update\\a.txt", false},
        {cd.path() + "/Update/a.txt", false},
        {"C:\\cdlink\\Neu\\a.txt", false},
        {"C:\\cdlink\\Update\\a.txt", false},
        {"C:\\CDLINK\\update\\ALT.VRK", false},
        {"\\\\srv\\share\\a.txt", false},
        {root.dir() + "/beside.txt", false},
        {root.dir() + "/a.txt", false},
        {"C:\\Ziel\\a.txt.", false},
        {"C:\\Ziel\\a.txt ", false},
        {"C:\\Ziel\\a?.txt", false},
        {"C:\\Ziel\\a<b>.txt", false},
        {"C:\\Neu   \\a.txt", false},
        {"C:\\Neu.\\a.txt", false},
        {"C:\\Ziel\\AUX.txt", false},
        {"C:\\Ziel\\con", false},
        {"C:\\LPT1\\a.txt", false},
        {"C:\\hostlink\\a.txt", true},
        {"C:\\Ziel\\a.txt", true},
        {"C:\\Ziel\\OLD.TXT", true}, // an existing file is found as before
    };
    for (const Copy& c : copies)
        EXPECT_EQ(system->file_copy(item, c.destination), c.result) << c.destination.toStdString();
    struct Del {
        QString destination;
        qint16 result;
    };
    // These run after the copies: the -1 through hostlink removes the a.txt copied there, which
    // leaves the host folder empty for the check below.
    const Del deletions[] = {
        {"D:\\Update\\alt.vrk", 0},
        {"C:\\cdlink\\Update\\alt.vrk", 0},
        {beside, 0},
        {"C:\\hostlink\\a.txt", -1},
    };
    for (const Del& d : deletions)
        EXPECT_EQ(system->file_del(item, d.destination, false), d.result) << d.destination.toStdString();
    EXPECT_EQ(system->file_del(item, "D:\\Update\\alt.vrk", true), 0); // equal files, and still kept
    EXPECT_EQ(contents(cd.path()), cdBefore);
    EXPECT_EQ(readAll(beside), "beside");
    EXPECT_EQ(contents(host.path()), QStringList());
    EXPECT_EQ(QDir(root.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
    // Only a.txt and old.txt remain: OLD.TXT replaced old.txt, found regardless of case, so
    // old.txt now reads "same" and no second file appears.
    EXPECT_EQ(QDir(root.native("C:\\Ziel")).entryList(QDir::Files), (QStringList{"a.txt", "old.txt"}));
    EXPECT_EQ(readAll(root.native("C:\\Ziel\\old.txt")), "same");
    // The rejected "Neu   " and "Neu." rows must not have left a folder named Neu or anything like
    // it.
    EXPECT_EQ(QDir(root.native("C:\\")).entryList({"Neu*"}, QDir::AllEntries), QStringList());
}

// The script sleeps, then writes "done" into its first argument. Reading the marker right after
// the call shows that, with the last argument true, file_exec returns only once the program has
// ended.
TEST_F(SystemTest, FileExecWaitsForTheProgram) {
    const QString prog = script("C:\\Tools\\slow.sh", "sleep 0.3\necho done > \"$1\"\n");
    const QString marker = root.native("C:\\Windows\\Temp\\marker.txt");
    // The marker is given as a Windows path, and the script's write lands at its native path, so
    // the argument reaches the program translated.
    ASSERT_TRUE(system->file_exec(prog, "C:\\Windows\\Temp\\marker.txt", 1, false, true));
    EXPECT_EQ(readAll(marker), "done\n");
    // A program that is not there answers false whether the call waits or not.
    EXPECT_FALSE(system->file_exec("C:\\Tools\\missing.exe", "", 1, false, true));
    EXPECT_FALSE(system->file_exec("C:\\Tools\\missing.exe", "", 1, false, false));
}

TEST_F(SystemTest, FileOpenKeepsAFileNameWithBlanksTogether) {
    // The script writes each argument it receives on its own line in brackets to the file named by
    // OUT, which shows how the arguments were split.
    const QString prog = script("C:\\Tools\\args.sh", "for a in \"$@\"; do echo \"[$a]\"; done > \"$OUT\"\n");
    const QString out = root.native("C:\\Windows\\Temp\\args.txt");
    const EnvironmentVariable outFile("OUT", QFile::encodeName(out));
    const QString item = "C:\\Windows\\Temp\\mein item.txt";
    root.writeFile(item, "x");
    ASSERT_TRUE(system->file_open(item, prog, "", 1, false, true));
    // The item's name holds a blank yet arrives as one argument, its native path.
    EXPECT_EQ(readAll(out), "[" + root.native(item).toUtf8() + "]\n");
    ASSERT_TRUE(system->file_open(item, prog, "-p \"a b\"", 1, false, true));
    // The parameter string is split with its quotes honoured, "a b" staying whole, and the item
    // follows as the last argument.
    EXPECT_EQ(readAll(out), "[-p]\n[a b]\n[" + root.native(item).toUtf8() + "]\n");
}
