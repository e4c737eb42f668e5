#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/PendingWal.h"
#include "builders/UpdDbBuilder.h"
#include "core/modRes.h"
#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "support/BrokenDatabases.h"
#include "support/FolderWatch.h"
#include "support/PipeWatchdog.h"
#include "support/TreeContents.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cerrno>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Databases that lie on a CD, met by the assembled program with the CD a folder outside the machine
// root: SQLite writes into them no more than the program's own writes onto a CD do. A write fails as
// one onto a read-only drive, and the CD stays byte for byte as it was, without a journal beside a
// database.
class CdDatabasesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        cdDrives.set(QFile::encodeName(cd.path()));
    }
    void TearDown() override {
        AppFixture::TearDown();
        cdDrives.unset();
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // Installs the pack on the command line and answers the installation window on its result page.
    frmInstall* install(const QString& pack) {
        EXPECT_TRUE(modMain::Main({pack}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        EXPECT_NE(window, nullptr);
        if (window)
            emit window->picNext->clicked();
        return window;
    }

    // Lumora's "K7.INI" with its database folder `dpath` and its other folders on C:.
    void setDatabaseFolder(const QString& dpath) const {
        root.writeFile("C:\\Windows\\K7.INI", QStringLiteral("[System]\r\nYPATH=C:\\Lumora\\\r\nDPATH=%1\r\n"
                                                             "SPATH=C:\\Lumora\\Substanzen\\\r\n"
                                                             "RPATH=C:\\Lumora\\Rezepte\\\r\n")
                                                  .arg(dpath)
                                                  .toLatin1());
    }

    // The line of the text log that follows the first one holding `text`, without its time stamp;
    // empty where there is none.
    static QString lineAfter(const QString& log, const QString& text) {
        const qsizetype at = log.indexOf(text);
        if (at < 0)
            return {};
        const qsizetype start = log.indexOf(QStringLiteral("\r\n"), at) + 2;
        const qsizetype end = log.indexOf(QStringLiteral("\r\n"), start);
        if (start < 2 || end < 0)
            return {};
        const QString line = log.mid(start, end - start);
        const qsizetype stamp = line.indexOf(QStringLiteral(" - "));
        return stamp < 0 ? line : line.mid(stamp + 3);
    }

    // Watchdogs for the pipes among `files`, each releasing a reader that waits on it.
    static std::vector<std::unique_ptr<PipeWatchdog>> watchPipes(const QStringList& files) {
        std::vector<std::unique_ptr<PipeWatchdog>> watchdogs;
        for (const QString& file : files) {
            struct stat st {};
            if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                watchdogs.push_back(std::make_unique<PipeWatchdog>(file));
        }
        return watchdogs;
    }

    QTemporaryDir cd;
};

} // namespace

// Lumora's product database on the CD, reached by the CD's letter, through a folder link on C:, through
// a link in its folder on C: and as a second name (a hard link) there: the update database that the CD
// brings, installed from the command line, is read and shown, but its import fails on the failure
// page, which names the read-only drive as its cause, and the text log gives the database's message
// and names the database with the cause. Nothing on the CD changes.
TEST_F(CdDatabasesTest, AnImportIntoAProductDatabaseOnTheCdFailsAndLeavesTheCdAsItWas) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    ASSERT_TRUE(QDir(cd.path()).mkpath("Daten") && QDir(cd.path()).mkpath("Update"));
    const QString product = cd.path() + "/Daten/k7.mdb";
    const QString onC = root.native("C:\\Lumora\\Daten");
    ASSERT_TRUE(QFile::rename(onC + "/k7.mdb", product));
    ASSERT_TRUE(QDir(onC).removeRecursively());
    UpdDbBuilder("C:\\u\\herbst.k7d", 235).sample();
    QFile update(root.native("C:\\u\\herbst.k7d"));
    ASSERT_TRUE(update.open(QIODevice::ReadOnly));
    PackBuilder()
        .info("Herbst")
        .item({1,
               "Substanzen und Rezepte",
               "herbst.k7d",
               update.readAll(),
               0,
               "",
               {"lumora111"},
               {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
        .writeVrk(cd.path() + "/Update/herbst.vrk");

    const struct Case {
        const char* what;
        QString dpath;
        std::function<bool()> lay; // lays the way from C: to the CD's database
    } cases[] = {
        {"DPATH names the CD", "D:\\Daten\\", [] { return true; }},
        {"the database folder a link onto the CD", "C:\\Lumora\\Daten\\",
         [&] { return QFile::link(cd.path() + "/Daten", onC); }},
        {"the database a link to the CD's file", "C:\\Lumora\\Daten\\",
         [&] { return QDir().mkpath(onC) && QFile::link(product, onC + "/k7.mdb"); }},
        {"the database a second name of the CD's file", "C:\\Lumora\\Daten\\",
         [&] {
             return QDir().mkpath(onC) && ::link(QFile::encodeName(product).constData(),
                                                 QFile::encodeName(onC + "/k7.mdb").constData()) == 0;
         }},
    };
    const QStringList cdBefore = treeDigests(cd.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setDatabaseFolder(c.dpath);
        ASSERT_TRUE(c.lay());
        const qsizetype logBefore = logText().size();
        frmInstall* window = install("D:\\Update\\herbst.vrk");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), "101:");
        EXPECT_TRUE(
            window->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::causeLine({EROFS, c.dpath + "k7.mdb"})))
            << window->lblErrTxt->text().toStdString();
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("ERR100: import fehlgeschlagen (return=1)")) << log.toStdString();
        EXPECT_TRUE(log.contains("import() runtime error #-2147467259: \"" + c.dpath +
                                 "k7.mdb\": " + Cause::text(EROFS)))
            << log.toStdString();
        EXPECT_TRUE(log.contains("import() \"" + c.dpath + "k7.mdb\": " + Cause::text(EROFS)))
            << log.toStdString();
        end();
        EXPECT_EQ(installed(), QStringList{"lumora111|Herbst|0"});
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
        QFile::remove(onC);
        QDir(onC).removeRecursively();
    }
}

