#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "core/modRes.h"
#include "db/Connection.h"
#include "db/SqliteHandle.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/FileLock.h"
#include "platform/RegistryStore.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/BindMount.h"
#include "support/DamagedDb.h"
#include "support/DatabaseHolder.h"
#include "support/FullDisk.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Databases that fail on the install road, met by the assembled program with a pack on the command
// line: the result page ends with the cause, and the text log names the failing file with it.
class DatabaseCausesTest : public AppFixture {
protected:
    const QString productDb = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // A pack whose one item, the update database `stored` (its bytes as the pack stores them), is
    // imported into Lumora's product database ("dbimp") or deleted from it ("dbdel").
    static void writePack(const QString& vrk, const QString& action, const QByteArray& stored) {
        const PackBuilder::Action run =
            action == u"dbimp"
                ? PackBuilder::Action{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}
                : PackBuilder::Action{"dbdel", {{"strict", "False"}}};
        PackBuilder()
            .info("Herbst")
            .item({1, "Substanzen und Rezepte", "herbst.k7d", stored, 0, "", {"lumora111"}, {run}})
            .writeVrk(vrk);
    }

    // The bytes of an update database that `build` fills.
    QByteArray updateOf(const QString& name, const std::function<void(UpdDbBuilder&)>& build) const {
        const QString file = "C:\\u\\" + name;
        {
            UpdDbBuilder builder(file, 235);
            build(builder);
        }
        QFile update(root.native(file));
        return update.open(QIODevice::ReadOnly) ? update.readAll() : QByteArray();
    }

