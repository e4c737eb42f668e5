/*
 * Tests how a Connection opens a database with a workgroup account, runs single statements with
 * bound parameters, and handles transactions, including the engine's own rollback when the disk is
 * full. They also cover the lifetime of row sets and prepared statements, case-blind collation,
 * database files that cannot call program functions, read-only opening, and waiting for another
 * program's lock. Each ConnectionTest starts from DbFixture: a test root, a workgroup account and
 * `cn` opened on the database that `build` created. Tests that need another schema call `build`
 * again and open `cn` on it.
 */
#include "DbFixture.h"

#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/Cause.h"
#include "support/DatabaseHolder.h"
#include "support/SpyFunction.h"

#include <QFile>

#include <cerrno>
#include <functional>

namespace {

// SetUp builds table t with rows (1,'a') and (2,'b'), so every test below starts with `cn` open on
// those two rows.
class ConnectionTest : public DbFixture {
protected:
    void SetUp() override {
        build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
              "INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    }
};

// Each bad combination must raise DatabaseError, leave its connection Closed and keep the password
// out of lastError. The missing file must not be created as a side effect of the failed open.
TEST_F(ConnectionTest, OpensOnlyExistingDatabasesWithAMatchingAccount) {
    EXPECT_EQ(cn.state(), Connection::Open);
    const QString db = QString::fromLatin1(dbPath);
    // `what` labels the failing case in the assertion output; the other four are passed to open
    // unchanged.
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
    // 4096 bytes of 'x' make a file that exists but is no database, so the last case fails on
    // content rather than on a missing path.
    root.writeFile(QStringLiteral("C:\\Daten\\text.mdb"), QByteArray(4096, 'x'));
    for (const Case& c : cases) {
        // A fresh Connection per case, so a half-finished open from one case cannot carry state
        // into the next.
        Connection other;
        EXPECT_EQ(faultOf([&] { other.open(c.database, c.user, c.password, c.workgroup); }),
                  RuntimeError::DatabaseError)
            << c.what;
        EXPECT_EQ(other.state(), Connection::Closed) << c.what;
        // The error text may name the file or the user, but never the password that was tried.
        EXPECT_FALSE(other.lastError().contains(account.password)) << c.what;
    }
    // root.native maps the program path to the real file, so this checks the disk itself after all
    // five failed opens.
    EXPECT_FALSE(QFile::exists(root.native(QStringLiteral("C:\\Daten\\none.mdb"))));
}

// An empty database name names no file: it is missing, and no folder it might lead to (the program
// folder, where a relative path begins) is opened in its place.
TEST_F(ConnectionTest, AnEmptyDatabaseNameIsAMissingFile) {
    // Both access modes must treat the empty name the same way.
    for (const auto access : {SqliteHandle::Access::ReadOnly, SqliteHandle::Access::ReadWrite}) {
        Connection other;
        try {
            other.open(QString(), account.user, account.password, DbBuilder::workgroupPath(), access);
            // Reached only if open returned without raising.
            ADD_FAILURE() << "opened";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::DatabaseError);
            // The system cause must be the missing-file cause, not the cause that opening a folder
            // would give.
            EXPECT_EQ(e.systemError(), Cause::kMissing);
        }
        EXPECT_EQ(other.state(), Connection::Closed);
        // failedFile stays empty, so no substitute path was tried and reported.
        EXPECT_EQ(other.failedFile(), QString());
    }
}

// Opens with the user name upper-cased, then checks where the password may and may not appear on
// disk and in the connection string.
TEST_F(ConnectionTest, UserNamesIgnoreCaseAndTheWorkgroupKeepsNoPassword) {
    Connection other;
    other.open(QString::fromLatin1(dbPath), account.user.toUpper(), account.password,
               DbBuilder::workgroupPath());
    EXPECT_EQ(other.state(), Connection::Open);
    QFile wg(root.native(DbBuilder::workgroupPath()));
    ASSERT_TRUE(wg.open(QIODevice::ReadOnly));
    // The raw bytes of the workgroup file must not contain the password in UTF-8.
    EXPECT_FALSE(wg.readAll().contains(account.password.toUtf8()));
    EXPECT_FALSE(cn.connectionString().contains(account.password));
    // The account file written by DbBuilder is where the password is kept; loading it must give it
    // back unchanged.
    EXPECT_EQ(Account::load(root.native(DbBuilder::accountPath())).password, account.password);
    // Every group and other permission bit; none of them may be set on the account file, leaving
    // access to the owner alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(root.native(DbBuilder::accountPath())) & others);
}

// Runs one UPDATE, then checks that a two-statement text is refused as a whole and that trailing
// blanks after a semicolon are accepted.
TEST_F(ConnectionTest, ExecuteRunsExactlyOneStatement) {
    int affected = 0;
    RowSetPtr rs = cn.execute(QStringLiteral("UPDATE t SET name = 'z'"), {}, &affected);
    ASSERT_TRUE(rs);
    // A statement that returns no rows still yields a row set, in state 0 (closed).
    EXPECT_EQ(rs->state(), 0);
    // Both rows of t were changed by the UPDATE.
    EXPECT_EQ(affected, 2);
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("UPDATE t SET name = 'y'; DELETE FROM t")); }),
              RuntimeError::DatabaseError);
    EXPECT_FALSE(cn.lastError().isEmpty());
    // A single trailing ';' followed by blanks still counts as exactly one statement.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t WHERE name = 'z';  "))->value(0).toInt32(),
              2);
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELEC 1")); }), RuntimeError::DatabaseError);
}