// The install log on the CD, by the CD's letter, through a folder link on C: and as a second name (a
// hard link) on C:: the pack installs,
// but its record fails as a record that cannot be written does (error 50, its page ending with the
// read-only drive as the cause, the database's message and the cause in the text log), and nothing on
// the CD changes.
TEST_F(CdDatabasesTest, AnInstallLogOnTheCdTakesNoRecordAndStaysAsItWas) {
    ASSERT_TRUE(QFile::rename(root.native(installDb), cd.path() + "/install.mdb"));
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\Log")));
    root.makeDir("C:\\Daten");
    ASSERT_EQ(::link(QFile::encodeName(cd.path() + "/install.mdb").constData(),
                     QFile::encodeName(root.native("C:\\Daten\\install.mdb")).constData()),
              0);
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QStringList cdBefore = treeDigests(cd.path());
    FolderWatch watch(cd.path());
    ASSERT_TRUE(watch.watching()) << watch.whyNot().toStdString();
    for (const QString& log : {QStringLiteral("D:\\install.mdb"), QStringLiteral("C:\\Log\\install.mdb"),
                               QStringLiteral("C:\\Daten\\install.mdb")}) {
        SCOPED_TRACE(log.toStdString());
        installDb = log;
        ASSERT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
        const qsizetype logBefore = logText().size();
        frmInstall* window = install("C:\\u\\kopie.vrk");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), "50:");
        const QString text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains("execute() erfolgreich\r\n"));
        EXPECT_TRUE(text.contains("clsUpdLog.logInstallState(\"uni\",0,\"Kopie\",1,1,-1) fehlgeschlagen: "
                                  "#-2147467259: \"" +
                                  log + "\": " + Cause::text(EROFS)))
            << text.toStdString();
        EXPECT_TRUE(text.contains("logInstallState() \"" + log + "\": " + Cause::text(EROFS)))
            << text.toStdString();
        EXPECT_TRUE(window->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::causeLine({EROFS, log})))
            << window->lblErrTxt->text().toStdString();
        end();
        EXPECT_EQ(installed(), QStringList());
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
    }
}