    // Starts the program with the pack on the command line, lets `meanwhile` act once the pack's
    // contents are shown, installs, and answers the installation window on its result page.
    frmInstall* install(const QString& vrk, const std::function<void()>& meanwhile) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        meanwhile();
        emit window->picNext->clicked();
        return window;
    }

    // The result page's text: the text of `code` in the program's language, and its cause line, which
    // names `file`.
    static QString pageText(int code, int cause, const QString& file) {
        return clsUpdInstall::executeErrDescription(code, modRes::language()) + QStringLiteral("\r\n\r\n") +
               modRes::causeLine({cause, file});
    }

    // A road of an installation that meets a file it cannot write: the pack, what the page shows and
    // what the text log says of the file.
    struct Road {
        const char* what;
        QString vrk;
        int code;
        QString logLine; // the line that names the file, without its cause
        QString file;    // the file or folder the page's cause line names
    };

    // The roads: an import into Lumora's product database, an import that writes a substance's file,
    // the record of an installed update in the install log, an import that writes a recipe's file, an
    // import whose journal the product database's folder must take.
    QList<Road> roads() {
        ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
        // The install log in a folder of its own, which a test may mount read-only without the text log.
        installDb = QStringLiteral("C:\\Protokoll\\install.mdb");
        DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
        writePack("C:\\u\\herbst.vrk", "dbimp",
                  updateOf("herbst.k7d", [](UpdDbBuilder& upd) { upd.sample(); }));
        copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
        const QString substanceFile = QStringLiteral("C:\\Lumora\\Substanzen\\S10.k7s");
        const QString recipeFile = QStringLiteral("C:\\Lumora\\Rezepte\\E20.k7r");
        const QString dataFolder = QStringLiteral("C:\\Lumora\\Daten");
        return {
            {"Lumora's product database", "C:\\u\\herbst.vrk", 101,
             "import() \"" + productDb + "\": ", productDb},
            {"the substance folder", "C:\\u\\herbst.vrk", 102,
             "import() runtime error #75: Path/File access error: " + substanceFile + " (", substanceFile},
            {"the install log", "C:\\u\\kopie.vrk", 50,
             "logInstallState() \"" + installDb + "\": ", installDb},
            {"the recipe folder", "C:\\u\\herbst.vrk", 104,
             "import() runtime error #75: Path/File access error: " + recipeFile + " (", recipeFile},
            {"the product database's folder", "C:\\u\\herbst.vrk", 101,
             "import() \"" + dataFolder + "\": ", dataFolder},
        };
    }

    // Installs the road's pack in `language` and answers what went amiss: the page, its cause line and
    // the text log's line that names the file with `cause`; a Linux path in the log.
    QStringList installAndSay(const Road& road, int cause, int language) {
        QStringList faults;
        const auto check = [&faults](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        check(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored(),
              "language stored");
        const qsizetype logBefore = logText().size();
        frmInstall* window = install(road.vrk, [] {});
        check(window != nullptr, "no installation window");
        if (window) {
            check(window->currentFrame() == 4, QStringLiteral("page %1").arg(window->currentFrame()));
            check(window->lblErrNr->text() == QString::number(road.code) + ':',
                  "error " + window->lblErrNr->text());
            check(window->lblErrTxt->text() == pageText(road.code, cause, road.file),
                  "page text " + window->lblErrTxt->text());
        }
        const QString log = logText().mid(logBefore);
        check(log.contains(road.logLine + Cause::text(cause)), "log without " + road.logLine + " in " + log);
        // A fault that is not the database's (a stored file that cannot be written) names its own file, and
        // no line names a database for it.
        if (!road.logLine.startsWith(QStringLiteral("import() \"")))
            check(!log.contains(QStringLiteral("import() \"")), "a database named in " + log);
        check(!log.contains(root.dir()), "a Linux path in " + log);
        end();
        return faults;
    }

    // The road run by the user "nobody" on a root that is nobody's but for `rootsOwn`, which root owns
    // with `mode`, expecting `cause`; ends the process, with 0 where all went as it should.
    [[noreturn]] void installAsNobody(const Road& road, const QString& rootsOwn, mode_t mode, int cause,
                                      int language) {
        ::alarm(120);
        QStringList faults;
        if (!handTreeTo(root.dir(), OtherUser::kNobody) ||
            ::chown(QFile::encodeName(rootsOwn).constData(), 0, 0) != 0 ||
            ::chmod(QFile::encodeName(rootsOwn).constData(), mode) != 0)
            faults << "root not handed over";
        if (!OtherUser::actAs(OtherUser::kNobody))
            faults << "user not changed";
        faults << installAndSay(road, cause, language);
        if (!OtherUser::actAsRoot())
            faults << "user not changed back";
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        if (faults.isEmpty())
            std::fprintf(stderr, "installed as nobody\n");
        std::_Exit(faults.isEmpty() ? 0 : 1);
    }

    // Starts the program as the user "nobody" with a pack for Lumora on the command line, on a root that
    // is nobody's but for `rootsOwn`, which root owns with `mode`: Lumora is left out, the other
    // products are detected, the text log holds `logLine` with the denied access once, and the pack's
    // message ends with `named` and the cause line. Ends the process, with 0 where all went as it should.
    [[noreturn]] void startAsNobody(const QString& rootsOwn, mode_t mode, const QString& named,
                                    const QString& logLine, int language) {
        ::alarm(120);
        QStringList faults;
        const auto check = [&faults](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        check(handTreeTo(root.dir(), OtherUser::kNobody) &&
                  ::chown(QFile::encodeName(rootsOwn).constData(), 0, 0) == 0 &&
                  ::chmod(QFile::encodeName(rootsOwn).constData(), mode) == 0,
              "root not handed over");
        check(OtherUser::actAs(OtherUser::kNobody), "user not changed");
        check(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored(),
              "language stored");
        const qsizetype logBefore = logText().size();
        check(modMain::Main({"C:\\u\\herbst.vrk"}), "not started");
        pump();
        const QString log = logText().mid(logBefore);
        const qsizetype at = log.indexOf("availableInterfaces = ");
        const QString detected = at < 0 ? QString() : log.mid(at, log.indexOf('\r', at) - at);
        check(!detected.contains("\"lumora") && detected.contains("\"fontel12\""), "detected: " + detected);
        check(log.count(logLine + Cause::text(EACCES) + "\r\n") == 1, "not once " + logLine + " in " + log);
        const QString message = modRes::langText(5911) + "\r\n\r\nHerbst (" + AppInfo::programFolder() +
                                "\\herbst.vrk)\r\n\r\n" + modRes::causeLine({EACCES, named});
        check(messages.contains(message), "messages: " + messages.join("\n|\n"));
        end();
        check(OtherUser::actAsRoot(), "user not changed back");
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        if (faults.isEmpty())
            std::fprintf(stderr, "started as nobody\n");
        std::_Exit(faults.isEmpty() ? 0 : 1);
    }
};

// While this lives (once set), no file of the process grows past `bytes`: the system's file-size limit,
// under which a write beyond it fails with EFBIG (its signal ignored), for root as for anyone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes) : m_bytes(bytes) {}
    ~FileSizeLimit() {
        if (m_set) {
            ::setrlimit(RLIMIT_FSIZE, &m_old);
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() {
        if (m_set || ::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return m_set;
        struct rlimit small = m_old;
        small.rlim_cur = static_cast<rlim_t>(m_bytes);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        if (!m_set)
            std::signal(SIGXFSZ, m_oldHandler);
        return m_set;
    }

private:
    qint64 m_bytes;
    bool m_set = false;
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// The files whose lock another connection held, once for each wait that SQLite began for it while
// this lives.
struct BusyWaits {
    BusyWaits() {
        SqliteHandle::setBusyWaitHook([this](const QString& file) { files << file; });
    }
    ~BusyWaits() { SqliteHandle::setBusyWaitHook({}); }
    BusyWaits(const BusyWaits&) = delete;
    BusyWaits& operator=(const BusyWaits&) = delete;
    QStringList files;
};

// How often the engine was handed `file` to open while this lives.
struct Openings {
    explicit Openings(const QString& file) {
        SqliteHandle::setOpeningHook([this, file](const QString& path) { count += path == file ? 1 : 0; });
    }
    ~Openings() { SqliteHandle::setOpeningHook({}); }
    Openings(const Openings&) = delete;
    Openings& operator=(const Openings&) = delete;
    int count = 0;
};

} // namespace

// Lumora's product database that another program holds in a write transaction, or that takes no more
// pages (as a full disk takes none): an import and a deletion fail with their step's code, the page
// ends with the cause in the program's language (locked by another program; no space left on the
// device), and the text log names the product database with that cause. The lock is held by a child
// that a watchdog ends; the failure comes once SQLite's busy wait has passed, however long the machine
// takes for it.
TEST_F(DatabaseCausesTest, AnImportOrDeletionThatMeetsAHeldOrFullProductDatabaseNamesItAndItsCause) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QByteArray sample = updateOf("herbst.k7d", [](UpdDbBuilder& upd) { upd.sample(); });
    // Some hundred substances fill pages of their own, which a database that takes no more lacks.
    const QByteArray large = updateOf("gross.k7d", [](UpdDbBuilder& upd) {
        upd.meta("Gross", "Viele Substanzen", qint16(1));
        upd.substanceCategory(1, "Organe", 0);
        for (qint32 n = 100; n < 700; ++n)
            upd.substance(n, QStringLiteral("Substanz %1 ").arg(n) + QString(30, u'x'), {1});
    });
    ASSERT_FALSE(sample.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    std::unique_ptr<DatabaseHolder> holder;
    const auto hold = [&] {
        holder = std::make_unique<DatabaseHolder>(root.native(productDb));
        ASSERT_TRUE(holder->holds()) << holder->whyNot().toStdString();
    };
    const auto fill = [] {
        const auto lumora = modMain::products()->productInterface("lumora", 111);
        ASSERT_NE(lumora, nullptr);
        const std::shared_ptr<SqliteHandle> handle = lumora->db()->db()->cn()->handle();
        SqliteHandle::Statement count(*handle, "PRAGMA page_count");
        ASSERT_TRUE(count.step());
        const qint64 pages = handle->readRaw(count.get(), 0).toInt64();
        handle->run(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    };
    const struct Case {
        const char* what;
        const char* action;
        const QByteArray& update;
        std::function<void()> meanwhile;
        int cause;
        int code;
        const char* step;
    } cases[] = {
        {"an import into a held database", "dbimp", sample, hold, Cause::kHeldByAnother, 101, "import"},
        {"a deletion from a held database", "dbdel", sample, hold, Cause::kHeldByAnother, 200, "delete"},
        {"an import into a full database", "dbimp", large, fill, ENOSPC, 102, "import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePack("C:\\u\\herbst.vrk", c.action, c.update);
        const qsizetype logBefore = logText().size();
        frmInstall* window = install("C:\\u\\herbst.vrk", c.meanwhile);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), QString::number(c.code) + ':');
        EXPECT_EQ(window->lblErrTxt->text(), pageText(c.code, c.cause, productDb));
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains(
            QStringLiteral("%1() \"%2\": %3").arg(QLatin1String(c.step), productDb, Cause::text(c.cause))))
            << log.toStdString();
        if (holder)
            holder->release();
        holder.reset();
        end();
    }
}

// An item whose update database the pack stores empty: an import and a deletion of it fail as an
// update database that does not open (151, 251), the page ends with its cause, and the text log names
// the file it was to be written to, never the program folder that an empty name leads to.
TEST_F(DatabaseCausesTest, AnItemStoredEmptyIsNamedAsTheFileItWasToBeAndNeverAsTheProgramFolder) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const struct Case {
        const char* action;
        int code;
    } cases[] = {{"dbimp", 151}, {"dbdel", 251}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        writePack("C:\\u\\leer.vrk", c.action, QByteArray());
        const qsizetype logBefore = logText().size();
        frmInstall* window = install("C:\\u\\leer.vrk", [] {});
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), QString::number(c.code) + ':');
        const QString log = logText().mid(logBefore);
        static const QRegularExpression named(
            QStringLiteral("open_db\\(\\) \"([A-Z]:\\\\[^\"]*\\\\herbst\\.k7d\\d+\\.tmp\\.k7d)\": (.*)\r\n"));
        const QRegularExpressionMatch line = named.match(log);
        EXPECT_TRUE(line.hasMatch()) << log.toStdString();
        EXPECT_EQ(line.captured(2), Cause::text(Cause::kMissing));
        EXPECT_EQ(window->lblErrTxt->text(), pageText(c.code, Cause::kMissing, line.captured(1)));
        EXPECT_FALSE(log.contains('"' + AppInfo::programFolder() + '"')) << log.toStdString();
        EXPECT_FALSE(log.contains(Cause::text(EISDIR))) << log.toStdString();
        end();
    }
}

