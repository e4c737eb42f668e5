#include "AppFixture.h"
#include "db/SqliteHandle.h"
#include "platform/RegistryStore.h"
#include "support/LocalZone.h"
#include "support/ShownWhole.h"

#include <QDateTime>

#include <functional>
#include <string>

#include <vector>

namespace {

// The page "Installierte Updates anzeigen" of the started program, on a machine with Fontel 1.2
// beside the program, its install log written here record by record.
class InstalledUpdatesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ProductsBuilder::installFontel(root, 1, 2);
        log = SqliteHandle::open(root.native(installDb), SqliteHandle::Access::ReadWrite);
        // lumora is not installed here, and Fontel has no edition 1.1: neither is listed.
        log->run("INSERT INTO anwendung (anwendung_id, name, version) VALUES "
                 "(1, 'uni', 0), (2, 'fontel', 12), (3, 'lumora', 0), (4, 'fontel', 11)");
    }

    void record(int product, const QString& update, int status, const QString& when) {
        log->run("INSERT INTO installed (anwendung_id, updname, version, lng, Status, datumuhrzeit) "
                 "VALUES (?, ?, 1, 1, ?, ?)",
                 {product, update, status, when});
    }

    std::shared_ptr<SqliteHandle> log;
};

} // namespace

// A log of thousands of records, written in no particular order: the page lists the installed
// products' updates that succeeded, by install time and, at the same second, by product, each
// under its day, the days in the order they come.
TEST_F(InstalledUpdatesTest, ALargeLogIsListedByDayInInstallOrder) {
    struct Installed {
        int product;
        QString update;
        int status;
        QDateTime when;
    };
    // Two updates at each install time, the times an hour apart: Fontel's (every fifth time
    // lumora's instead) and the system's. Every seventh record is of a failed install.
    std::vector<Installed> records;
    const QDateTime start(QDate(2025, 12, 30), QTime(0, 30), Qt::UTC);
    for (int pair = 0; pair < 1500; ++pair) {
        const QDateTime when = start.addSecs(qint64(pair) * 3600);
        records.push_back({pair % 5 == 4 ? 3 : 2, QString("F%1").arg(pair), 0, when});
        records.push_back({1, QString("U%1").arg(pair), 0, when});
    }
    for (size_t i = 0; i < records.size(); ++i)
        records[i].status = i % 7 == 3 ? 0 : -1;

    QStringList expected;
    QString lastDay;
    for (const Installed& r : records) {
        if (r.status != -1 || r.product == 3)
            continue;
        const QString day = r.when.toString("yyyy-MM-dd");
        if (day != lastDay)
            expected << day;
        lastDay = day;
        expected << "  " + r.update + (r.product == 1 ? " (System)" : " (Fontel 1.2)");
    }
    ASSERT_GT(expected.size(), 2000);

    log->run("BEGIN");
    // Every third record first, then the rest backwards: the table's order is not the list's.
    for (size_t i = 0; i < records.size(); i += 3)
        record(records[i].product, records[i].update, records[i].status,
               records[i].when.toString("yyyy-MM-dd HH:mm:ss"));
    for (size_t i = records.size(); i-- > 0;) {
        if (i % 3 != 0)
            record(records[i].product, records[i].update, records[i].status,
                   records[i].when.toString("yyyy-MM-dd HH:mm:ss"));
    }
    log->run("COMMIT");

    EXPECT_EQ(startAndShowInstalledUpdates(), expected);
}

// The install log's times carry no time zone: an update recorded at an hour that the local clocks
// leap over (the log written under another zone) is listed under its day like any other.
TEST_F(InstalledUpdatesTest, AnHourTheLocalClocksLeapOverIsListedUnderItsDay) {
    const LocalZone europe(LocalZone::centralEurope);
    record(1, "Nachts", -1, "2024-03-31 02:30:15");
    record(2, "Morgens", -1, "2024-03-31 08:00:00");
    EXPECT_EQ(startAndShowInstalledUpdates(),
              (QStringList{"2024-03-31", "  Nachts (System)", "  Morgens (Fontel 1.2)"}));
}

// An install log that does not give the list (not a database, an empty file, a database without the
// table "installed", or no path of it in the settings): the page says that the list could not be read
// and names the file or setting to fix with its cause, in German and English, on a line below the list
// that shows whole within the window at its normal size, broken only at its blanks where they fit.
TEST_F(InstalledUpdatesTest, AnInstallLogThatGivesNoListIsNamedWithItsCauseShownWhole) {
    log.reset();
    const QString setting = "HKEY_LOCAL_MACHINE\\" + key + "\\installdb";
    const struct Case {
        const char* what;
        std::function<void()> lay;
        FileFailure failure;
    } cases[] = {
        {"not a database",
         [&] { root.writeFile(installDb, QByteArray(4096, 'x')); },
         {Cause::kNotADatabase, installDb}},
        {"an empty file", [&] { root.writeFile(installDb, QByteArray()); }, {Cause::kEngine, installDb}},
        {"without the table installed",
         [&] { DbBuilder::createDatabase(installDb, "CREATE TABLE anwendung (anwendung_id INTEGER)"); },
         {Cause::kEngine, installDb}},
        {"without the install log's path",
         [&] { ASSERT_TRUE(RegistryStore().deleteValue(RegHive::LocalMachine, key, "installdb")); },
         {Cause::kSettingMissing, setting}},
    };
    for (const qint16 language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            QFile::remove(root.native(installDb));
            ASSERT_TRUE(
                reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
            c.lay();
            modRes::setLanguage(language);
            EXPECT_EQ(startAndShowInstalledUpdates(),
                      QStringList({modRes::langText(5207), modRes::causeLine(c.failure)}));
            if (auto* start = Forms::find<frmStartStandAlone>()) {
                pump();
                expectShownWhole(start->lblUpdatesCause, start);
            }
            modMain::endProgram();
            pump();
            modMain::shutdown();
        }
    }
}
