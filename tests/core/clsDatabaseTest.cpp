/*
 * Exercises clsDatabase against a small database built fresh for each test. The fixture creates a
 * table of two rows and a workgroup account, then opens the database with that account, so every
 * test body starts with an open connection. The tests cover failed opens and what execute and
 * recordset_db answer: rows, a closed set or null. They also cover the single reconnect-and-retry
 * that recordset_db makes outside a transaction and never inside one. The rest checks notNull's
 * text form, compaction with its backup and temporary names, and table row sets that seek through
 * an index.
 */
#include "core/clsDatabase.h"
#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "platform/PathNames.h"
#include "platform/RuntimeError.h"
#include "support/ProcessState.h"
#include "support/TreeContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

class clsDatabaseTest : public ::testing::Test {
protected:
    // A drive-letter path; the tests reach the file on disk through root.native(path).
    const QString path = QStringLiteral("C:\\Daten\\install.mdb");

    // A fatal failure inside SetUp keeps the test body from running, so every body may take an
    // open connection for granted.
    void SetUp() override {
        // Ids 1 and 2 with versions 80 and 0. Later checks rest on these: the UPDATE affects 2
        // rows, and 80 + 1 = 81 then selects only 'lumora'.
        DbBuilder::createDatabase(path,
                                  "CREATE TABLE anwendung (anwendung_id INTEGER PRIMARY KEY, name TEXT(50),"
                                  " version SMALLINT);"
                                  "INSERT INTO anwendung VALUES (1, 'lumora', 80), (2, 'uni', 0);");
        ASSERT_TRUE(db.open_db(path, account.user, account.password, DbBuilder::workgroupPath()));
    }

    // Takes the first column of the first row. It assumes execute answers a row set, so it is only
    // called while the connection is open.
    int count() { return db.execute(QStringLiteral("SELECT count(*) FROM anwendung"))->value(0).toInt32(); }

    // Members are built in declaration order, so root exists before account and db and is
    // destroyed after them.
    TestRoot root;
    // Created at construction, before SetUp runs, so SetUp can open the database with its user and
    // password.
    Account account = DbBuilder::createWorkgroup();
    clsDatabase db;
};