// Lumora's product database of a schema this program does not know: Lumora is left out, and the text
// log names the database with the version it found.
TEST_F(DatabaseCausesTest, AProductDatabaseOfAnUnknownSchemaIsLoggedWithItsVersion) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    {
        const auto db = SqliteHandle::open(root.native(productDb));
        db->run("UPDATE Ordinationsdaten SET DB = 240");
    }
    const qsizetype logBefore = logText().size();
    ASSERT_TRUE(modMain::Main({}));
    pump();
    EXPECT_EQ(modMain::products()->productInterface("lumora", 0), nullptr);
    const QString log = logText().mid(logBefore);
    EXPECT_TRUE(log.contains("openDB() \"" + productDb + "\": unbekannte Datenbank-Version 240\r\n"))
        << log.toStdString();
}

// Lumora Pro's product database that another program holds in a write transaction while the program
// starts: Lumora Pro is left out, and the text log names the database with the lock as its cause, not
// as a failure of the database itself.
TEST_F(DatabaseCausesTest, AProductDatabaseHeldAtStartIsNamedWithTheLock) {
    ProductsBuilder::installLumoraPro(root, 1, 1);
    const QString proDb = QStringLiteral("C:\\LumoraPro\\Daten\\k7Data.mdb");
    ASSERT_NE(modMain::Main({}), false);
    pump();
    ASSERT_NE(modMain::products()->productInterface("lumorapro", 0), nullptr) << "not detected as such";
    end();
    DatabaseHolder holder(root.native(proDb));
    ASSERT_TRUE(holder.holds()) << holder.whyNot().toStdString();
    const qsizetype logBefore = logText().size();
    ASSERT_TRUE(modMain::Main({}));
    pump();
    EXPECT_EQ(modMain::products()->productInterface("lumorapro", 0), nullptr);
    const QString log = logText().mid(logBefore);
    EXPECT_TRUE(log.contains("open_db() \"" + proDb + "\": " + Cause::text(Cause::kHeldByAnother) + "\r\n"))
        << log.toStdString();
}