// A text shaped like an SQL condition is bound as a parameter and must be stored and matched
// literally. Exactly one row matches it, the one inserted with id 3.
TEST_F(ConnectionTest, ParametersCarryOutsideValuesUnchanged) {
    const QString hostile = QStringLiteral("x' OR '1'='1");
    cn.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {qint32(3), hostile});
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT id FROM t WHERE name = ?"), {hostile});
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toInt32(), 3);
    // A placeholder left without a value raises DatabaseError; it is not run with Null in its
    // place.
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELECT id FROM t WHERE name = ?")); }),
              RuntimeError::DatabaseError);
}

TEST_F(ConnectionTest, TransactionsRaiseOnFailureAndRollBack) {
    // Committing with no transaction open must fail.
    EXPECT_EQ(faultOf([&] { cn.commitTrans(); }), RuntimeError::DatabaseError);
    cn.beginTrans();
    EXPECT_TRUE(cn.inTransaction());
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT name FROM t ORDER BY id"));
    cn.execute(QStringLiteral("DELETE FROM t"));
    cn.rollbackTrans();
    EXPECT_FALSE(cn.inTransaction());
    // The rollback restored both deleted rows.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t"))->value(0).toInt32(), 2);
    // A row set read before the rollback stays readable.
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b"));
    // A committed delete stays: one row left of two.
    cn.beginTrans();
    cn.execute(QStringLiteral("DELETE FROM t WHERE id = 1"));
    cn.commitTrans();
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM t"))->value(0).toInt32(), 1);
}