// The program's workgroup file and Lumora's on the CD in WAL mode, as the file alone or as a copy of
// a live folder holds it (a change still in the `-wal`, the `-shm` beside it), named by "sysdb" or
// reached through a link in Lumora's folder on C:: the program starts, checks its account as it reads
// the install log for "Installierte Updates anzeigen" and ends, and nothing on the CD is made, opened
// for writing, given another owner, cut or removed.
TEST_F(CdDatabasesTest, AWalWorkgroupFileOnTheCdIsLeftAsItWasByAStartAndAnEnd) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString sysdb = DbBuilder::workgroupPath();
    const QString lumora = root.native("C:\\Lumora\\system.mdw");
    root.makeDir("C:\\Quelle");
    // A copy of the program's workgroup file on the CD, each with content of its own, so that each
    // is checked anew rather than known from a check before.
    const auto lay = [&](const QString& name, bool pending) {
        const QString source = root.native("C:\\Quelle\\" + QString(name).replace('/', '_'));
        ASSERT_TRUE(QFile::copy(root.native(sysdb), source));
        const auto workgroup = SqliteHandle::open(source);
        workgroup->run("CREATE TABLE mark (name TEXT)");
        workgroup->run("INSERT INTO mark VALUES (?)", {name});
        workgroup->close();
        ASSERT_TRUE(QDir(cd.path()).mkpath(QFileInfo(cd.path() + "/" + name).path()));
        if (pending) {
            copyWithPendingWal(source, cd.path() + "/" + name, "UPDATE accounts SET rounds = rounds", true);
        } else {
            SqliteHandle::open(source)->run("PRAGMA journal_mode = WAL");
            ASSERT_TRUE(QFile::copy(source, cd.path() + "/" + name));
        }
    };
    const struct Case {
        const char* what;
        QString sysdb;
        QString lumora; // where Lumora's workgroup file leads on the CD; empty: it stays on C:
    } cases[] = {
        {"sysdb names the CD's file, a change in its -wal", "D:\\system.mdw", ""},
        {"sysdb names the CD's file without a -wal", "D:\\wal\\system.mdw", ""},
        {"Lumora's workgroup file a link onto the CD's, a change in its -wal", sysdb, "lumora.mdw"},
        {"Lumora's workgroup file a link onto the CD's without a -wal", sysdb, "wal/lumora.mdw"},
    };
    lay("system.mdw", true);
    lay("wal/system.mdw", false);
    lay("lumora.mdw", true);
    lay("wal/lumora.mdw", false);
    const QStringList cdBefore = treeDigests(cd.path());
    FolderWatch watch(cd.path());
    ASSERT_TRUE(watch.watching()) << watch.whyNot().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "sysdb", 1, c.sysdb).stored());
        if (!c.lumora.isEmpty()) {
            QFile::remove(lumora);
            ASSERT_TRUE(QFile::link(cd.path() + "/" + c.lumora, lumora));
        }
        const qsizetype logBefore = logText().size();
        EXPECT_EQ(startAndShowInstalledUpdates(), QStringList{modRes::langText(5206)});
        EXPECT_EQ(messages, QStringList());
        end();
        EXPECT_FALSE(logText().mid(logBefore).contains("fehlgeschlagen"))
            << logText().mid(logBefore).toStdString();
        EXPECT_EQ(watch.changes(), QStringList());
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
    }
}

// The install log on the CD, with the records that the program wrote still in its `-wal` and the
// `-shm` beside it, by the CD's letter and through a folder link on C:: "Installierte Updates
// anzeigen" lists them, as SQLite reads them from a disc, and nothing on the CD is made, opened for
// writing or changed.
TEST_F(CdDatabasesTest, AnInstallLogOnTheCdWithItsRecordsInItsWalListsThem) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    ASSERT_NE(install("C:\\u\\kopie.vrk"), nullptr);
    end();
    ASSERT_EQ(installed(), QStringList{"uni0|Kopie|-1"});
    const QString empty = root.native("C:\\Leer\\install.mdb");
    DbBuilder::createDatabase("C:\\Leer\\install.mdb", DbBuilder::schema("installlog"));
    copyWithPendingWal(
        empty, cd.path() + "/install.mdb",
        QStringLiteral("ATTACH '%1' AS done; INSERT INTO anwendung SELECT * FROM done.anwendung;"
                       "INSERT INTO installed SELECT * FROM done.installed; DETACH done;")
            .arg(root.native(installDb)),
        true);
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\Log")));
    const QStringList cdBefore = treeDigests(cd.path());
    FolderWatch watch(cd.path());
    ASSERT_TRUE(watch.watching()) << watch.whyNot().toStdString();
    for (const QString& log : {QStringLiteral("D:\\install.mdb"), QStringLiteral("C:\\Log\\install.mdb")}) {
        SCOPED_TRACE(log.toStdString());
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, log).stored());
        const QStringList shown = startAndShowInstalledUpdates();
        EXPECT_EQ(shown.size(), 2) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.size() == 2 && shown[1].startsWith("  Kopie (")) << shown.join('|').toStdString();
        end();
        EXPECT_EQ(watch.changes(), QStringList());
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
    }
}