// In these tests a state of 1 goes with an open connection, and 0 with a closed one or a result
// without rows.
TEST_F(clsDatabaseTest, OpenFailuresAnswerFalseAndKeepThePath) {
    EXPECT_EQ(db.cn()->state(), 1);
    EXPECT_EQ(db.dbname(), path);
    EXPECT_EQ(db.dbuser(), account.user);

    // A failed open still records the path in dbname and does not create the missing file.
    // Afterwards both query methods answer nullptr.
    clsDatabase missing;
    EXPECT_FALSE(missing.open_db(QStringLiteral("C:\\Daten\\none.mdb"), account.user, account.password,
                                 DbBuilder::workgroupPath()));
    EXPECT_EQ(missing.dbname(), QStringLiteral("C:\\Daten\\none.mdb"));
    EXPECT_EQ(missing.execute(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_EQ(missing.recordset_db(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_FALSE(QFile::exists(root.native(QStringLiteral("C:\\Daten\\none.mdb"))));

    clsDatabase wrong;
    // A wrong password, then an unknown user: each one refuses the open.
    EXPECT_FALSE(wrong.open_db(path, account.user, QStringLiteral("falsch"), DbBuilder::workgroupPath()));
    EXPECT_FALSE(wrong.open_db(path, QStringLiteral("admin"), account.password, DbBuilder::workgroupPath()));

    // An object that was never opened answers null to queries, and Reopen answers false because
    // there is no earlier open to repeat.
    clsDatabase never;
    EXPECT_EQ(never.execute(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_EQ(never.recordset_db(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_FALSE(never.Reopen());
}

// A query on a missing table answers nullptr. A statement without rows answers a closed set and
// reports the affected rows through the pointer. A select answers rows.
TEST_F(clsDatabaseTest, ExecuteAnswersRowsAClosedSetOrNone) {
    EXPECT_EQ(db.execute(QStringLiteral("SELECT * FROM fehlt")), nullptr);
    int affected = 0;
    RowSetPtr rs = db.execute(QStringLiteral("UPDATE anwendung SET version = version + 1"), &affected);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->state(), 0);
    EXPECT_EQ(affected, 2);
    RowSetPtr rows = db.execute(QStringLiteral("SELECT name FROM anwendung WHERE version = ?"), {qint32(81)});
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->value(0).toText(), QStringLiteral("lumora"));
}

// The misspelt SELECT makes recordset_db reconnect once, which shows as a new handle, and the
// retry fails too. After the connection is closed, the reconnect lets the retry succeed, and the
// result is kept as lastRecordset.
TEST_F(clsDatabaseTest, RecordsetRetriesOnceAfterReconnecting) {
    const auto before = db.cn()->handle();
    EXPECT_EQ(db.recordset_db(QStringLiteral("SELEKT * FROM anwendung")), nullptr);
    EXPECT_NE(db.cn()->handle(), before); // one reconnect happened
    EXPECT_EQ(db.cn()->state(), 1);
    EXPECT_EQ(db.lastRecordset(), nullptr);

    db.cn()->close(); // the connection was lost
    RowSetPtr rs = db.recordset_db(QStringLiteral("SELECT * FROM anwendung ORDER BY anwendung_id"), 3, 3, 8,
                                   2, QStringLiteral("Irgendwas"));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs, db.lastRecordset());
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(db.cn()->state(), 1);
}

// Inside a transaction no call reconnects, so the uncommitted DELETE survives until the rollback
// restores the count of 2. A commit with no transaction open throws. A connection closed inside a
// transaction stays closed.
TEST_F(clsDatabaseTest, AFailureInsideATransactionAnswersNoneAndKeepsTheTransaction) {
    db.begintrans();
    db.execute(QStringLiteral("DELETE FROM anwendung WHERE anwendung_id = 1"));
    const auto handle = db.cn()->handle();
    EXPECT_EQ(db.recordset_db(QStringLiteral("SELECT * FROM fehlt")), nullptr);
    EXPECT_EQ(db.execute(QStringLiteral("SELECT * FROM fehlt")), nullptr);
    EXPECT_EQ(db.cn()->handle(), handle); // no reconnect: it would drop the transaction
    EXPECT_TRUE(db.cn()->inTransaction());
    db.rollbacktrans();
    EXPECT_EQ(count(), 2);
    EXPECT_THROW(db.committrans(), RuntimeError);

    db.begintrans();
    db.cn()->close(); // lost inside a transaction: no silent reconnect
    EXPECT_EQ(db.recordset_db(QStringLiteral("SELECT * FROM anwendung")), nullptr);
    EXPECT_EQ(db.cn()->state(), 0);
}

// notNull gives an empty QString for a null or empty Value, and the value's text for anything
// else; 2.5 becomes "2.5". The last check uses a SQL NULL read back from the database.
TEST_F(clsDatabaseTest, NotNullGivesTextOrNothing) {
    struct Case {
        Value in;
        QString out;
    } cases[] = {{Value::null(), QString()},
                 {Value(qint32(0)), QStringLiteral("0")},
                 {Value(QStringLiteral("x")), QStringLiteral("x")},
                 {Value(2.5), QStringLiteral("2.5")},
                 {Value(), QString()}};
    for (const Case& c : cases)
        EXPECT_EQ(clsDatabase::notNull(c.in), c.out);
    RowSetPtr rs = db.execute(QStringLiteral("SELECT NULL AS n"));
    EXPECT_EQ(clsDatabase::notNull(rs->value(0)), QString());
}

// The 200000-byte blob is inserted and then deleted, so the compacted file can come out smaller
// than before. compactDB leaves the connection closed (state 0) and keeps the old file as path
// plus ".bak".
TEST_F(clsDatabaseTest, CompactKeepsABackupAndReplacesTheFileWhole) {
    db.execute(QStringLiteral("CREATE TABLE ballast (b BLOB)"));
    db.execute(QStringLiteral("INSERT INTO ballast VALUES (zeroblob(200000))"));
    db.execute(QStringLiteral("DELETE FROM ballast"));
    const QString file = root.native(path);
    const qint64 before = QFileInfo(file).size();
    EXPECT_TRUE(db.compactDB());
    EXPECT_EQ(db.cn()->state(), 0);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".bak")));
    EXPECT_LT(QFileInfo(file).size(), before);
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(count(), 2);
}

// Beside the database, a compaction removes only what an earlier one killed half-way left (its
// compact copy, marked as the program's temporary file); the user's files stay, whatever their names.
TEST_F(clsDatabaseTest, CompactRemovesOnlyTheLeftoverOfAnEarlierCompaction) {
    const QString file = root.native(path);
    const QString folder = QFileInfo(file).absolutePath();
    const QStringList users = {"install.mdb.compact", "install.mdb.Ab12Cd", "install.mdb.backup",
                               ".install.mdb.Ab12Cd", ".andere.mdb.Ab12Cd.talvo-new"};
    // The extra name has the form of this database's compact copy. The expected list shows it
    // gone, while every name in users, including the same form for another database, stays.
    for (const QString& name : users + QStringList{".install.mdb.Ab12Cd.talvo-new"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Benutzerdatei");
    }
    EXPECT_TRUE(db.compactDB());
    // Hidden is included so that names beginning with a dot are listed as well.
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    after.sort();
    EXPECT_EQ(after, (QStringList{".andere.mdb.Ab12Cd.talvo-new", ".install.mdb.Ab12Cd", "install.mdb",
                                  "install.mdb.Ab12Cd", "install.mdb.backup", "install.mdb.bak",
                                  "install.mdb.compact"}));
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(count(), 2);
}

// The compact copy takes a name where nothing stands: where a folder, or a link to one, stands at the
// first name it is given, it takes the next, and what stood there stays as it was.
TEST_F(clsDatabaseTest, CompactTakesTheNextNameWhereSomethingStands) {
    const QString file = root.native(path);
    const QString folder = QFileInfo(file).absolutePath();
    // The name the compaction is given first, when the hook answers "aaaaaa".
    const QString first = folder + "/.install.mdb.aaaaaa.talvo-new";
    const QString elsewhere = root.makeDir(QStringLiteral("C:\\Woanders"));
    const struct Case {
        const char* what;
        std::function<bool()> lay;
    } cases[] = {
        {"a folder", [&] { return QDir().mkdir(first); }},
        {"a link to a folder", [&] { return QFile::link(elsewhere, first); }},
    };
    // Clears the hook when the test ends, even when an ASSERT leaves the loop early.
    AtScopeEnd noHook([] { PathNames::setTemporaryLettersHook({}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.lay());
        // The hook answers "aaaaaa", then "bbbbbb", then empty, so the compaction has to pass over
        // the occupied first name and take the second.
        QStringList letters = {"aaaaaa", "bbbbbb"};
        PathNames::setTemporaryLettersHook(
            [&] { return letters.isEmpty() ? QString() : letters.takeFirst(); });
        EXPECT_TRUE(db.compactDB());
        PathNames::setTemporaryLettersHook({});
        // The folder or link is still at the first name and the linked folder is still empty, so
        // nothing was written through the link. Nothing is left at the second name either.
        EXPECT_TRUE(QFileInfo(first).isDir());
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_FALSE(QFileInfo::exists(folder + "/.install.mdb.bbbbbb.talvo-new"));
        ASSERT_TRUE(db.Reopen());
        EXPECT_EQ(count(), 2);
        // QFile::remove takes away the link and rmdir the empty folder, so the next case can lay
        // its own entry at the first name.
        ASSERT_TRUE(QFile::remove(first) || QDir().rmdir(first));
    }
}

// A database on a CD is neither compacted nor given a backup there: the compaction fails and the
// CD's folder stays as it was, without a compact copy, backup or journal.
TEST_F(clsDatabaseTest, ADatabaseOnACdIsNotCompacted) {
    // The environment variable names the folder that holds the database as a CD drive.
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString folder = root.native(QStringLiteral("C:\\Daten"));
    cdDrives.set(QFile::encodeName(folder));
    // Any compact copy, backup or journal left behind by the failed compaction would show up as a
    // difference from this listing.
    const QStringList before = treeContents(folder);
    EXPECT_THROW(db.compactDB(), RuntimeError);
    EXPECT_EQ(treeContents(folder), before);
}

// A bare table name opened with these arguments gives a Table row set. An unknown index name
// leaves the index empty. With PrimaryKey set, a seek for 2 finds 'uni' and a seek for 5 reaches
// eof. A null row set makes seek_rs throw, and an unknown table answers null.
TEST_F(clsDatabaseTest, TablesOpenedDirectlySeekThroughTheirIndex) {
    RowSetPtr rs = db.recordset_db(QStringLiteral("anwendung"), 1, 3, 512, 2);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->kind(), RowSet::Kind::Table);
    db.SetIndex(rs, QStringLiteral("NichtDa")); // ignored
    EXPECT_TRUE(rs->index().isEmpty());
    db.SetIndex(rs, QStringLiteral("PrimaryKey"));
    db.seek_rs(rs, {qint32(2)}, 1);
    EXPECT_EQ(rs->value(QStringLiteral("name")).toText(), QStringLiteral("uni"));
    db.seek_rs(rs, {qint32(5)}, 1);
    EXPECT_TRUE(rs->eof());
    // At the end: requeried, so a row added meanwhile is found.
    db.execute(QStringLiteral("INSERT INTO anwendung VALUES (5, 'fontel', 12)"));
    db.seek_rs(rs, {qint32(5)}, 1);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(QStringLiteral("version")).toInt32(), 12);
    EXPECT_THROW(db.seek_rs(RowSetPtr(), {qint32(1)}, 1), RuntimeError);

    EXPECT_EQ(db.recordset_db(QStringLiteral("fehlt"), 1, 3, 512, 2), nullptr);
}

// A key value containing a quote does not break the query: it answers an empty set. A row added
// through addNew, field assignment and update raises the count to 3. An unknown table answers
// null.
TEST_F(clsDatabaseTest, KeyedRowSetsFollowTheSameRules) {
    RowSetPtr rs =
        db.recordset_keyed(QStringLiteral("anwendung"), {{QStringLiteral("name"), QStringLiteral("it's")}});
    ASSERT_NE(rs, nullptr);
    EXPECT_TRUE(rs->eof());
    rs->addNew();
    rs->field(QStringLiteral("anwendung_id")) = Value(qint32(3));
    rs->field(QStringLiteral("name")) = Value(QStringLiteral("it's"));
    rs->update();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(db.recordset_keyed(QStringLiteral("fehlt"), {}), nullptr);
}

} // namespace
