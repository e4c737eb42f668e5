#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "core/AppInfo.h"
#include "core/modRes.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileAttributes.h"
#include "support/BindMount.h"
#include "support/FullDisk.h"
#include "support/NoFileOverride.h"
#include "support/OtherUser.h"
#include "support/PipeWatchdog.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

nlink_t linksOf(const QString& native) {
    struct stat st {};
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0 ? st.st_nlink : 0;
}

// Links, second names and mounts that lead from the machine's drives to the root's own files, met by the
// assembled program: the root's own files (RootsOwnFiles) take no byte of another writer, whichever
// writer it is; a write that such a name leads there fails as one onto a read-only drive, named with
// that cause. A user's file with a second name is written in place and keeps what it is.
class LinksToTheRootTest : public AppFixture {
protected:
    const QString logFile = AppInfo::programFolder() + "\\Novatrix.log";

    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile).stored());
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    QString settings() const { return root.registryFile(); }
    QString settingsLock() const { return root.registryFile() + ".lock"; }
    QString instanceLock() const { return root.dir() + "/TalvoUpdate.lock"; }

    // The root's entries beside its drives, by name.
    QStringList rootEntries() const {
        QStringList names =
            QDir(root.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("TalvoUpdate.lock"); // made by the program's first start
        return names;
    }

    // What goes amiss with the settings: they must still read as the program's, and hold none of `foreign`.
    QStringList settingsFaults(const QByteArray& foreign) const {
        QStringList faults;
        const QByteArray bytes = bytesOf(settings());
        if (!foreign.isEmpty() && bytes.contains(foreign))
            faults << "the settings file holds " + QString::fromLatin1(foreign);
        if (reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb") != installDb)
            faults << "the settings file does not read: " + QString::fromLatin1(bytes.left(200));
        return faults;
    }

    // Lumora with its product database, and a pack that imports the sample update into it (a substance
    // file S10.k7s and a recipe file E20.k7r).
    void lumoraWithImport() {
        ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
        const QString update = "C:\\u\\herbst.k7d";
        { UpdDbBuilder(update, 235).sample(); }
        PackBuilder()
            .info("Herbst")
            .item({1,
                   "Substanzen und Rezepte",
                   "herbst.k7d",
                   bytesOf(root.native(update)),
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk("C:\\u\\herbst.vrk");
    }

    // Starts the program with `vrk`, lets `meanwhile` act once the pack's contents are shown, installs
    // and answers the installation window on its result page.
    frmInstall* install(const QString& vrk, const std::function<void()>& meanwhile = {}) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        if (!window)
            return nullptr;
        if (meanwhile)
            meanwhile();
        emit window->picNext->clicked();
        return window;
    }

    // What goes amiss with the outcome of an installation that must fail with `cause`: on the result
    // page of error `code`, whose cause line names `file`; or, where `code` is 0, before the installation
    // window opens, with the pack's message `message` that names `file` and the cause.
    // `file`: what the page's cause line names, or the pack a message names above its cause line;
    // `refusing`: the folder a message's cause line names.
    QStringList failureFaults(frmInstall* window, int code, int message, const QString& file,
                              const QString& refusing, int cause) const {
        QStringList faults;
        if (code == 0) {
            if (window)
                faults << "the installation window opened";
            const QString first = messages.value(0);
            if (!first.startsWith(modRes::langText(message)) || !first.contains(file) ||
                !first.endsWith(modRes::causeLine({cause, refusing})))
                faults << "message: " + messages.join(" | ");
            return faults;
        }
        if (!window)
            return {"no installation window: " + messages.join(" | ")};
        if (window->currentFrame() != 4)
            faults << QStringLiteral("page %1").arg(window->currentFrame());
        if (window->lblErrNr->text() != QString::number(code) + ':')
            faults << "error " + window->lblErrNr->text();
        const QString page = clsUpdInstall::executeErrDescription(code, modRes::language()) + "\r\n\r\n" +
                             modRes::causeLine({cause, file});
        if (window->lblErrTxt->text() != page)
            faults << "page text " + window->lblErrTxt->text();
        return faults;
    }
};

} // namespace

// The text log as a link to the settings file, its lock or the instance's lock file (relative, as
// "..\..\..\registry.reg" from the program folder): the start tells the user once that the text log
// cannot be written, naming it with the read-only drive, in German and in English; no log line reaches
// the file it leads to, and the next start finds its settings.
TEST_F(LinksToTheRootTest, ATextLogLinkedToTheRootsOwnFilesIsNotWrittenAndIsTold) {
    const QString log = root.native(logFile);
    const struct Case {
        const char* what;
        QString target;
        QString reached;
    } cases[] = {
        {"the settings file", "../../../registry.reg", settings()},
        {"the settings' lock", "../../../registry.reg.lock", settingsLock()},
        {"the instance's lock file", "../../../TalvoUpdate.lock", instanceLock()},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            if (!QFileInfo::exists(c.reached)) {
                QFile made(c.reached);
                ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            }
            QFile::remove(log);
            ASSERT_TRUE(QFile::link(c.target, log));
            messages.clear();
            ASSERT_TRUE(modMain::Main({}));
            pump();
            EXPECT_EQ(messages, QStringList{modRes::langText(24) + "\r\n\r\n" + logFile + "\r\n\r\n" +
                                            modRes::causeLine(FileFailure(EROFS))});
            end();
            EXPECT_FALSE(bytesOf(c.reached).contains("clsUpdlog")) << bytesOf(c.reached).toStdString();
            EXPECT_EQ(settingsFaults("clsUpdlog"), QStringList());
            EXPECT_EQ(QFileInfo(log).symLinkTarget(), QFileInfo(c.reached).absoluteFilePath());
            ASSERT_TRUE(QFile::remove(log));
        }
    }
}

