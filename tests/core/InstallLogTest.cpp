/*
 * Tests clsUpdLog's record of installed updates against an install database that SetUp builds anew
 * for each test, together with a workgroup account and the two registry values that point at them.
 * Each test records updates through logInstallState and reads them back three ways: the raw rows
 * of the table installed through installedRows, the grouped text of getUpdState, and the row set
 * of getUpdates, the last two filtered by a FixedProducts list. A FixedClock fixes each record's
 * time, and tests move its field at to give rows distinct times. The sql helper changes the
 * database behind the log's back to set up product rows, missing tables or records of earlier
 * runs.
 */
#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "core/IProductList.h"
#include "core/clsDatabase.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "db/Column.h"
#include "support/FixedClock.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Registry key under HKEY_LOCAL_MACHINE where SetUp stores the install database's path as
// installdb and the workgroup file's path as sysdb.
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
// Windows-style path; TestRoot's native maps it to a real file, as the test that deletes the
// database shows.
const QString kInstallDb = QStringLiteral("C:\\Programme\\TalvoUpdate\\install.mdb");

// Product list whose availableInterfaces answers the text it was given: a comma-separated list of
// quoted product names, each ending in its version, such as "lumora80".
class FixedProducts : public IProductList {
public:
    explicit FixedProducts(QString list) : list(std::move(list)) {}
    QString availableInterfaces() override { return list; }
    // Lets a test pass a temporary list inline as an lvalue, as in
    // FixedProducts("\"uni0\"").self().
    FixedProducts& self() { return *this; }
    QString list;
};

class InstallLogTest : public ::testing::Test {
protected:
    // The workgroup is built first because its account opens the install database here and in
    // every helper below.
    void SetUp() override {
        account = DbBuilder::createWorkgroup();
        DbBuilder::createDatabase(kInstallDb, DbBuilder::schema(QStringLiteral("installlog")));
        const clsRegistry reg;
        // The stored() checks stop the test at once if the settings file cannot take the paths,
        // rather than leaving the log to fail later for an unclear reason.
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "installdb", 1, kInstallDb).stored());
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "sysdb", 1, DbBuilder::workgroupPath())
                .stored());
        // The log shares the fixture's clock, so a test that moves clock->at changes the time of
        // every later record.
        log = std::make_unique<clsUpdLog>(clock);
    }

    // Rows of the table "installed" as "anwendung_id|updname|version|lng|Status|datumuhrzeit".
    QStringList installedRows() {
        clsDatabase db;
        EXPECT_TRUE(db.open_db(kInstallDb, account.user, account.password, DbBuilder::workgroupPath()));
        QStringList rows;
        // ORDER BY rowid gives the rows a fixed order to compare against.
        const RowSetPtr rs = db.execute(
            "SELECT anwendung_id, updname, version, lng, Status, datumuhrzeit FROM installed ORDER BY rowid");
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->fieldCount(); ++i)
                cells << clsDatabase::notNull(rs->value(i));
            rows << cells.join(u'|');
        }
        return rows;
    }

    // Runs one statement behind the log's back; the ASSERT fails the test when execute returns
    // null and names the statement.
    void sql(const QString& statement) {
        clsDatabase db;
        ASSERT_TRUE(db.open_db(kInstallDb, account.user, account.password, DbBuilder::workgroupPath()));
        ASSERT_NE(db.execute(statement), nullptr) << statement.toStdString();
    }

    TestRoot root;
    Account account;
    // Shared so the log and the test move one clock; its starting time is 2026-12-13 10:20:30, as
    // the failure log line checked below shows.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    std::unique_ptr<clsUpdLog> log;
    // Names neither fontel nor orbel, so records for those products are stored but appear in no
    // answer.
    FixedProducts products{"\"uni0\",\"lumora0\",\"lumora80\",\"novx0\",\"novx56\""};
};

} // namespace

