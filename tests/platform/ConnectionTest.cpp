/*
 * Tests Connection against a database that DbFixture builds, where table t holds rows (1,'a') and
 * (2,'b') before each test. The tests cover opening with an existing file and a matching account,
 * running one statement at a time with bound parameters, transactions, row sets that outlast later
 * changes, and nested runs of one statement through SqliteHandle. Further tests check the UNOCASE
 * collation. faultOf reports the RuntimeError a call raises, and cn is the fixture's open
 * connection.
 */
#include "DbFixture.h"

#include "platform/SqliteHandle.h"
#include "platform/Workgroup.h"

#include <QFile>

namespace {

class ConnectionTest : public DbFixture {
protected:
    // Rebuilt before each test, so every test starts from the same two rows.
    void SetUp() override {
        build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
              "INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    }
};

TEST_F(ConnectionTest, OpensOnlyExistingDatabasesWithAMatchingAccount) {
    EXPECT_EQ(cn.state(), Connection::Open);
    const QString db = QString::fromLatin1(dbPath);
    // Each case changes just one of the four inputs from the working account.
    struct Case {
        const char* what;
        QString database, user, password, workgroup;
    } cases[] = {
        {"missing file", QStringLiteral("C:\\Daten\\none.mdb"), account.user, account.password,
         DbBuilder::workgroupPath()},
        {"wrong password", db, account.user, account.password + u'x', DbBuilder::workgroupPath()},
        {"unknown user", db, QStringLiteral("other"), account.password, DbBuilder::workgroupPath()},
        {"missing workgroup", db, account.user, account.password, QStringLiteral("C:\\none.mdw")},
        {"not a database", QStringLiteral("C:\\Daten\\text.mdb"), account.user, account.password,
         DbBuilder::workgroupPath()},
    };
    // A 4096-byte file of 'x' exists at the path but is not a database.
    root.writeFile(QStringLiteral("C:\\Daten\\text.mdb"), QByteArray(4096, 'x'));
    for (const Case& c : cases) {
        Connection other;
        // Every failing open raises DatabaseError, leaves the connection Closed and keeps the
        // password out of the error text.
        EXPECT_EQ(faultOf([&] { other.open(c.database, c.user, c.password, c.workgroup); }),
                  RuntimeError::DatabaseError)
            << c.what;
        EXPECT_EQ(other.state(), Connection::Closed) << c.what;
        EXPECT_FALSE(other.lastError().contains(account.password)) << c.what;
    }
    // A failed open of a missing file does not create it.
    EXPECT_FALSE(QFile::exists(root.native(QStringLiteral("C:\\Daten\\none.mdb"))));
}

TEST_F(ConnectionTest, UserNamesIgnoreCaseAndTheWorkgroupKeepsNoPassword) {
    Connection other;
    // The user name in capitals still opens the database.
    other.open(QString::fromLatin1(dbPath), account.user.toUpper(), account.password,
               DbBuilder::workgroupPath());
    EXPECT_EQ(other.state(), Connection::Open);
    QFile wg(root.native(DbBuilder::workgroupPath()));
    ASSERT_TRUE(wg.open(QIODevice::ReadOnly));
    // The password is kept in neither the workgroup file nor the connection string, only in the
    // account file, whose group and other permission bits must all be clear.
    EXPECT_FALSE(wg.readAll().contains(account.password.toUtf8()));
    EXPECT_FALSE(cn.connectionString().contains(account.password));
    EXPECT_EQ(Account::load(root.native(DbBuilder::accountPath())).password, account.password);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(root.native(DbBuilder::accountPath())) & others);
}

TEST_F(ConnectionTest, ExecuteRunsExactlyOneStatement) {
    int affected = 0;
    // Both rows are updated, so affected is 2.
    RowSetPtr rs = cn.execute(QStringLiteral("UPDATE t SET name = 'z'"), {}, &affected);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->state(), 0);
    EXPECT_EQ(affected, 2);
    // Two statements joined by a semicolon are refused and leave an error text.
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("UPDATE t SET name = 'y'; DELETE FROM t")); }),
              RuntimeError::DatabaseError);
    EXPECT_FALSE(cn.lastError().isEmpty());
    // A trailing semicolon and blanks still count as one statement; the count is 2 'z' rows, so no
    // part of the refused text ran.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t WHERE name = 'z';  "))->value(0).toInt32(),
              2);
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELEC 1")); }), RuntimeError::DatabaseError);
}