// An item's update database that the temporary folder cannot take (a full disk) ends an import or a
// deletion with run-time error 10: the page keeps its text and ends with the cause line, and the text
// log names the file and the cause. Nothing of the cut file stays in the temporary folder.
TEST_F(DatabaseCausesTest, AnUpdateDatabaseTheTemporaryFolderCannotTakeEndsOnPage10WithItsCause) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QByteArray sample = updateOf("herbst.k7d", [](UpdDbBuilder& upd) { upd.sample(); });
    ASSERT_GT(sample.size(), 1000);
    for (const char* action : {"dbimp", "dbdel"}) {
        SCOPED_TRACE(action);
        writePack("C:\\u\\herbst.vrk", action, sample);
        const qsizetype logBefore = logText().size();
        std::unique_ptr<FullDisk> disk;
        frmInstall* window =
            install("C:\\u\\herbst.vrk", [&] { disk = std::make_unique<FullDisk>(1000, "herbst.k7d"); });
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), "10:");
        const QString log = logText().mid(logBefore);
        static const QRegularExpression named(
            QStringLiteral("execute\\(\\) runtime error #75: Path/File access error: "
                           "(C:\\\\Windows\\\\Temp\\\\[^ ]*herbst\\.k7d[^ ]*) "
                           "\\((.*)\\)\r\n"));
        const QRegularExpressionMatch line = named.match(log);
        ASSERT_TRUE(line.hasMatch()) << log.toStdString();
        EXPECT_EQ(window->lblErrTxt->text(), pageText(10, ENOSPC, line.captured(1)));
        EXPECT_EQ(line.captured(2), Cause::text(ENOSPC));
        EXPECT_FALSE(QFile::exists(root.native(line.captured(1))));
        disk.reset();
        end();
    }
}