// The text log named as one of the root's own files by any name: the settings or the account file by
// their own paths (the settings by their Linux path, as a setting may hold it), the account file through
// a link, or the settings, their lock or the account file as a second name of the log. The start tells
// the user once that the text log cannot be written, with the read-only drive, in German and in
// English; no log line reaches the file, the account keeps its bytes, and the next start finds its
// settings and tells the same.
TEST_F(LinksToTheRootTest, ATextLogThatIsOneOfTheRootsOwnFilesByAnyNameIsNotWrittenAndIsTold) {
    const QString log = root.native(logFile);
    const QString account = root.native(AppInfo::accountFile());
    if (!QFileInfo::exists(settingsLock())) {
        QFile made(settingsLock());
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    enum class Kind { OwnPath, Link, SecondName };
    const struct Case {
        const char* what;
        QString file; // native
        Kind kind;
        QString named = QString(); // the log's setting where it is the file's own path
    } cases[] = {
        {"the settings by their Linux path", settings(), Kind::OwnPath, settings()},
        {"the account file by its own path", account, Kind::OwnPath, AppInfo::accountFile()},
        {"a link to the account file", account, Kind::Link},
        {"a second name of the settings", settings(), Kind::SecondName},
        {"a second name of the settings' lock", settingsLock(), Kind::SecondName},
        {"a second name of the account file", account, Kind::SecondName},
    };
    const QByteArray accountBefore = bytesOf(account);
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            QFile::remove(log);
            if (c.kind == Kind::Link) {
                ASSERT_TRUE(QFile::link(c.file, log));
            } else if (c.kind == Kind::SecondName) {
                ASSERT_EQ(::link(QFile::encodeName(c.file).constData(), QFile::encodeName(log).constData()),
                          0);
            }
            const QString named = c.kind == Kind::OwnPath ? c.named : logFile;
            ASSERT_TRUE(
                reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, named).stored());
            for (int start = 0; start < 2; ++start) {
                SCOPED_TRACE(start == 0 ? "first start" : "next start");
                messages.clear();
                ASSERT_TRUE(modMain::Main({}));
                pump();
                EXPECT_EQ(messages, QStringList{modRes::langText(24) + "\r\n\r\n" + named + "\r\n\r\n" +
                                                modRes::causeLine(FileFailure(EROFS))});
                end();
                EXPECT_FALSE(bytesOf(c.file).contains("clsUpdlog"))
                    << bytesOf(c.file).left(300).toStdString();
                EXPECT_EQ(settingsFaults("clsUpdlog"), QStringList());
                EXPECT_EQ(bytesOf(account), accountBefore);
            }
            QFile::remove(log);
        }
    }
}