TEST_F(ConnectionTest, ParametersCarryOutsideValuesUnchanged) {
    const QString hostile = QStringLiteral("x' OR '1'='1");
    // Through placeholders the quoted text is stored and matched as plain text, finding just row
    // 3.
    cn.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {qint32(3), hostile});
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT id FROM t WHERE name = ?"), {hostile});
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toInt32(), 3);
    // A placeholder left without a value raises.
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELECT id FROM t WHERE name = ?")); }),
              RuntimeError::DatabaseError);
}

TEST_F(ConnectionTest, TransactionsRaiseOnFailureAndRollBack) {
    // Committing with no transaction open raises.
    EXPECT_EQ(faultOf([&] { cn.commitTrans(); }), RuntimeError::DatabaseError);
    cn.beginTrans();
    EXPECT_TRUE(cn.inTransaction());
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT name FROM t ORDER BY id"));
    cn.execute(QStringLiteral("DELETE FROM t"));
    // The rollback undoes the delete, so both rows count again.
    cn.rollbackTrans();
    EXPECT_FALSE(cn.inTransaction());
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t"))->value(0).toInt32(), 2);
    // A row set read before the rollback stays readable.
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b"));
    cn.beginTrans();
    cn.execute(QStringLiteral("DELETE FROM t WHERE id = 1"));
    // The commit keeps the delete of id 1, leaving one row.
    cn.commitTrans();
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t"))->value(0).toInt32(), 1);
}

TEST_F(ConnectionTest, RowSetsOutliveTheStatementAndShareTheHandle) {
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT * FROM t ORDER BY id"));
    // The rows were read before the delete, so both still show.
    cn.execute(QStringLiteral("DELETE FROM t"));
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b")); // materialised: walkable twice
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b"));
    // reopen leaves the connection open; after close, a new statement and a requery of the old row
    // set both raise ObjectClosed, as they share the handle.
    cn.reopen();
    EXPECT_EQ(cn.state(), Connection::Open);
    cn.close();
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELECT 1")); }), RuntimeError::ObjectClosed);
    EXPECT_EQ(faultOf([&] { rs->requery(); }), RuntimeError::ObjectClosed);
}

TEST_F(ConnectionTest, ASecondRunOfAStatementInUseGetsItsOwn) {
    const QString sql = QStringLiteral("SELECT id FROM t ORDER BY id");
    // Two rounds prepare the same text again after the first round's statements are gone.
    for (int round = 0; round < 2; ++round) {
        SqliteHandle::Statement outer(*cn.handle(), sql);
        ASSERT_TRUE(outer.step());
        {
            // The inner run steps on its own: its second step reads id 2 while the outer still
            // stands on id 1.
            SqliteHandle::Statement inner(*cn.handle(), sql);
            ASSERT_TRUE(inner.step());
            ASSERT_TRUE(inner.step());
            EXPECT_EQ(SqliteHandle::readRaw(inner.get(), 0).toInt32(), 2);
        }
        // The outer run goes on where it stood.
        EXPECT_EQ(SqliteHandle::readRaw(outer.get(), 0).toInt32(), 1);
        ASSERT_TRUE(outer.step());
        EXPECT_EQ(SqliteHandle::readRaw(outer.get(), 0).toInt32(), 2);
    }
}

TEST_F(ConnectionTest, CollationSortsAndComparesWithoutCase) {
    cn.execute(QStringLiteral("CREATE TABLE n (v TEXT COLLATE UNOCASE)"));
    for (const char* v : {"beta", "Älpler", "Alpha", "älpler", "BETA2"})
        cn.execute(QStringLiteral("INSERT INTO n VALUES (?)"), {QString::fromUtf8(v)});
    // Ordered without case, "alpha", "beta" and "beta2" come before both spellings of "älpler".
    EXPECT_EQ(all(cn.execute(QStringLiteral("SELECT v FROM n ORDER BY v")), "v").toLower(),
              QStringLiteral("alpha,beta,beta2,älpler,älpler"));
    // 'ÄLPLER' equals both "Älpler" and "älpler", so the count is 2.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM n WHERE v = 'ÄLPLER'"))->value(0).toInt32(), 2);
    // The collation applied to an expression makes 'a1' and 'b2' match 'A1' and 'B2', giving 2.
    EXPECT_EQ(cn.execute(QStringLiteral(
                             "SELECT count(*) FROM t WHERE (name || id) COLLATE UNOCASE IN ('A1', 'B2')"))
                  ->value(0)
                  .toInt32(),
              2);
}

} // namespace