// Lumora's product database, the substance folder, the recipe folder, the product database's folder
// and the install log that another user (root) owns, as the user "nobody" meets them: the import fails
// on its step (101, 102, 104; a recipe's file as a substance's, not as a run-time fault), the record
// of the installed update fails (50); the page ends with the cause line, which names the file by its
// Windows path (the folder, where that refused the database's journal) and the denied access (an
// empty install log, which that user cannot make a database, with no database), and the text log
// names the same with that cause, in German and in English. An install log that user may not even
// read cannot be opened at all (SQLite's CANTOPEN): the system's denied access is its cause, not a
// failure of the engine. The program runs as that user in a process of its own (where this process
// may make it so).
TEST_F(DatabaseCausesTest, AFileThatTheUserMayNotWriteIsNamedWithTheDeniedAccess) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QList<Road> all = roads();
    // Empty, the install log that the user may not write cannot become a database: it is none.
    Road empty = all[2];
    empty.what = "the install log, empty";
    empty.logLine = "open_db() \"" + installDb + "\": ";
    Road unreadable = empty;
    unreadable.what = "the install log, unreadable";
    // The install log the user's, its folder root's: the folder refuses the journal and is named.
    Road logFolder = all[2];
    logFolder.what = "the install log's folder";
    logFolder.logLine = "logInstallState() \"C:\\Protokoll\": ";
    logFolder.file = "C:\\Protokoll";
    const struct Case {
        const Road& road;
        QString rootsOwn;
        mode_t mode;
        int cause;
    } cases[] = {
        {all[0], root.native(productDb), 0644, EACCES},
        {all[1], root.native("C:\\Lumora\\Substanzen"), 0755, EACCES},
        {all[2], root.native(installDb), 0644, EACCES},
        {logFolder, root.native("C:\\Protokoll"), 0755, EACCES},
        {unreadable, root.native(installDb), 0600, EACCES},
        {empty, root.native(installDb), 0644, Cause::kNotADatabase},
        {all[3], root.native("C:\\Lumora\\Rezepte"), 0755, EACCES},
        {all[4], root.native("C:\\Lumora\\Daten"), 0755, EACCES},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.road.what) + (language == 1 ? ", German" : ", English"));
            if (&c.road == &empty) {
                ASSERT_TRUE(QFile(c.rootsOwn).resize(0));
            }
            EXPECT_EXIT(installAsNobody(c.road, c.rootsOwn, c.mode, c.cause, language),
                        ::testing::ExitedWithCode(0), "installed as nobody");
        }
        DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
    }
}

// The workgroup file gone from its place (a folder there) while the installation window shows: the
// copy succeeds, but the installed update cannot be recorded (50), as the install log does not open;
// the page's cause line names the workgroup file and why, and so does the text log, in German and in
// English.
TEST_F(DatabaseCausesTest, AnInstallLogWhoseWorkgroupFileFailsNamesTheWorkgroupFile) {
    const Road road = roads()[2];
    const QString workgroup = reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "sysdb");
    const QString native = root.native(workgroup);
    const QString aside = native + ".beiseite";
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        const qsizetype logBefore = logText().size();
        frmInstall* window = install(road.vrk, [&] {
            ASSERT_TRUE(QFile::rename(native, aside));
            ASSERT_TRUE(QDir().mkdir(native));
        });
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->currentFrame(), 4);
        EXPECT_EQ(window->lblErrNr->text(), "50:");
        EXPECT_EQ(window->lblErrTxt->text(), pageText(50, EISDIR, workgroup));
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("open_db() \"" + workgroup + "\": " + Cause::text(EISDIR)))
            << log.toStdString();
        end();
        ASSERT_TRUE(QDir().rmdir(native));
        ASSERT_TRUE(QFile::rename(aside, native));
    }
}