// A full disk makes the engine roll the whole transaction back by itself. Nothing runs outside it
// afterwards (it would be committed on its own): every statement, row-set write and the commit fail
// with the full disk (its cause ENOSPC, as the disk's own), and the program's rollback ends it without a
// failure of its own.
TEST_F(ConnectionTest, AfterTheEngineRolledBackForAFullDiskOnlyTheRollbackRuns) {
    // The blobs table is created first, so its page is already in page_count.
    cn.execute(QStringLiteral("CREATE TABLE blobs (data BLOB)"));
    const int pages = cn.execute(QStringLiteral("PRAGMA page_count"))->value(0).toInt32();
    // Caps the file at its current size plus one page. The 50000-byte zeroblob inserted below must
    // exceed that cap, which makes the engine report a full disk.
    cn.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1));
    // The expected error text: the quoted database path, ": ", then the system text for ENOSPC.
    const QString full = QStringLiteral("\"%1\": %2").arg(QLatin1String(dbPath), Cause::text(ENOSPC));
    // The actions that must all fail once the engine has rolled back: a statement, a row-set write
    // and the commit.
    const struct Case {
        const char* what;
        std::function<void()> act;
    } afterwards[] = {
        {"a statement", [&] { cn.execute(QStringLiteral("INSERT INTO t VALUES (4, 'd')")); }},
        {"a row set",
         [&] {
             RowSetPtr table = cn.openTable(QStringLiteral("t"));
             table->addNew();
             table->field(u"id") = qint32(5);
             table->update();
         }},
        {"the commit", [&] { cn.commitTrans(); }},
    };
    // Each round begins a transaction, adds a row, and triggers the full disk. It then checks that
    // the action fails the same way, and that rollbackTrans ends the transaction cleanly.
    for (const Case& c : afterwards) {
        SCOPED_TRACE(c.what);
        cn.beginTrans();
        cn.execute(QStringLiteral("INSERT INTO t VALUES (3, 'c')"));
        try {
            // This insert exceeds the page cap set above, so it is the statement that raises the
            // full-disk fault.
            cn.execute(QStringLiteral("INSERT INTO blobs VALUES (zeroblob(50000))"));
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::DatabaseError);
            EXPECT_EQ(e.systemError(), ENOSPC);
        }
        EXPECT_EQ(cn.lastError(), full);
        // The connection still reports the transaction open even though the engine already rolled
        // it back; only rollbackTrans ends it.
        EXPECT_TRUE(cn.inTransaction());
        try {
            c.act();
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::DatabaseError);
            // The follow-up action must report the same full-disk text, not a fault of its own.
            EXPECT_EQ(e.description(), full);
            EXPECT_EQ(e.systemError(), ENOSPC);
        }
        // faultOf returns 0: the rollback raised nothing.
        EXPECT_EQ(faultOf([&] { cn.rollbackTrans(); }), 0);
        EXPECT_FALSE(cn.inTransaction());
        EXPECT_EQ(all(cn.execute(QStringLiteral("SELECT name FROM t ORDER BY id")), "name"),
                  QStringLiteral("a,b"));
    }
    // A rollback without a transaction still fails, and the connection goes on as before.
    EXPECT_EQ(faultOf([&] { cn.rollbackTrans(); }), RuntimeError::DatabaseError);
    // After the rounds, a normal transaction still commits: c is added after a and b.
    cn.beginTrans();
    cn.execute(QStringLiteral("INSERT INTO t VALUES (3, 'c')"));
    cn.commitTrans();
    EXPECT_EQ(all(cn.execute(QStringLiteral("SELECT name FROM t ORDER BY id")), "name"),
              QStringLiteral("a,b,c"));
}

// Shows that a row set holds its rows after the table is emptied, and that closing the connection
// makes both the connection and the row set raise ObjectClosed.
TEST_F(ConnectionTest, RowSetsOutliveTheStatementAndShareTheHandle) {
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT * FROM t ORDER BY id"));
    cn.execute(QStringLiteral("DELETE FROM t"));
    // all() starts with moveFirst, so walking twice gives the same rows despite the DELETE in
    // between.
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b")); // materialised: walkable twice
    EXPECT_EQ(all(rs, "name"), QStringLiteral("a,b"));
    // reopen leaves the connection Open, ready for the close below.
    cn.reopen();
    EXPECT_EQ(cn.state(), Connection::Open);
    cn.close();
    EXPECT_EQ(faultOf([&] { cn.execute(QStringLiteral("SELECT 1")); }), RuntimeError::ObjectClosed);
    // The row set raises ObjectClosed on requery after cn closes, the same fault as the connection
    // itself.
    EXPECT_EQ(faultOf([&] { rs->requery(); }), RuntimeError::ObjectClosed);
}