TEST_F(InstallLogTest, ALaterRecordOfTheSameUpdateOverwritesTheRow) {
    // Status -1 records a success and 0 a failure, as the checks below bear out.
    ASSERT_TRUE(log->logInstallState("lumora", 80, "U1", 2, 1, -1));
    // 65 seconds past 10:20:30 gives 10:21:35, the time the rewritten row must carry.
    clock->at = clock->at.addSecs(65);
    ASSERT_TRUE(log->logInstallState("lumora", 80, "u1", 2, 1, 0));  // the same update, another case
    ASSERT_TRUE(log->logInstallState("lumora", 80, "U1", 3, 1, -1)); // another version: its own row
    const QStringList rows = installedRows();
    ASSERT_EQ(rows.size(), 2);
    // Two rows in all means the second record rewrote the first row: its name takes the later case
    // u1, its status the failure 0 and its time the moved clock.
    EXPECT_TRUE(rows[0].startsWith("1|u1|2|1|0|2026-12-13 10:21:35")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("1|U1|3|1|-1|")) << rows[1].toStdString();
    // A failure after a success drops the update from both answers.
    EXPECT_EQ(log->getUpdState(products), "lumora80::U1/3/1");
    // getUpdates agrees with getUpdState: only the version-3 success is left, one record.
    const RowSetPtr updates = log->getUpdates(products);
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->recordCount(), 1);
}

TEST_F(InstallLogTest, TheUpdateStateTextGroupsByProduct) {
    log->logInstallState("uni", 0, "C", 1, 2, -1);
    log->logInstallState("lumora", 80, "A", 3, 1, -1);
    log->logInstallState("lumora", 80, "B", 1, 1, -1);
    // A failure of another update, Failed, leaves B alone and is simply not listed.
    log->logInstallState("lumora", 80, "Failed", 1, 1, 0);
    // fontel11 is not in the fixture's list, so this success shows in no answer.
    log->logInstallState("fontel", 11, "NotListed", 1, 1, -1);
    // Products are joined by ; and their updates by , each as name/version/lng; lumora80 comes
    // before uni0 though uni was recorded first.
    EXPECT_EQ(log->getUpdState(products), "lumora80::A/3/1,B/1/1;uni0::C/1/2");
    // The family filter narrows the list the registry answers.
    EXPECT_EQ(log->getUpdState(FixedProducts("\"uni0\"").self()), "uni0::C/1/2");
    // fontel12 matches no record, since the only fontel record is for version 11.
    EXPECT_EQ(log->getUpdState(FixedProducts("\"fontel12\"").self()), "");
}

TEST_F(InstallLogTest, OutsideTextsAreValuesNotStatementText) {
    // The name holds both kinds of quote, a ; and SQL words; getting it back unchanged shows it
    // was passed as a value.
    const QString name = QStringLiteral("Upd \"1\" it's; DROP TABLE installed");
    ASSERT_TRUE(log->logInstallState("lumora", 80, name, 1, 1, -1));
    // A product name with a quote must likewise be stored and matched as given.
    ASSERT_TRUE(log->logInstallState("it's", 1, "x", 1, 1, -1));
    EXPECT_EQ(log->getUpdState(products), "lumora80::" + name + "/1/1");
    EXPECT_EQ(log->getUpdState(FixedProducts("\"it's1\"").self()), "it's1::x/1/1");
    // A list that names no product gives nothing, and no failure.
    EXPECT_EQ(log->getUpdState(FixedProducts("").self()), "");
    // getUpdates answers null here, not the empty row set an empty log gives.
    EXPECT_EQ(log->getUpdates(FixedProducts("").self()), nullptr);
}