// A folder of drive C: that is a link to the root (as the user may make one): a copy item named
// registry.reg copied there, a pack taken out into the temporary folder so linked, a pack copied into
// the update-pack folder so linked, and
// Lumora's substance and recipe files written into its folders so linked, each fail as a write onto a
// read-only drive, the page naming the file; the root's own files stay as they were, and nothing new
// appears beside the drives. The same copy through a link to another drive's folder is made there.
TEST_F(LinksToTheRootTest, WritesThroughAFolderLinkToTheRootFailAndLeaveTheRootAlone) {
    lumoraWithImport();
    PackBuilder()
        .info("Handbuch")
        .item(copyItem(1, "Einstellungen", "registry.reg", "C:\\Handbuch"))
        .writeVrk("C:\\u\\handbuch.vrk");
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const struct Case {
        const char* what;
        QString folder; // made a link to the root
        QString vrk;
        int code;     // of the result page; 0: the pack's message `message` tells
        QString file; // that the page or message names
        int message = 0;
    } cases[] = {
        {"a copy item", "C:\\Handbuch", "C:\\u\\handbuch.vrk", 300, "C:\\Handbuch\\registry.reg"},
        {"a pack taken out into the temporary folder", "C:\\Windows\\Temp", "C:\\u\\kopie.vrk", 0,
         "C:\\Programme\\TalvoUpdate\\Updates\\kopie.vrk", 5913},
        {"a pack copied into the update-pack folder", "C:\\Programme\\TalvoUpdate\\Updates",
         "C:\\u\\kopie.vrk", 0, "C:\\u\\kopie.vrk", 5912},
        {"a substance file", "C:\\Lumora\\Substanzen", "C:\\u\\herbst.vrk", 102,
         "C:\\Lumora\\Substanzen\\S10.k7s"},
        {"a recipe file", "C:\\Lumora\\Rezepte", "C:\\u\\herbst.vrk", 104, "C:\\Lumora\\Rezepte\\E20.k7r"},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString folder = root.native(c.folder);
            const QString keptAside = folder + ".kept";
            if (QFileInfo::exists(folder)) {
                ASSERT_TRUE(QDir().rename(folder, keptAside));
            }
            ASSERT_TRUE(QFile::link(root.dir(), folder));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1,
                                          AppInfo::programFolder() + "\\Updates")
                            .stored());
            const QStringList before = rootEntries();
            const QByteArray lockBefore = bytesOf(settingsLock());
            messages.clear();
            frmInstall* window = install(c.vrk);
            EXPECT_EQ(failureFaults(window, c.code, c.message, c.file, c.folder, EROFS), QStringList());
            end();
            EXPECT_EQ(rootEntries(), before);
            EXPECT_EQ(settingsFaults("Inhalt"), QStringList());
            EXPECT_EQ(bytesOf(settingsLock()), lockBefore);
            ASSERT_TRUE(QFile::remove(folder));
            if (QFileInfo::exists(keptAside)) {
                ASSERT_TRUE(QDir().rename(keptAside, folder));
            }
        }
    }
    // A link to another drive's folder is followed as before: the copy is made there.
    messages.clear();
    ASSERT_TRUE(QDir().mkpath(root.dir() + "/drive_e/Handbuch"));
    ASSERT_TRUE(QFile::link(root.dir() + "/drive_e/Handbuch", root.native("C:\\Handbuch")));
    frmInstall* window = install("C:\\u\\handbuch.vrk");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentFrame(), 3);
    end();
    EXPECT_EQ(bytesOf(root.dir() + "/drive_e/Handbuch/registry.reg"), QByteArray("Inhalt"));
    EXPECT_EQ(settingsFaults("Inhalt"), QStringList());
}

// Lumora's substance and recipe files as links to the root's own files (the account file in the program
// folder among them), or as a second name of the settings, the account file, the instance's lock file or
// Qt's state made while the program runs: neither is written (the import fails on its step, the page naming
// the file with the read-only drive), so the settings, the locks and the account file keep their bytes, and a
// second name stays one.
TEST_F(LinksToTheRootTest, SubstanceAndRecipeFilesThatLeadToTheRootsOwnFilesLeaveThemAlone) {
    lumoraWithImport();
    {
        QFile made(settingsLock());
        if (!made.exists()) {
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
    }
    const QString substance = "C:\\Lumora\\Substanzen\\S10.k7s";
    const QString recipe = "C:\\Lumora\\Rezepte\\E20.k7r";
    const QString account = root.native(AppInfo::accountFile());
    const QString qtState = root.dir() + "/qt/QtProject.conf";
    QDir().mkpath(root.dir() + "/qt");
    {
        QFile made(qtState);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("[FileDialog]\nlastVisited=file:///\n");
    }
    enum class Kind { Link, SecondName };
    const struct Case {
        const char* what;
        QString file;
        QString reached;
        Kind kind;
        int code; // 0: installed
    } cases[] = {
        {"a substance file linked to the settings", substance, settings(), Kind::Link, 102},
        {"a substance file linked to the settings' lock", substance, settingsLock(), Kind::Link, 102},
        {"a recipe file linked to the instance's lock", recipe, instanceLock(), Kind::Link, 104},
        {"a substance file linked to the account file", substance, account, Kind::Link, 102},
        {"a recipe file linked to the account file", recipe, account, Kind::Link, 104},
        {"a substance file that is a second name of the settings", substance, settings(), Kind::SecondName,
         102},
        {"a recipe file that is a second name of the settings", recipe, settings(), Kind::SecondName, 104},
        {"a substance file that is a second name of the account file", substance, account, Kind::SecondName,
         102},
        {"a recipe file that is a second name of the account file", recipe, account, Kind::SecondName, 104},
        {"a substance file that is a second name of the instance's lock", substance, instanceLock(),
         Kind::SecondName, 102},
        {"a recipe file that is a second name of Qt's state", recipe, qtState, Kind::SecondName, 104},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString native = root.native(c.file);
            QFile::remove(native);
            if (c.kind == Kind::Link) {
                ASSERT_TRUE(QFile::link(c.reached, native));
            }
            QByteArray reachedBefore;
            frmInstall* window = install("C:\\u\\herbst.vrk", [&] {
                if (c.kind == Kind::SecondName) {
                    ASSERT_EQ(::link(QFile::encodeName(c.reached).constData(),
                                     QFile::encodeName(native).constData()),
                              0);
                }
                reachedBefore = bytesOf(c.reached);
            });
            ASSERT_NE(window, nullptr);
            if (c.code == 0) {
                EXPECT_EQ(window->currentFrame(), 3);
                EXPECT_EQ(linksOf(native), 1u);
                EXPECT_NE(bytesOf(native), reachedBefore);
            } else {
                EXPECT_EQ(failureFaults(window, c.code, 0, c.file, QString(), EROFS), QStringList());
                if (c.kind == Kind::Link) {
                    EXPECT_TRUE(QFileInfo(native).isSymLink());
                } else {
                    EXPECT_EQ(linksOf(native), 2u);
                }
            }
            const QByteArray written = c.code == 0 ? bytesOf(native) : QByteArray();
            end();
            EXPECT_EQ(settingsFaults(written), QStringList());
            // The instance's lock file holds the process's number while it runs, nothing after (where it
            // has one name then; with a second name the program leaves it as it is).
            if (c.reached == instanceLock() && c.kind == Kind::Link) {
                EXPECT_EQ(bytesOf(c.reached), QByteArray());
            } else if (c.reached != settings()) {
                EXPECT_EQ(bytesOf(c.reached), reachedBefore);
            }
            QFile::remove(native);
        }
    }
}