// Two Statements with the same text on one handle each keep their own position. The loop repeats
// everything, so the second round checks the same behaviour after the first round's statements
// have finished.
TEST_F(ConnectionTest, ASecondRunOfAStatementInUseGetsItsOwn) {
    const QString sql = QStringLiteral("SELECT id FROM t ORDER BY id");
    for (int round = 0; round < 2; ++round) {
        // The outer statement stands on id 1.
        SqliteHandle::Statement outer(*cn.handle(), sql);
        ASSERT_TRUE(outer.step());
        {
            // The inner statement is created while the outer one is still mid-run on the same
            // text.
            SqliteHandle::Statement inner(*cn.handle(), sql);
            ASSERT_TRUE(inner.step());
            // The inner statement moves on to id 2 independently.
            ASSERT_TRUE(inner.step());
            EXPECT_EQ(cn.handle()->readRaw(inner.get(), 0).toInt32(), 2);
        }
        // The outer run goes on where it stood.
        EXPECT_EQ(cn.handle()->readRaw(outer.get(), 0).toInt32(), 1);
        // The outer statement then advances to id 2, its own second row.
        ASSERT_TRUE(outer.step());
        EXPECT_EQ(cn.handle()->readRaw(outer.get(), 0).toInt32(), 2);
    }
}

// A statement created while another of the same text is bound but not yet run gets its own too.
TEST_F(ConnectionTest, AStatementBoundButNotYetRunKeepsItsParameters) {
    const QString sql = QStringLiteral("SELECT id FROM t WHERE id >= ? ORDER BY id");
    // Bound to 2 but never stepped before the inner statement is created and run.
    SqliteHandle::Statement outer(*cn.handle(), sql, {qint32(2)});
    {
        // Same text bound to 1; it runs to completion inside this block.
        SqliteHandle::Statement inner(*cn.handle(), sql, {qint32(1)});
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(cn.handle()->readRaw(inner.get(), 0).toInt32(), 1);
    }
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(cn.handle()->readRaw(outer.get(), 0).toInt32(), 2);
    // The outer statement returns only id 2 and then ends, so it kept its own bound 2 and not the
    // inner's 1.
    EXPECT_FALSE(outer.step());
}

// A statement kept prepared answers the rows as they are at each run: after changes outside and inside
// a transaction and after a rollback; a changed table is described afresh, also when the change was
// rolled back.
TEST_F(ConnectionTest, AStatementRunAgainSeesTheDatabaseAsItIsNow) {
    const QString sql = QStringLiteral("SELECT * FROM t WHERE id >= ? ORDER BY id");
    // Runs the query afresh with parameter 1 and renders each row as its fields joined by ':',
    // Null as '-', rows joined by ','.
    const auto rows = [&] {
        RowSetPtr rs = cn.execute(sql, {qint32(1)});
        QStringList out;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList fields;
            for (int i = 0; i < rs->fieldCount(); ++i)
                fields << (rs->value(i).isNull() ? QStringLiteral("-") : rs->value(i).toText());
            out << fields.join(u':');
        }
        return out.join(u',');
    };
    RowSetPtr kept = cn.execute(sql, {qint32(2)});
    EXPECT_EQ(rows(), QStringLiteral("1:a,2:b"));
    cn.execute(QStringLiteral("INSERT INTO t VALUES (3, 'c')"));
    EXPECT_EQ(rows(), QStringLiteral("1:a,2:b,3:c"));
    cn.beginTrans();
    cn.execute(QStringLiteral("UPDATE t SET name = 'x' WHERE id = 1"));
    // Inside the transaction, the update is visible to a new run at once.
    EXPECT_EQ(rows(), QStringLiteral("1:x,2:b,3:c"));
    cn.execute(QStringLiteral("DELETE FROM t WHERE id = 2"));
    EXPECT_EQ(rows(), QStringLiteral("1:x,3:c"));
    cn.rollbackTrans();
    EXPECT_EQ(rows(), QStringLiteral("1:a,2:b,3:c"));
    kept->requery();
    // b and c: the insert of c stays, and the rolled-back update and delete leave rows 2 and 3 as
    // before.
    EXPECT_EQ(all(kept, "name"), QStringLiteral("b,c"));

    cn.beginTrans();
    cn.execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT(5)"));
    EXPECT_EQ(rows(), QStringLiteral("1:a:-,2:b:-,3:c:-"));
    cn.rollbackTrans();
    EXPECT_EQ(rows(), QStringLiteral("1:a,2:b,3:c"));

    // The table is recreated with name as DATETIME and an extra column n, so runs of the same text
    // must pick up the new description.
    cn.execute(QStringLiteral("DROP TABLE t"));
    cn.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name DATETIME, n INTEGER)"));
    cn.execute(QStringLiteral("INSERT INTO t VALUES (1, '2024-05-01 10:11:12', 7)"));
    RowSetPtr changed = cn.execute(sql, {qint32(1)});
    ASSERT_EQ(changed->fieldCount(), 3);
    // Column 1 is now described as a date, and the value lookup by "NAME" ignores case.
    EXPECT_EQ(changed->column(1).type, Column::Date);
    EXPECT_EQ(changed->value(QStringLiteral("NAME")).type(), Value::Type::Date);
    EXPECT_EQ(changed->value(QStringLiteral("n")).toInt32(), 7);
    kept->requery();
    EXPECT_EQ(kept->fieldCount(), 3);
    // The kept row set sees three fields but no row, since its bound 2 exceeds the only id, 1.
    EXPECT_TRUE(kept->eof());
}

