#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "core/modRes.h"
#include "db/Connection.h"
#include "db/SqliteHandle.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/FileLock.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/DamagedDb.h"
#include "support/DatabaseHolder.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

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

    // The result page's text: the text of `code` in the program's language, and its cause line.
    static QString pageText(int code, int cause) {
        return clsUpdInstall::executeErrDescription(code, modRes::language()) + QStringLiteral("\r\n\r\n") +
               modRes::causeLine(cause);
    }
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
        const qint64 pages = SqliteHandle::readRaw(count.get(), 0).toInt64();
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
        EXPECT_EQ(window->lblErrTxt->text(), pageText(c.code, c.cause));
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
        EXPECT_EQ(window->lblErrTxt->text(), pageText(c.code, Cause::kMissing));
        const QString log = logText().mid(logBefore);
        static const QRegularExpression named(
            QStringLiteral("open_db\\(\\) \"([A-Z]:\\\\[^\"]*\\\\herbst\\.k7d\\d+\\.tmp\\.k7d)\": (.*)\r\n"));
        const QRegularExpressionMatch line = named.match(log);
        EXPECT_TRUE(line.hasMatch()) << log.toStdString();
        EXPECT_EQ(line.captured(2), Cause::text(Cause::kMissing));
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

// Lumora's product database that another program holds in a write transaction, or that is damaged,
// while the program starts with a pack for Lumora on the command line: the seven Lumora editions, which
// all open that database, wait for it once in all (the waits counted as SQLite begins each, never
// timed); the text log names it with its cause once, beside each edition's own "openDB failed"; the
// other products are detected; and the pack's message that it holds nothing for the installed
// products ends with the database and its cause line. A Lumora Pro database held as well is waited
// for once of its own and named in the log, but not in the message of a pack that holds nothing for
// Lumora Pro.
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
    const struct Case {
        const char* what;
        bool damaged; // else held
        bool proHeld; // Lumora Pro's database held too
        int cause;
        QStringList waits;
    } cases[] = {
        {"held", false, false, Cause::kHeldByAnother, {lumoraFile}},
        {"damaged", true, false, Cause::kDamagedDatabase, {}},
        {"held beside a held Lumora Pro", false, true, Cause::kHeldByAnother, {lumoraFile, proFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<DatabaseHolder>> holders;
        if (c.damaged)
            DamagedDb::overTable("Ordinationsdaten").damage(lumoraFile);
        else
            holders.push_back(std::make_unique<DatabaseHolder>(lumoraFile));
        if (c.proHeld)
            holders.push_back(std::make_unique<DatabaseHolder>(proFile));
        for (const auto& holder : holders)
            ASSERT_TRUE(holder->holds()) << holder->whyNot().toStdString();
        waits.files.clear();
        messages.clear();
        const qsizetype logBefore = logText().size();
        EXPECT_TRUE(modMain::Main({"C:\\u\\herbst.vrk"}));
        pump();
        EXPECT_EQ(waits.files, c.waits);
        const QString log = logText().mid(logBefore);
        // The program has ended by now (no pack left to install): what it detected is in its log.
        const qsizetype at = log.indexOf("availableInterfaces = ");
        ASSERT_GE(at, 0) << log.toStdString();
        const QString detected = log.mid(at, log.indexOf('\r', at) - at);
        EXPECT_FALSE(detected.contains("\"lumora111\"")) << detected.toStdString();
        EXPECT_EQ(detected.contains("\"lumorapro21\""), !c.proHeld) << detected.toStdString();
        EXPECT_TRUE(detected.contains("\"fontel12\"")) << detected.toStdString();
        EXPECT_TRUE(detected.contains("\"orbel30\"")) << detected.toStdString();
        const QString named = '"' + productDb + "\": " + Cause::text(c.cause) + "\r\n";
        EXPECT_EQ(log.count(named), 1) << log.toStdString();
        EXPECT_EQ(log.count(" - openDB failed\r\n"), c.proHeld ? 8 : 7) << log.toStdString();
        const QString proNamed = '"' + proDb + "\": " + Cause::text(Cause::kHeldByAnother) + "\r\n";
        EXPECT_EQ(log.count(proNamed), c.proHeld ? 1 : 0) << log.toStdString();
        // The pack is named as the copy in the pack folder that the program opened.
        const QString message = modRes::langText(5911) + "\r\n\r\nHerbst (" + AppInfo::programFolder() +
                                "\\herbst.vrk)\r\n\r\n" + productDb + "\r\n" + modRes::causeLine(c.cause);
        EXPECT_TRUE(messages.contains(message)) << messages.join("\n|\n").toStdString();
        for (const auto& holder : holders)
            holder->release();
        end();
        QFile good(lumoraFile);
        ASSERT_TRUE(good.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(good.write(goodLumora), goodLumora.size());
    }
}