// What stands at a database's journal and is no file of its own (a pipe, a link, a folder) keeps
// nothing waiting and takes no write: Lumora's product database with it at "k7.mdb-journal" is read at
// start and left out, and the install log with it at "install.mdb-journal" fails its record of the
// installed update; each names the journal, the file to mend, with its cause, in German and English.
TEST_F(LinksToTheRootTest, WhatStandsAtADatabasesJournalIsRefusedAndTheJournalIsNamed) {
    lumoraWithImport();
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QString elsewhere = root.native("C:\\Daten\\woanders.bin");
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("woanders");
    }
    const struct Database {
        const char* what;
        QString database;
        QString vrk;
        int code; // of the result page; 0: the pack's message 5911 tells (Lumora is left out at start)
    } databases[] = {
        {"Lumora's product database", "C:\\Lumora\\Daten\\k7.mdb", "C:\\u\\herbst.vrk", 0},
        {"the install log", installDb, "C:\\u\\kopie.vrk", 50},
    };
    const struct Kind {
        const char* what;
        std::function<bool(const QString& path)> make;
        int cause;
    } kinds[] = {
        {"a pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; },
         Cause::kNoRegularFile},
        {"a link that leads nowhere", [&](const QString& path) { return QFile::link(elsewhere, path); },
         ELOOP},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, EISDIR},
    };
    for (const int language : {1, 2}) {
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const Database& c : databases) {
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(std::string(kind.what) + " at the journal of " + c.what +
                             (language == 1 ? ", German" : ", English"));
                const QString journal = c.database + "-journal";
                ASSERT_TRUE(kind.make(root.native(journal)));
                PipeWatchdog watchdog(root.native(journal));
                const qsizetype logBefore = logText().size();
                messages.clear();
                frmInstall* window = install(c.vrk);
                EXPECT_EQ(failureFaults(window, c.code, 5911, journal, journal, kind.cause), QStringList());
                end();
                EXPECT_FALSE(watchdog.stop()) << "a reader waited on the pipe";
                EXPECT_TRUE(
                    logText().mid(logBefore).contains("\"" + journal + "\": " + Cause::text(kind.cause)))
                    << logText().mid(logBefore).toStdString();
                EXPECT_EQ(bytesOf(elsewhere), "woanders") << "a write followed the link";
                ASSERT_TRUE(QFile::remove(root.native(journal)) || QDir().rmdir(root.native(journal)));
            }
        }
    }
}