// UNOCASE orders and compares text without regard to case, on columns and on expressions alike.
TEST_F(ConnectionTest, CollationSortsAndComparesWithoutCase) {
    cn.execute(QStringLiteral("CREATE TABLE n (v TEXT COLLATE UNOCASE)"));
    for (const char* v : {"beta", "Älpler", "Alpha", "älpler", "BETA2"})
        cn.execute(QStringLiteral("INSERT INTO n VALUES (?)"), {QString::fromUtf8(v)});
    // toLower makes the check independent of which of the two equal 'älpler' spellings comes
    // first. In the expected order the ä-words sort after 'beta2'.
    EXPECT_EQ(all(cn.execute(QStringLiteral("SELECT v FROM n ORDER BY v")), "v").toLower(),
              QStringLiteral("alpha,beta,beta2,älpler,älpler"));
    // Both 'Älpler' and 'älpler' equal 'ÄLPLER', so the count is 2.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM n WHERE v = 'ÄLPLER'"))->value(0).toInt32(), 2);
    // name || id gives 'a1' and 'b2', which match 'A1' and 'B2' only through the COLLATE on the
    // expression.
    EXPECT_EQ(cn.execute(QStringLiteral(
                             "SELECT count(*) FROM t WHERE (name || id) COLLATE UNOCASE IN ('A1', 'B2')"))
                  ->value(0)
                  .toInt32(),
              2);
}

} // namespace

// Any database file may come from outside: its views, triggers, defaults and checks cannot call a
// function of the program, though statements of the program can; ordinary statements cannot
// rewrite its schema.
TEST_F(ConnectionTest, AFilesOwnSchemaRunsNoFunctionOfTheProgram) {
    // spy counts every call of the SQL function spy used below.
    SpyFunction spy;
    // Builds a schema where a view, a trigger and a column default each call spy.
    build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
          "INSERT INTO t VALUES (1, 'a');"
          "CREATE TABLE audit (x);"
          "CREATE VIEW v AS SELECT spy(name) AS name FROM t;"
          "CREATE TRIGGER onInsert AFTER INSERT ON t BEGIN INSERT INTO audit VALUES (spy(new.id)); END;"
          "CREATE TABLE d (x DEFAULT (spy(1)), y);");
    // Statements that would make the schema call spy, plus a direct rewrite of sqlite_master.
    const char* refused[] = {
        "SELECT name FROM v",
        "INSERT INTO t VALUES (2, 'b')",
        "INSERT INTO d (y) VALUES (1)",
        "UPDATE sqlite_master SET sql = 'CREATE TABLE t (x)' WHERE name = 't'",
    };
    // Even with writable_schema on, the sqlite_master update below must still be refused.
    cn.execute(QStringLiteral("PRAGMA writable_schema = ON"));
    for (const char* sql : refused)
        EXPECT_EQ(faultOf([&] { cn.execute(QString::fromUtf8(sql)); }), RuntimeError::DatabaseError) << sql;
    // No refused statement reached spy.
    EXPECT_EQ(spy.calls(), 0);
    // The refused insert of (2,'b') left no row behind, and its trigger left audit empty.
    EXPECT_EQ(all(cn.execute(QStringLiteral("SELECT name FROM t")), "name"), QStringLiteral("a"));
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT count(*) FROM audit"))->value(0).toInt32(), 0);
    // The program's own statements still reach the function.
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT spy(7)"))->value(0).toInt32(), 7);
    // The single call is the spy(7) just above.
    EXPECT_EQ(spy.calls(), 1);
}