// The install log and Lumora's product database on the CD, each in every way that a database there
// does not open: the text log names the file to mend (the journal or `-wal` where that stops the
// database) and the cause in the program's language. "Installierte
// Updates anzeigen" shows its error text and the same file and cause, a pack installs but fails with error
// 50, its page ending with the cause, and Lumora's database does not open ("openDB failed" after its cause).
// A watchdog releases an opening that waits on a pipe, so that the test ends either way.
TEST_F(CdDatabasesTest, ADatabaseOnTheCdThatDoesNotOpenSaysWhy) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QString installSource = root.native(installDb);
    const QString productSource = root.native("C:\\Lumora\\Daten\\k7.mdb");
    int n = 0;
    for (const BrokenCase& c : brokenCases()) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("fall%1").arg(n++);
        ASSERT_TRUE(QDir(cd.path()).mkpath(folder));
        const QString installLog = cd.path() + "/" + folder + "/install.mdb";
        const QString product = cd.path() + "/" + folder + "/k7.mdb";
        ASSERT_TRUE(layBroken(c.layout, installSource, installLog));
        ASSERT_TRUE(layBroken(c.layout, productSource, product));
        const auto watchdogs = watchPipes({installLog, installLog + "-wal", product, product + "-wal"});
        const QString log = "D:\\" + folder + "\\install.mdb";
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, log).stored());
        setDatabaseFolder("D:\\" + folder + "\\");
        const QString cause = Cause::text(c.cause);
        // The file named is the one to mend: the journal or `-wal` where that stops the database.
        QString ending = c.cause == Cause::kUnfinishedJournal ? "-journal" : "";
        struct stat st {};
        if (::stat(QFile::encodeName(installLog + "-wal").constData(), &st) == 0 && S_ISFIFO(st.st_mode))
            ending = "-wal";
        const QString failed = log + ending;
        const QString installLine = "open_db() \"" + failed + "\": " + cause;
        const QString productLine = "open_db() \"D:\\" + folder + "\\k7.mdb" + ending + "\": " + cause;

        qsizetype logBefore = logText().size();
        EXPECT_EQ(startAndShowInstalledUpdates(),
                  QStringList({modRes::langText(5207), modRes::causeLine({c.cause, failed})}));
        end();
        QString text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains(installLine)) << text.toStdString();
        EXPECT_EQ(lineAfter(text, productLine), "openDB failed") << text.toStdString();

        logBefore = logText().size();
        frmInstall* window = install("C:\\u\\kopie.vrk");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), "50:");
        EXPECT_TRUE(window->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::causeLine({c.cause, failed})))
            << window->lblErrTxt->text().toStdString();
        end();
        text = logText().mid(logBefore);
        EXPECT_EQ(lineAfter(text, "db.open_db(\"" + log + "\" ... ,\"" + DbBuilder::workgroupPath() +
                                      "\") fehlgeschlagen"),
                  installLine)
            << text.toStdString();
        for (const auto& watchdog : watchdogs)
            EXPECT_FALSE(watchdog->stop()) << "an opening waited on a pipe";
    }
    EXPECT_EQ(installed(), QStringList());
}

// A workgroup file that is a pipe: the program's own (on the CD), which its settings name, and
// Lumora's, with which its product database is opened. The settings say what it is rather than that it
// is missing (the program then ends, as without its workgroup file), and Lumora's database names it
// with its cause before "openDB failed". Nothing waits on a pipe.
TEST_F(CdDatabasesTest, AWorkgroupFileThatIsAPipeIsNamedAsSuch) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QString cause = Cause::text(Cause::kNoRegularFile);
    const struct Case {
        const char* what;
        QString pipe;
        QString sysdb;
        QString line;
        QString next; // the line after it; empty: any
    } cases[] = {
        {"the program's", cd.path() + "/system.mdw", "D:\\system.mdw", "sysdb (D:\\system.mdw): " + cause,
         ""},
        {"Lumora's", root.native("C:\\Lumora\\system.mdw"), DbBuilder::workgroupPath(),
         "open_db() \"C:\\Lumora\\system.mdw\": " + cause, "openDB failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(c.pipe);
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.pipe).constData(), 0600), 0);
        PipeWatchdog watchdog(c.pipe);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "sysdb", 1, c.sysdb).stored());
        const qsizetype logBefore = logText().size();
        modMain::Main({});
        pump();
        end();
        const QString text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains(c.line)) << text.toStdString();
        if (!c.next.isEmpty()) {
            EXPECT_EQ(lineAfter(text, c.line), c.next) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(" nicht gefunden")) << text.toStdString();
        EXPECT_FALSE(watchdog.stop()) << "something waited on the pipe";
    }
}