namespace {

uid_t ownerOf(const QString& native) {
    struct stat st {};
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Puts a database into WAL mode, as another SQLite tool may have left it: its header says so to every
// reader, which then keeps a `-wal` and a `-shm` beside it.
bool intoWalMode(const QString& native) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(QFile::encodeName(native).constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

} // namespace

// A file with a second name beside a database (the journal or `-shm` a hard link to another file) takes
// no write, and no owner: run as root on databases owned by nobody, where SQLite gives a journal its
// database's owner. A user's file whose first byte is 0 (which reads as no unfinished write) as Lumora's
// journal made while the pack is shown, the account file as the `-shm` of Lumora's database in WAL
// mode, and a CD's file as the install log's journal: each keeps its bytes and owner, the installation
// fails or the product is left out, and the cause line names the journal or `-shm` with the second
// name, in German and English.
TEST_F(LinksToTheRootTest, AJournalOrShmWithASecondNameTakesNoWriteAndNoOwner) {
    lumoraWithImport();
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    insertUpdateCd("CD");
    const QString lumoraDb = "C:\\Lumora\\Daten\\k7.mdb";
    const QString userFile = root.native("C:\\Daten\\bild.bin");
    QDir().mkpath(QFileInfo(userFile).absolutePath());
    {
        QFile f(userFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\0BILD", 5) + QByteArray(3000, 'b'));
    }
    const struct Case {
        const char* what;
        QString database;
        QString beside; // the file beside it, a second name of `other`
        QString other;  // native
        bool walMode;
        bool whileShown; // the second name is made while the pack is shown, else before the start
        QString vrk;
        int code; // of the result page; 0: the pack's message 5911 tells (Lumora is left out at start)
    } cases[] = {
        {"a user's file as Lumora's journal", lumoraDb, lumoraDb + "-journal", userFile, false, true,
         "C:\\u\\herbst.vrk", 101},
        {"the account file as the -shm of Lumora's database", lumoraDb, lumoraDb + "-shm",
         root.native(AppInfo::accountFile()), true, false, "C:\\u\\herbst.vrk", 0},
        {"a CD's file as the install log's journal", installDb, installDb + "-journal",
         root.dir() + "/cd/update.inf", false, true, "C:\\u\\kopie.vrk", 50},
    };
    for (const int language : {1, 2}) {
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            lumoraWithImport(); // afresh: the import of the run before may have gone part of its way
            const QString database = root.native(c.database);
            const QString beside = root.native(c.beside);
            ASSERT_EQ(
                ::chown(QFile::encodeName(database).constData(), OtherUser::kNobody, OtherUser::kNobody), 0);
            if (c.walMode) {
                ASSERT_TRUE(intoWalMode(database));
            }
            const QByteArray otherBefore = bytesOf(c.other);
            const uid_t ownerBefore = ownerOf(c.other);
            const auto secondName = [&] {
                ASSERT_EQ(
                    ::link(QFile::encodeName(c.other).constData(), QFile::encodeName(beside).constData()), 0);
            };
            if (!c.whileShown)
                secondName();
            messages.clear();
            const qsizetype logBefore = logText().size();
            frmInstall* window = install(c.vrk, c.whileShown ? std::function<void()>(secondName) : nullptr);
            EXPECT_EQ(failureFaults(window, c.code, 5911, c.beside, c.beside, Cause::kSecondName),
                      QStringList());
            end();
            EXPECT_TRUE(
                logText().mid(logBefore).contains("\"" + c.beside + "\": " + Cause::text(Cause::kSecondName)))
                << logText().mid(logBefore).toStdString();
            EXPECT_EQ(bytesOf(c.other), otherBefore);
            EXPECT_EQ(ownerOf(c.other), ownerBefore);
            EXPECT_EQ(linksOf(c.other), 2u) << "the second name is gone";
            QFile::remove(beside);
        }
    }
}

// A journal left beside a pack's database in the temporary folder (by a run that ended during its
// reading) stops that pack, which is read only: its message names that journal, the file to remove,
// with the cause, in German and English.
TEST_F(LinksToTheRootTest, AJournalLeftBesideAPacksDatabaseIsNamedInItsMessage) {
    lumoraWithImport();
    const QString journal = "C:\\Windows\\Temp\\herbst.vrk.tmp-journal";
    QDir().mkpath(QFileInfo(root.native(journal)).absolutePath());
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "German" : "English");
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        {
            // A rollback journal's header, as SQLite writes it, for a write that did not end.
            QFile f(root.native(journal));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromHex("d9d505f920a163d7") + QByteArray(4, '\xff') +
                    QByteArray(500, '\x01'));
        }
        messages.clear();
        frmInstall* window = install("C:\\u\\herbst.vrk");
        EXPECT_EQ(window, nullptr);
        const QString message = messages.value(0);
        EXPECT_TRUE(message.startsWith(modRes::langText(5902)) && message.contains("herbst.vrk\r\n\r\n") &&
                    message.endsWith("\r\n\r\n" + modRes::causeLine({Cause::kUnfinishedJournal, journal})))
            << messages.join(" | ").toStdString();
        end();
        EXPECT_TRUE(logText().contains(journal)) << logText().toStdString();
        ASSERT_TRUE(QFile::remove(root.native(journal)));
    }
}