TEST_F(InstallLogTest, ProductRowsAreNumberedFromOneAndMatchedWithoutRegardToCase) {
    // The first product row of an empty table is numbered 1.
    ASSERT_TRUE(log->logInstallState("uni", 0, "A", 1, 1, -1));
    // Inserted with a gap, to show that new rows are numbered from the largest number and not by
    // counting rows.
    sql("INSERT INTO anwendung (anwendung_id, name, version) VALUES (7, 'Lumora', 80)");
    // lumora matches the row Lumora regardless of case, so the record goes to 7 and no product row
    // is added.
    ASSERT_TRUE(log->logInstallState("lumora", 80, "B", 1, 1, -1));
    // fontel is new and gets 8, one past the largest number 7.
    ASSERT_TRUE(log->logInstallState("fontel", 11, "C", 1, 1, -1));
    // The regex strips the last field, the time, before comparing.
    EXPECT_EQ(installedRows().replaceInStrings(QRegularExpression("\\|[^|]*$"), ""),
              (QStringList{"1|A|1|1|-1", "7|B|1|1|-1", "8|C|1|1|-1"}));
    // "Lumora80" in the table is the product lumora80 of the list.
    EXPECT_EQ(log->getUpdState(products), "Lumora80::B/1/1;uni0::A/1/1");
    clsDatabase db;
    ASSERT_TRUE(db.open_db(kInstallDb, account.user, account.password, DbBuilder::workgroupPath()));
    // getAnwendungID matches LUMORA to row 7 as well.
    EXPECT_EQ(clsUpdLog::getAnwendungID(db, "LUMORA", 80), 7);
    // orbel is not yet known and gets a row of its own numbered 9, one past fontel's 8, with no
    // update recorded.
    EXPECT_EQ(clsUpdLog::getAnwendungID(db, "orbel", 30), 9);
}

// Past the largest row number there is none for another product: its record fails and writes
// nothing, while the products already numbered are recorded as before.
TEST_F(InstallLogTest, NoProductRowPastTheLargestNumber) {
    // 2147483647 is the largest 32-bit signed value, so one past it cannot number a new product.
    sql("INSERT INTO anwendung (anwendung_id, name, version) VALUES (2147483647, 'Lumora', 80)");
    // fontel needs a new product row that cannot be numbered, so the record fails.
    EXPECT_FALSE(log->logInstallState("fontel", 11, "C", 1, 1, -1));
    // lumora is found in the existing row and needs no new number.
    EXPECT_TRUE(log->logInstallState("lumora", 80, "B", 1, 1, -1));
    EXPECT_EQ(installedRows().replaceInStrings(QRegularExpression("\\|[^|]*$"), ""),
              (QStringList{"2147483647|B|1|1|-1"}));
    clsDatabase db;
    ASSERT_TRUE(db.open_db(kInstallDb, account.user, account.password, DbBuilder::workgroupPath()));
    // One product row: the failed record added neither a product row nor an installed row.
    EXPECT_EQ(db.execute("SELECT count(*) FROM anwendung")->value(0).toInt32(), 1);
}