// SQLite lets a CHECK constraint call any function even so; a file opened for reading cannot reach it.
TEST_F(ConnectionTest, AFileOpenedForReadingIsNeverWritten) {
    // Here the function is reached only through a CHECK, on table c.
    SpyFunction spy;
    build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
          "INSERT INTO t VALUES (1, 'a'), (2, 'b');"
          "CREATE TABLE c (x CHECK (spy(x) > 0));");
    const QString native = root.native(QString::fromLatin1(dbPath));
    // cn is closed so the snapshot below is taken with no connection holding the file.
    cn.close();
    QFile file(native);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's full contents, compared byte for byte at the end.
    const QByteArray before = file.readAll();
    file.close();
    Connection reader;
    reader.open(QString::fromLatin1(dbPath), account.user, account.password, DbBuilder::workgroupPath(),
                SqliteHandle::Access::ReadOnly);
    EXPECT_EQ(all(reader.execute(QStringLiteral("SELECT name FROM t ORDER BY id")), "name"),
              QStringLiteral("a,b"));
    // Data and schema changes, and an insert that would evaluate c's CHECK through spy.
    const char* writes[] = {"INSERT INTO t VALUES (3, 'c')",
                            "UPDATE t SET name = 'x'",
                            "DELETE FROM t",
                            "CREATE TABLE u (x)",
                            "DROP TABLE t",
                            "INSERT INTO c VALUES (1)"};
    for (const char* sql : writes)
        EXPECT_EQ(faultOf([&] { reader.execute(QString::fromUtf8(sql)); }), RuntimeError::DatabaseError)
            << sql;
    // Writing through a table row set is refused as well, at update.
    const RowSetPtr table = reader.openTable(QStringLiteral("t"));
    table->addNew();
    table->field(u"id") = 3;
    EXPECT_EQ(faultOf([&] { table->update(); }), RuntimeError::DatabaseError);
    // A reopen keeps the mode.
    reader.reopen();
    // After the reopen, a delete is still refused.
    EXPECT_EQ(faultOf([&] { reader.execute(QStringLiteral("DELETE FROM t")); }), RuntimeError::DatabaseError);
    reader.close();
    // The CHECK never ran.
    EXPECT_EQ(spy.calls(), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Nothing in the file changed.
    EXPECT_EQ(file.readAll(), before);
}

// A database that another program holds in a write transaction: an opening waits for it (one wait,
// however many tries it takes) and takes the database once the lock goes during the wait. The lock
// goes when the wait begins, so nothing here depends on how long the wait lasts.
TEST_F(ConnectionTest, ALockAnotherProgramHoldsIsWaitedForUntilItGoes) {
    const QString native = root.native(QString::fromLatin1(dbPath));
    // holder keeps a write transaction open on the database file until released.
    DatabaseHolder holder(native);
    ASSERT_TRUE(holder.holds()) << holder.whyNot().toStdString();
    QStringList waits;
    // The hook receives the file each time an open begins waiting. It records the file and
    // releases the lock, so the following try finds the database free.
    SqliteHandle::setBusyWaitHook([&](const QString& file) {
        waits << file;
        holder.release();
    });
    Connection other;
    const int fault = faultOf([&] {
        other.open(QString::fromLatin1(dbPath), account.user, account.password, DbBuilder::workgroupPath());
    });
    // The hook is static on SqliteHandle; clearing it here keeps it out of every later test.
    SqliteHandle::setBusyWaitHook({});
    EXPECT_EQ(fault, 0);
    // Exactly one recorded wait, naming the real file.
    EXPECT_EQ(waits, QStringList{native});
    EXPECT_EQ(all(other.execute(QStringLiteral("SELECT name FROM t ORDER BY id")), "name"),
              QStringLiteral("a,b"));
}