// A pipe or a device where a database's `-wal` lies is refused, and nothing waits on it: Lumora's
// product database in WAL mode with it at "k7.mdb-wal" is left out at start, its `-wal` named with the
// cause that it is no regular file.
TEST_F(LinksToTheRootTest, APipeOrADeviceAtADatabasesWalIsRefused) {
    lumoraWithImport();
    const QString database = "C:\\Lumora\\Daten\\k7.mdb";
    ASSERT_TRUE(intoWalMode(root.native(database)));
    const QString wal = database + "-wal";
    const struct Kind {
        const char* what;
        std::function<bool(const QString& path)> make;
    } kinds[] = {
        {"a pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }},
        {"a device of endless zeros",
         [](const QString& path) {
             return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        if (!kind.make(root.native(wal)))
            GTEST_SKIP() << "cannot make " << kind.what << ": " << std::strerror(errno);
        PipeWatchdog watchdog(root.native(wal));
        messages.clear();
        frmInstall* window = install("C:\\u\\herbst.vrk");
        EXPECT_EQ(failureFaults(window, 0, 5911, wal, wal, Cause::kNoRegularFile), QStringList());
        end();
        EXPECT_FALSE(watchdog.stop()) << "a reader waited on the pipe";
        ASSERT_TRUE(QFile::remove(root.native(wal)));
    }
}

// A user's files with a second name that the program writes, the text log (also C:\Daten\log.bak) and
// Lumora's substance file (also the picture C:\Daten\bild.bin), are written in place, as Windows writes
// them: both names hold the new bytes, and each file keeps its owner (nobody's, on a run as root), its
// permission bits (0666, which the umask 077 would take from a new file) and its hidden attribute.
TEST_F(LinksToTheRootTest, AUsersFileWithASecondNameIsWrittenInPlaceAndKeepsWhatItIs) {
    const mode_t umask = ::umask(077);
    AtScopeEnd umaskBack([umask] { ::umask(umask); });
    lumoraWithImport();
    const QString log = root.native(logFile);
    const QString logCopy = root.writeFile("C:\\Daten\\log.bak", "alte Zeile\r\n");
    const QString substance = root.native("C:\\Lumora\\Substanzen\\S10.k7s");
    const QString picture = root.writeFile("C:\\Daten\\bild.bin", QByteArray("\0Bild", 5));
    bool attributes = true;
    for (const auto& [file, name] : {std::pair{logCopy, log}, std::pair{picture, substance}}) {
        const QByteArray native = QFile::encodeName(file);
        ASSERT_EQ(::chmod(native.constData(), 0666), 0);
        ASSERT_EQ(::chown(native.constData(), OtherUser::kNobody, OtherUser::kNobody), 0);
        attributes = FileAttributes::write(file, FileAttributes::Hidden) && attributes;
        QFile::remove(name);
        ASSERT_EQ(::link(native.constData(), QFile::encodeName(name).constData()), 0);
    }
    frmInstall* window = install("C:\\u\\herbst.vrk");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentFrame(), 3);
    end();
    EXPECT_TRUE(bytesOf(logCopy).startsWith("alte Zeile\r\n"));
    EXPECT_TRUE(bytesOf(logCopy).contains("clsUpdlog.Class_Terminate()"));
    EXPECT_NE(bytesOf(picture), QByteArray("\0Bild", 5));
    for (const auto& [file, name] : {std::pair{logCopy, log}, std::pair{picture, substance}}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(bytesOf(name), bytesOf(file));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(st.st_uid, OtherUser::kNobody);
        EXPECT_EQ(st.st_mode & 0777, 0666u);
        if (attributes) {
            EXPECT_EQ(FileAttributes::read(name).value_or(0) & FileAttributes::Hidden,
                      FileAttributes::Hidden);
        }
    }
}

// Lumora's product database with a second name that is a user's file on a drive (C:\Daten\kopie.mdb)
// takes the import in place, as Windows writes it: the installation succeeds, and both names show the
// database with the update's rows.
TEST_F(LinksToTheRootTest, AProductDatabaseWithAUsersSecondNameTakesTheImportInPlace) {
    lumoraWithImport();
    const QString database = root.native("C:\\Lumora\\Daten\\k7.mdb");
    root.makeDir("C:\\Daten");
    const QString copy = root.native("C:\\Daten\\kopie.mdb");
    ASSERT_EQ(::link(QFile::encodeName(database).constData(), QFile::encodeName(copy).constData()), 0);
    const QByteArray before = bytesOf(database);
    frmInstall* window = install("C:\\u\\herbst.vrk");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentFrame(), 3) << window->lblErrTxt->text().toStdString();
    end();
    EXPECT_EQ(installed(), QStringList{"lumora111|Herbst|-1"});
    EXPECT_NE(bytesOf(database), before);
    EXPECT_EQ(bytesOf(copy), bytesOf(database));
    EXPECT_EQ(linksOf(database), 2u);
}

// A substance file with a second name (the picture C:\Daten\bild.bin) that the disk takes only a part of:
// the import fails on it, its page naming the file with the full disk, in German and in English, and both
// names keep what the file held, whether it held bytes, nothing, or bytes that the user (root without
// its override of permissions, on a file for its owner to write only) may write but not read; no name is
// gone.
TEST_F(LinksToTheRootTest, ASubstanceFileWithASecondNameOnAFullDiskStaysByBothNames) {
    lumoraWithImport();
    const QString substance = "C:\\Lumora\\Substanzen\\S10.k7s";
    const QString native = root.native(substance);
    const struct Case {
        const char* what;
        QByteArray old;
        mode_t mode;
    } cases[] = {
        {"a file with bytes", QByteArray("\0Bild", 5) + QByteArray(5000, 'b'), 0644},
        {"an empty file", QByteArray(), 0644},
        {"a file the user may write but not read", QByteArray("\0Bild", 5) + QByteArray(5000, 'b'), 0200},
    };
    for (const int language : {1, 2}) {
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            const QString picture = root.writeFile("C:\\Daten\\bild.bin", c.old);
            ASSERT_EQ(::chmod(QFile::encodeName(picture).constData(), c.mode), 0);
            QFile::remove(native);
            ASSERT_EQ(::link(QFile::encodeName(picture).constData(), QFile::encodeName(native).constData()),
                      0);
            FullDisk disk(3, "S10.k7s");
            frmInstall* window = nullptr;
            {
                NoFileOverride asAUser;
                ASSERT_TRUE(asAUser.active());
                window = install("C:\\u\\herbst.vrk");
            }
            EXPECT_EQ(failureFaults(window, 102, 0, substance, QString(), ENOSPC), QStringList());
            end();
            EXPECT_GE(disk.refused(), 1);
            EXPECT_EQ(bytesOf(native), c.old);
            EXPECT_EQ(bytesOf(picture), c.old);
            EXPECT_EQ(linksOf(native), 2u);
            QFile::remove(picture);
        }
    }
}