TEST_F(InstallLogTest, InstalledUpdatesAsAnInMemoryRowSet) {
    // Recorded at the starting time, late in 2026.
    log->logInstallState("uni", 0, "Late", 4, 2, -1);
    // Moves the clock back, so the second record is dated before the first.
    clock->at = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    log->logInstallState("lumora", 80, "Early", 2, 1, -1);
    const RowSetPtr rs = log->getUpdates(products);
    ASSERT_NE(rs, nullptr);
    // The six columns getUpdates must give, in this order, with the types listed below.
    const QStringList names = {"anwendungname", "anwendungversion", "datum",
                               "updname",       "updversion",       "updlng"};
    const int types[] = {Column::VarChar, Column::BigInt, Column::Date,
                         Column::VarChar, Column::BigInt, Column::BigInt};
    ASSERT_EQ(rs->fieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rs->column(i).name, names[i]);
        EXPECT_EQ(rs->column(i).type, types[i]);
    }
    // Defined sizes 50 for the product name and 100 for the update name; the latter is the limit
    // the last test cuts names to.
    EXPECT_EQ(rs->column(0).definedSize, 50);
    EXPECT_EQ(rs->column(3).definedSize, 100);
    // Early comes first though it was recorded second; both its date and its product lumora sort
    // before Late's.
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(u"updname").toText(), "Early");
    EXPECT_EQ(rs->value(u"anwendungname").toText(), "lumora");
    EXPECT_EQ(rs->value(u"anwendungversion").toInt64(), 80);
    // datum keeps the full time of the record, not only the day.
    EXPECT_EQ(rs->value(u"datum").toDate(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    rs->moveNext();
    EXPECT_EQ(rs->value(u"updname").toText(), "Late");
    EXPECT_EQ(rs->value(u"updversion").toInt64(), 4);
    EXPECT_EQ(rs->value(u"updlng").toInt64(), 2);
}

TEST_F(InstallLogTest, AnEmptyLogGivesAnEmptyRowSet) {
    // No records at all give an empty row set, not the null that a list naming no product or a
    // failing database gives.
    const RowSetPtr rs = log->getUpdates(products);
    ASSERT_NE(rs, nullptr);
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(log->getUpdState(products), "");
}

TEST_F(InstallLogTest, ADatabaseThatDoesNotOpenIsReportedWithoutTheAccount) {
    // Without the file every open fails, and the three calls answer false, empty text and null.
    QFile::remove(root.native(kInstallDb));
    EXPECT_FALSE(log->logInstallState("lumora", 80, "U1", 2, 1, -1));
    EXPECT_EQ(log->getUpdState(products), "");
    EXPECT_EQ(log->getUpdates(products), nullptr);
    // logFile gives a Windows-style path, mapped to the real file as the database's is.
    QFile f(root.native(log->logFile()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    // The line holds the time, the call with its arguments and the failed open, with ... in place
    // of the account between the two paths.
    EXPECT_TRUE(text.contains("2026-12-13 10:20:30 - clsUpdLog.logInstallState(\"lumora\",80,\"U1\",2,1,-1) "
                              "fehlgeschlagen: db.open_db(\"C:\\Programme\\TalvoUpdate\\install.mdb\" ... "
                              ",\"C:\\Programme\\TalvoUpdate\\system.mdw\") fehlgeschlagen\r\n"))
        << text.toStdString();
    // The password must appear nowhere in the log.
    EXPECT_FALSE(text.contains(account.password));
}

TEST_F(InstallLogTest, ATableMissingAfterTheOpenIsAFailedRecord) {
    // Dropped after SetUp, so the database still opens but each statement on installed fails.
    sql("DROP TABLE installed");
    EXPECT_FALSE(log->logInstallState("lumora", 80, "U1", 2, 1, -1));
    EXPECT_EQ(log->getUpdState(products), "");
    EXPECT_EQ(log->getUpdates(products), nullptr);
}

// An update is known by its name's characters: a record that an earlier run stored with a pack's byte
// that was no UTF-8 is read as that byte's Windows-1252 character, records kept apart for one update
// are given once, and recording the update again leaves one row, named by the characters. A UTF-16
// log's record whose byte became U+FFFD names no character and stays as it is.
TEST_F(InstallLogTest, RecordsOfEarlierRunsAreKnownByTheirCharacters) {
    const QString e9 = QStringLiteral("Upd\u00E9");
    const QString e8 = QStringLiteral("Upd\u00E8");
    // In the first case the earlier row reads as Updé, and recording UPDÉ as failed matches it
    // regardless of case, leaving one row named UPDÉ with status 0 and an empty state.
    const struct Case {
        const char* what;
        bool utf16;
        QStringList earlier; // the rows' names as SQL expressions, recorded one second apart
        QString state;       // the update state before
        QStringList listed;  // getUpdates' names before
        QString recorded;    // the name recorded then, as failed
        QStringList after;   // the rows' names and states after
        QString stateAfter;
    } cases[] = {
        {"a byte",
         false,
         {"CAST(X'557064E9' AS TEXT)"},
         "uni0::" + e9 + "/1/1",
         {e9},
         "UPD\u00C9",
         {"UPD\u00C9|0"},
         ""},
        {"a byte and its character's UTF-8",
         false,
         {"CAST(X'557064E9' AS TEXT)", "CAST(X'557064E8' AS TEXT)", "'Upd\u00E9'"},
         "uni0::" + e9 + "/1/1," + e8 + "/1/1",
         {e8, e9},
         e9,
         {e9 + "|0", "Upd" + QString(QChar(0xDCE8)) + "|-1"},
         "uni0::" + e8 + "/1/1"},
        {"U+FFFD in a UTF-16 log",
         true,
         {"'Upd\uFFFD'"},
         "uni0::Upd\uFFFD/1/1",
         {"Upd\uFFFD"},
         e9,
         {"Upd\uFFFD|-1", e9 + "|0"},
         "uni0::Upd\uFFFD/1/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbBuilder::createDatabase(kInstallDb,
                                  (c.utf16 ? QStringLiteral("PRAGMA encoding = 'UTF-16le';\n") : QString()) +
                                      DbBuilder::schema(QStringLiteral("installlog")));
        // The earlier rows refer to product 1, so that row must exist under this number, named uni
        // with version 0 to match the records for uni.
        sql("INSERT INTO anwendung (anwendung_id, name, version) VALUES (1, 'uni', 0)");
        for (qsizetype i = 0; i < c.earlier.size(); ++i)
            sql(QStringLiteral("INSERT INTO installed VALUES (1, %1, 1, 1, -1, '2026-12-13 10:00:0%2')")
                    .arg(c.earlier[i])
                    .arg(i));
        EXPECT_EQ(log->getUpdState(products), c.state);
        QStringList listed;
        const RowSetPtr updates = log->getUpdates(products);
        ASSERT_NE(updates, nullptr);
        for (; !updates->eof(); updates->moveNext())
            listed << updates->value(u"updname").toText();
        EXPECT_EQ(listed, c.listed);

        // Recorded as failed, status 0, so the update it joins drops out of stateAfter.
        ASSERT_TRUE(log->logInstallState("uni", 0, c.recorded, 1, 1, 0));
        QStringList after;
        // Keeps only the name and the status, fields 1 and 4 of installedRows.
        for (const QString& row : installedRows())
            after << row.section(u'|', 1, 1) + u'|' + row.section(u'|', 4, 4);
        // In the second case the byte row and the UTF-8 row of Updé are one update: it is listed
        // once and leaves one row, while the Updè row is not rewritten and reads back with a
        // U+DCE8 unit.
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(log->getUpdState(products), c.stateAfter);
    }
}

// A name longer than the field's 100 units is recorded cut before a character that would not fit
// whole, and recording it again finds that row.
TEST_F(InstallLogTest, ANameLongerThanTheFieldIsRecordedCut) {
    // One character outside the Basic Multilingual Plane, two UTF-16 units.
    const QString pair = QStringView(u"\U0001F600").toString();
    const struct {
        QString name;
        QString recorded;
    } cases[] = {
        {QString(100, u'a'), QString(100, u'a')},
        {QString(101, u'b'), QString(100, u'b')},
        {QString(99, u'c') + pair + "yz", QString(99, u'c')},
        {QString(98, u'd') + pair + "yz", QString(98, u'd') + pair},
    };
    // 99 c's plus the pair make 101 units, so the pair is dropped whole and 99 units are kept; 98
    // d's plus the pair make exactly 100, so the pair stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Recorded first as failed, then as succeeded; the second record must find the row the
        // first stored under the cut name.
        ASSERT_TRUE(log->logInstallState("uni", 0, c.name, 1, 1, 0));
        ASSERT_TRUE(log->logInstallState("uni", 0, c.name, 1, 1, -1));
        EXPECT_EQ(log->getUpdState(FixedProducts("\"uni0\"").self()), "uni0::" + c.recorded + "/1/1");
        // Clears the records, so the next case starts empty.
        sql("DELETE FROM installed");
    }
}