// The same files on a read-only mount; the install log cut short after its first page, or of text that
// is no database; Lumora's product database that the system lets grow no further (its file-size limit,
// which SQLite meets as an I/O error): the page ends with the file and the read-only medium, the
// damaged database, no database or the file too large as its cause, and the text log names the file
// with it, in German and in English.
TEST_F(DatabaseCausesTest, AFileOnAReadOnlyMountOrADamagedInstallLogIsNamedWithItsCause) {
    const QList<Road> all = roads();
    const auto cutShort = [this] {
        const QString native = root.native(installDb);
        QFile file(native);
        return file.resize(DamagedDb::pageSize(native));
    };
    const auto noDatabase = [this] {
        QFile file(root.native(installDb));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray("Protokoll der Installationen\r\n").repeated(200)) > 0;
    };
    std::optional<FileSizeLimit> limit;
    const auto limited = [&] {
        DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
        // Larger than every other file of the run, so that the limit meets only its growth.
        const auto product = SqliteHandle::open(root.native(productDb));
        product->run("CREATE TABLE IF NOT EXISTS Polster (daten BLOB)");
        product->run("INSERT INTO Polster SELECT zeroblob(4194304) WHERE NOT EXISTS (SELECT 1 FROM Polster)");
        product->close();
        limit.emplace(QFileInfo(root.native(productDb)).size());
        return limit->set();
    };
    // Some hundred substances take pages beyond those the product database has.
    writePack("C:\\u\\gross.vrk", "dbimp", updateOf("gross.k7d", [](UpdDbBuilder& upd) {
                  upd.meta("Gross", "Viele Substanzen", qint16(1));
                  upd.substanceCategory(1, "Organe", 0);
                  for (qint32 n = 100; n < 700; ++n)
                      upd.substance(n, QStringLiteral("Substanz %1 ").arg(n) + QString(30, u'x'), {1});
              }));
    // The write that the limit refuses comes while the substances are written, a step whose faults end
    // the run (10).
    Road large = all[0];
    large.vrk = QStringLiteral("C:\\u\\gross.vrk");
    large.code = 10;
    large.logLine = "execute() runtime error #-2147467259: \"" + productDb + "\": ";
    // Cut short or no database, the install log does not open.
    Road damaged = all[2];
    damaged.logLine = "open_db() \"" + installDb + "\": ";
    const struct Case {
        const Road& road;
        const char* how;
        QString folder; // mounted read-only (a folder, or a file); none: `lay` makes the fault
        std::function<bool()> lay;
        int cause;
    } cases[] = {
        {all[0], "read-only", root.native("C:\\Lumora\\Daten"), {}, EROFS},
        // Only the file on a mount of its own, in a folder that takes writes.
        {all[0], "read-only alone", root.native(productDb), {}, EROFS},
        {all[1], "read-only", root.native("C:\\Lumora\\Substanzen"), {}, EROFS},
        {all[2], "read-only", root.native("C:\\Protokoll"), {}, EROFS},
        {all[3], "read-only", root.native("C:\\Lumora\\Rezepte"), {}, EROFS},
        {damaged, "cut short", QString(), cutShort, Cause::kDamagedDatabase},
        {damaged, "no database", QString(), noDatabase, Cause::kNotADatabase},
        {large, "past the file-size limit", QString(), limited, EFBIG},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.road.what) + ", " + c.how +
                         (language == 1 ? ", German" : ", English"));
            std::optional<BindMount> mount;
            if (c.folder.isEmpty()) {
                ASSERT_TRUE(c.lay());
            } else {
                mount.emplace(c.folder, c.folder, BindMount::Access::ReadOnly);
                if (!mount->mounted()) {
                    std::cout << "skipped " << c.road.what << ": " << mount->whyNot().toStdString() << "\n";
                    continue;
                }
            }
            EXPECT_EQ(installAndSay(c.road, c.cause, language), QStringList());
            limit.reset();
        }
    }
}