// A substance file with a second name is written in place and is on the disk before the import is told
// a success: it is synced with its new bytes after its old ones, and again once they stand alone. Where
// the first of these syncs fails, the import fails on the file, its page naming it with that cause, and
// both names keep the old bytes.
TEST_F(LinksToTheRootTest, ASubstanceFileWithASecondNameIsOnTheDiskBeforeItIsWrittenWhole) {
    lumoraWithImport();
    const QString substance = "C:\\Lumora\\Substanzen\\S10.k7s";
    const QString native = root.native(substance);
    const QByteArray old = QByteArray("\0Bild", 5) + QByteArray(5000, 'b');
    AtScopeEnd noHook([] { DiskWrite::setSyncHook({}); });
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the first sync fails" : "the syncs take place");
        const QString picture = root.writeFile("C:\\Daten\\bild.bin", old);
        QFile::remove(native);
        ASSERT_EQ(::link(QFile::encodeName(picture).constData(), QFile::encodeName(native).constData()), 0);
        QList<QByteArray> synced; // what the file held at each of its syncs
        DiskWrite::setSyncHook([&](const QString& path) {
            if (!path.endsWith("/S10.k7s"))
                return 0;
            synced << bytesOf(native);
            return failing ? EIO : 0;
        });
        frmInstall* window = install("C:\\u\\herbst.vrk");
        DiskWrite::setSyncHook({});
        ASSERT_NE(window, nullptr);
        if (failing) {
            EXPECT_EQ(failureFaults(window, 102, 0, substance, QString(), EIO), QStringList());
            EXPECT_EQ(synced.size(), 1);
            EXPECT_EQ(bytesOf(native), old);
        } else {
            EXPECT_EQ(window->currentFrame(), 3);
            const QByteArray written = bytesOf(native);
            EXPECT_NE(written, old);
            ASSERT_EQ(synced.size(), 2);
            EXPECT_EQ(synced.first(), old + written);
            EXPECT_EQ(synced.last(), written);
        }
        end();
        EXPECT_EQ(bytesOf(picture), bytesOf(native));
        EXPECT_EQ(linksOf(native), 2u);
        QFile::remove(picture);
    }
}

// A pack's copy and delete that name the account file by its own path in the program folder run, as
// they may for any file there: the copy puts a file of its own in its place (the program goes on with
// the account that it holds, and records the update), and the delete removes it.
TEST_F(LinksToTheRootTest, APacksCopyAndDeleteOfTheAccountFileByItsOwnPathRun) {
    const QString account = root.native(AppInfo::accountFile());
    const QByteArray copied = bytesOf(account) + "kopiert\n";
    const auto pack = [&](const QString& update, const PackBuilder::Action& action) {
        PackBuilder()
            .info(update)
            .item({1, "Konto", "account", copied, 9, "", {"uni0"}, {action}})
            .writeVrk("C:\\u\\" + update + ".vrk");
    };
    pack("Kopie", {"copy",
                   {{"destination", AppInfo::programFolder()},
                    {"overwrite", "True"},
                    {"createfolder", "True"},
                    {"createfile", "True"}}});
    pack("Entfernt", {"del", {{"destination", AppInfo::programFolder()}, {"strict", "False"}}});
    frmInstall* window = install("C:\\u\\Kopie.vrk");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentFrame(), 3) << window->lblErrTxt->text().toStdString();
    end();
    EXPECT_EQ(bytesOf(account), copied);
    EXPECT_EQ(installed().filter("Kopie").size(), 1) << installed().join(" ; ").toStdString();
    const qsizetype logBefore = logText().size();
    install("C:\\u\\Entfernt.vrk");
    end();
    EXPECT_FALSE(QFileInfo::exists(account));
    const QString lines = logText().mid(logBefore);
    const qsizetype del =
        lines.indexOf("parameter = destination=" + AppInfo::accountFile() + ", strict=False\r\n");
    ASSERT_GE(del, 0) << lines.toStdString();
    EXPECT_TRUE(lines.mid(del).section("\r\n", 1, 1).endsWith(" - OK")) << lines.toStdString();
}