// Lumora's product database that another program holds in a write transaction, that is damaged, empty
// or without the product's tables, while the program starts with a pack for Lumora on the command line:
// the seven Lumora editions, which all open that database, open it once and wait for it once in all
// (the waits counted as SQLite begins each, never timed); the text log names it with its cause once,
// beside each edition's own "openDB failed"; the other products are detected; and the pack's message
// that it holds nothing for the installed products ends with the database and its cause line, in
// German and in English. A Lumora Pro database held as well is waited for once of its own and named in
// the log, but not in the message of a pack that holds nothing for Lumora Pro.
TEST_F(DatabaseCausesTest, AProductDatabaseHeldOrDamagedAtStartIsWaitedForOnceAndNamedInTheMessage) {
    const QString proDb = QStringLiteral("C:\\LumoraPro\\Daten\\k7Data.mdb");
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    ProductsBuilder::installLumoraPro(root, 1, 1);
    ProductsBuilder::installFontel(root, 1, 2);
    ProductsBuilder::installOrbel3(root);
    writePack("C:\\u\\herbst.vrk", "dbimp", updateOf("herbst.k7d", [](UpdDbBuilder& upd) { upd.sample(); }));
    BusyWaits waits;
    const QString lumoraFile = root.native(productDb);
    const QString proFile = root.native(proDb);
    // Kept, so that the damaged case can put it back for the next.
    const QByteArray goodLumora = [&] {
        QFile f(lumoraFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(goodLumora.isEmpty());
    const auto empty = [&lumoraFile] { ASSERT_TRUE(QFile(lumoraFile).resize(0)); };
    const struct Case {
        const char* what;
        std::function<void()> spoil; // none: held
        bool proHeld;                // Lumora Pro's database held too
        int cause;
        QStringList waits;
    } cases[] = {
        {"held", {}, false, Cause::kHeldByAnother, {lumoraFile}},
        {"damaged",
         [&lumoraFile] { DamagedDb::overTable("Ordinationsdaten").damage(lumoraFile); },
         false,
         Cause::kDamagedDatabase,
         {}},
        {"held beside a held Lumora Pro", {}, true, Cause::kHeldByAnother, {lumoraFile, proFile}},
        {"empty", empty, false, Cause::kNotADatabase, {}},
        {"without the product's tables",
         [&lumoraFile] {
             const auto db = SqliteHandle::open(lumoraFile);
             db->run("DROP TABLE Ordinationsdaten");
         },
         false,
         Cause::kEngine,
         {}},
    };
    Openings openings(lumoraFile);
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            std::vector<std::unique_ptr<DatabaseHolder>> holders;
            if (c.spoil)
                c.spoil();
            else
                holders.push_back(std::make_unique<DatabaseHolder>(lumoraFile));
            if (c.proHeld)
                holders.push_back(std::make_unique<DatabaseHolder>(proFile));
            for (const auto& holder : holders)
                ASSERT_TRUE(holder->holds()) << holder->whyNot().toStdString();
            waits.files.clear();
            messages.clear();
            openings.count = 0;
            const qsizetype logBefore = logText().size();
            EXPECT_TRUE(modMain::Main({"C:\\u\\herbst.vrk"}));
            pump();
            EXPECT_EQ(waits.files, c.waits);
            EXPECT_EQ(openings.count, 1);
            const QString log = logText().mid(logBefore);
            // The program has ended by now (no pack left to install): what it detected is in its log.
            const qsizetype at = log.indexOf("availableInterfaces = ");
            ASSERT_GE(at, 0) << log.toStdString();
            const QString detected = log.mid(at, log.indexOf('\r', at) - at);
            EXPECT_FALSE(detected.contains("\"lumora111\"")) << detected.toStdString();
            EXPECT_EQ(detected.contains("\"lumorapro21\""), !c.proHeld) << detected.toStdString();
            EXPECT_TRUE(detected.contains("\"fontel12\"")) << detected.toStdString();
            EXPECT_TRUE(detected.contains("\"orbel30\"")) << detected.toStdString();
            // The engine's own failure is logged with its message.
            const QString logged = c.cause == Cause::kEngine
                                       ? modRes::langText(5938) + " no such table: Ordinationsdaten"
                                       : Cause::text(c.cause);
            const QString named = '"' + productDb + "\": " + logged + "\r\n";
            EXPECT_EQ(log.count(named), 1) << log.toStdString();
            EXPECT_EQ(log.count(" - openDB failed\r\n"), c.proHeld ? 8 : 7) << log.toStdString();
            const QString proNamed = '"' + proDb + "\": " + Cause::text(Cause::kHeldByAnother) + "\r\n";
            EXPECT_EQ(log.count(proNamed), c.proHeld ? 1 : 0) << log.toStdString();
            // The pack is named as the copy in the pack folder that the program opened.
            const QString message = modRes::langText(5911) + "\r\n\r\nHerbst (" + AppInfo::programFolder() +
                                    "\\herbst.vrk)\r\n\r\n" + modRes::causeLine({c.cause, productDb});
            EXPECT_TRUE(messages.contains(message)) << messages.join("\n|\n").toStdString();
            for (const auto& holder : holders)
                holder->release();
            end();
            QFile good(lumoraFile);
            ASSERT_TRUE(good.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(good.write(goodLumora), goodLumora.size());
        }
    }
}

// Lumora's settings file C:\Windows\K7.INI that another user (root) keeps to himself, and Lumora's
// folder that he lets no other user enter, as the user "nobody" meets them with a pack for Lumora on
// the command line: Lumora is left out, the text log names the file, or the folder that refused, with
// the denied access once for the seven editions and their four folders, and the pack's message ends
// with that file or folder and its cause line, in German and in English. The program runs as that user
// in a process of its own (where this process may make it so).
TEST_F(DatabaseCausesTest, ALumoraSettingsFileOrFolderTheUserMayNotReadIsNamedInTheMessage) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    ProductsBuilder::installFontel(root, 1, 2);
    writePack("C:\\u\\herbst.vrk", "dbimp", updateOf("herbst.k7d", [](UpdDbBuilder& upd) { upd.sample(); }));
    const struct Case {
        const char* what;
        QString rootsOwn;
        mode_t mode;
        QString named;
        QString logLine; // without its cause
    } cases[] = {
        {"K7.INI", root.native("C:\\Windows\\K7.INI"), 0600, "C:\\Windows\\K7.INI",
         "k7.ini nicht lesbar: C:\\Windows\\K7.INI: "},
        {"Lumora's folder", root.native("C:\\Lumora"), 0700, "C:\\Lumora",
         "Ordner nicht zug\u00E4nglich (DPATH): \"C:\\Lumora\": "},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            EXPECT_EXIT(startAsNobody(c.rootsOwn, c.mode, c.named, c.logLine, language),
                        ::testing::ExitedWithCode(0), "started as nobody");
        }
    }
}