// The user "nobody" whose text log (nobody's, with a second name C:\Daten\log.bak) lies in the program
// folder, which only root may write: the log is written in place, with no message that it cannot be.
TEST_F(LinksToTheRootTest, AUsersTextLogWithASecondNameInAFolderTheUserMayNotWriteIsWritten) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString log = root.native(logFile);
    const QString logCopy = root.writeFile("C:\\Daten\\log.bak", "alte Zeile\r\n");
    QFile::remove(log);
    ASSERT_EQ(::link(QFile::encodeName(logCopy).constData(), QFile::encodeName(log).constData()), 0);
    ASSERT_TRUE(handTreeTo(root.dir(), OtherUser::kNobody));
    const QByteArray folder = QFile::encodeName(root.native(AppInfo::programFolder()));
    ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    const auto run = [&] {
        ::alarm(120);
        const bool acted = OtherUser::actAs(OtherUser::kNobody);
        messages.clear();
        const bool started = acted && modMain::Main({});
        pump();
        end();
        OtherUser::actAsRoot();
        const bool written = bytesOf(logCopy).startsWith("alte Zeile\r\n") &&
                             bytesOf(logCopy).contains("clsUpdlog.Class_Terminate()") && linksOf(log) == 2;
        const bool kept = started && messages.isEmpty() && written;
        std::fprintf(stderr, "%s\n",
                     kept ? "written in place"
                          : qPrintable(messages.join(" | ") + " / " + bytesOf(logCopy).left(400)));
        std::_Exit(kept ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "written in place");
}

// A folder of the root beside the drives mounted again into a drive (a bind mount of qt/ at C:\qtbind,
// of the whole root at C:\rootbind), or one of the root's files mounted again onto a drive's file (the
// account file at C:\Daten\log.txt), is judged as a link there is: a copy item into such a folder fails
// as one onto a read-only drive (error 300, its page naming the file), a text log there is told at the
// start with the read-only drive, in German and in English, and Qt's state, the account file and the
// settings keep their bytes. Mounting needs root.
TEST_F(LinksToTheRootTest, ARootsFolderOrFileMountedAgainOnADriveIsRefusedAsALinkIs) {
    const QString qtState = root.dir() + "/qt/QtProject.conf";
    QDir().mkpath(root.dir() + "/qt");
    {
        QFile f(qtState);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FileDialog]\nlastVisited=file:///\n");
    }
    const QByteArray qtBefore = bytesOf(qtState);
    enum class Way { Link, Mount };
    enum class Writer { Copy, TextLog };
    const struct Case {
        const char* what;
        QString reached; // native: the root's folder or file
        QString at;      // Windows path on drive C: where it is linked or mounted
        Way way;
        Writer writer;
        QString file; // copied, or the text log
    } cases[] = {
        {"a copy into qt/ mounted again", root.dir() + "/qt", "C:\\qtbind", Way::Mount, Writer::Copy,
         "QtProject.conf"},
        {"a copy into qt/ through a link", root.dir() + "/qt", "C:\\qtlink", Way::Link, Writer::Copy,
         "QtProject.conf"},
        {"a copy into the root mounted again", root.dir(), "C:\\rootbind", Way::Mount, Writer::Copy,
         "registry.reg"},
        {"a text log in qt/ mounted again", root.dir() + "/qt", "C:\\qtbind", Way::Mount, Writer::TextLog,
         "QtProject.conf"},
        {"a text log that is the account file mounted again", root.native(AppInfo::accountFile()),
         "C:\\Daten\\log.txt", Way::Mount, Writer::TextLog, QString()},
    };
    for (const int language : {1, 2}) {
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            const QString at = root.native(c.at);
            const bool isFile = QFileInfo(c.reached).isFile();
            if (isFile) {
                QDir().mkpath(QFileInfo(at).absolutePath());
                QFile made(at);
                ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            } else if (c.way == Way::Mount) {
                ASSERT_TRUE(QDir().mkpath(at));
            } else {
                ASSERT_TRUE(QFile::link(c.reached, at));
            }
            std::unique_ptr<BindMount> mount;
            if (c.way == Way::Mount) {
                mount = std::make_unique<BindMount>(c.reached, at);
                if (!mount->mounted())
                    GTEST_SKIP() << mount->whyNot().toStdString();
            }
            const QString named = isFile ? c.at : c.at + "\\" + c.file;
            const QByteArray reachedBefore = isFile ? bytesOf(c.reached) : QByteArray();
            messages.clear();
            if (c.writer == Writer::Copy) {
                PackBuilder()
                    .info("Gebunden")
                    .item(copyItem(1, "Datei", c.file, c.at))
                    .writeVrk("C:\\u\\gebunden.vrk");
                frmInstall* window = install("C:\\u\\gebunden.vrk");
                EXPECT_EQ(failureFaults(window, 300, 0, named, QString(), EROFS), QStringList());
                end();
            } else {
                ASSERT_TRUE(
                    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, named).stored());
                ASSERT_TRUE(modMain::Main({}));
                pump();
                EXPECT_EQ(messages, QStringList{modRes::langText(24) + "\r\n\r\n" + named + "\r\n\r\n" +
                                                modRes::causeLine(FileFailure(EROFS))});
                end();
                ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile)
                                .stored());
            }
            EXPECT_EQ(bytesOf(qtState), qtBefore);
            if (isFile) {
                EXPECT_EQ(bytesOf(c.reached), reachedBefore);
            }
            EXPECT_EQ(settingsFaults("Inhalt"), QStringList());
            mount.reset();
            ASSERT_TRUE(isFile || c.way == Way::Mount ? QFile::remove(at) || QDir().rmdir(at)
                                                      : QFile::remove(at));
        }
    }
}