// The settings damaged, their install log's path taken out, or put in as a number, while the program
// runs: the installation finds no install log to record the update in and ends on page 50, whose cause
// line names what to fix (the settings file by its path, else the setting by its key and value name)
// and why, never naming their not-found text or the number as a file; the text log says it too. In
// German and in English.
TEST_F(DatabaseCausesTest, AnInstallLogWhosePathTheSettingsLostIsNoFileOnPage50) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QString registry = root.registryFile();
    const QString setting = "HKEY_LOCAL_MACHINE\\" + key + "\\installdb";
    // The text log by a path of its own; where the settings damaged do not name it, the installation
    // writes its lines to the program's own.
    const QString logFile = AppInfo::programFolder() + "\\Novatrix.log";
    const QString unnamedLog = root.native(AppInfo::programFolder() + "\\Talvo Update.log");
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile).stored());
    const auto read = [](const QString& native) {
        QFile file(native);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    const struct Case {
        const char* what;
        std::function<bool()> lose;
        int cause;
        QString causeLine[2]; // German, English
    } cases[] = {
        {"damaged",
         [&] {
             QFile file(registry);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write("keine Einstellungen\r\n") > 0;
         },
         Cause::kDamagedSettings,
         {"Ursache: \"" + registry + "\": Die Einstellungsdatei ist beschädigt.",
          "Cause: \"" + registry + "\": The settings file is damaged."}},
        {"without the install log's path",
         [&] { return RegistryStore(registry).deleteValue(RegHive::LocalMachine, key, "installdb"); },
         Cause::kSettingMissing,
         {"Ursache: \"" + setting + "\": Die Einstellung ist nicht vorhanden.",
          "Cause: \"" + setting + "\": The setting does not exist."}},
        {"with a number for the install log's path",
         [&] { return reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 4, 5).stored(); },
         Cause::kSettingNoPath,
         {"Ursache: \"" + setting + "\": Die Einstellung enthält keinen Pfad.",
          "Cause: \"" + setting + "\": The setting does not hold a path."}},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            QFile saved(registry);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray settings = saved.readAll();
            saved.close();
            QFile::remove(unnamedLog);
            const qsizetype logBefore = read(root.native(logFile)).size();
            frmInstall* window = install("C:\\u\\kopie.vrk", [&] { ASSERT_TRUE(c.lose()); });
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->currentFrame(), 4);
            EXPECT_EQ(window->lblErrNr->text(), "50:");
            EXPECT_EQ(window->lblErrTxt->text(), clsUpdInstall::executeErrDescription(50, language) +
                                                     "\r\n\r\n" + c.causeLine[language - 1]);
            const QString log = read(root.native(logFile)).mid(logBefore) + read(unnamedLog);
            EXPECT_TRUE(log.contains("open_db(): installdb nicht lesbar: " + Cause::text(c.cause) + "\r\n"))
                << log.toStdString();
            end();
            QFile restore(registry);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(restore.write(settings), settings.size());
            QFile::remove(unnamedLog);
        }
    }
}

// The page of installed updates, which opens the install log as page 50 does, where the settings give
// no path for it (the value missing, or a number): the page says that the list could not be read and,
// in a cause line, names the setting by its key and value name and why, in German and in English; the
// text log says it too.
TEST_F(DatabaseCausesTest, TheInstalledUpdatesWithoutTheInstallLogsPathNameTheSetting) {
    const QString setting = "HKEY_LOCAL_MACHINE\\" + key + "\\installdb";
    const struct Case {
        const char* what;
        qint16 language;
        std::function<bool()> lose;
        QStringList shown;
        int cause;
    } cases[] = {
        {"without the install log's path",
         1,
         [&] { return RegistryStore().deleteValue(RegHive::LocalMachine, key, "installdb"); },
         {"Fehler beim Abfragen der installierten Updates",
          "Ursache: \"" + setting + "\": Die Einstellung ist nicht vorhanden."},
         Cause::kSettingMissing},
        {"without the install log's path, in English",
         2,
         [&] { return RegistryStore().deleteValue(RegHive::LocalMachine, key, "installdb"); },
         {"error occured on requesting update list",
          "Cause: \"" + setting + "\": The setting does not exist."},
         Cause::kSettingMissing},
        {"a number for the install log's path",
         1,
         [&] { return reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 4, 5).stored(); },
         {"Fehler beim Abfragen der installierten Updates",
          "Ursache: \"" + setting + "\": Die Einstellung enthält keinen Pfad."},
         Cause::kSettingNoPath},
        {"a number for the install log's path, in English",
         2,
         [&] { return reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 4, 5).stored(); },
         {"error occured on requesting update list",
          "Cause: \"" + setting + "\": The setting does not hold a path."},
         Cause::kSettingNoPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        ASSERT_TRUE(c.lose());
        const qsizetype logBefore = logText().size();
        EXPECT_EQ(startAndShowInstalledUpdates(), c.shown);
        EXPECT_TRUE(logText().mid(logBefore).contains(
            "open_db(): installdb nicht lesbar: " + Cause::text(c.cause) + "\r\n"))
            << logText().mid(logBefore).toStdString();
        end();
        ASSERT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
    }
}
