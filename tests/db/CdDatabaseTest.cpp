#include "DbFixture.h"

#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "support/TreeContents.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kTable = QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
                                      "INSERT INTO t VALUES (1, 'a');");

// Databases and a workgroup file on a CD (a folder that TALVO_CDROM names, outside the machine root),
// made there before the folder became the CD. C: holds links to the CD, to a folder of it and to a
// database of it.
class CdDatabaseTest : public DbFixture {
protected:
    void SetUp() override {
        DbBuilder::createDatabaseFile(cd.path() + "/Daten/k7.mdb", kTable);
        // Its header asks for a WAL file beside it.
        DbBuilder::createDatabaseFile(cd.path() + "/Daten/wal.mdb", kTable + "PRAGMA journal_mode = WAL;");
        Workgroup::create(cd.path() + "/system.mdw", {account});
        qputenv("TALVO_CDROM", QFile::encodeName(cd.path()));
        ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdroot")));
        ASSERT_TRUE(QFile::link(cd.path() + "/Daten", root.native("C:\\cdlink")));
        root.makeDir("C:\\Daten");
        ASSERT_TRUE(QFile::link(cd.path() + "/Daten/k7.mdb", root.native("C:\\Daten\\k7.mdb")));
    }
    void TearDown() override { qunsetenv("TALVO_CDROM"); }

    // The fault that f raises; none when it raises none.
    static std::optional<RuntimeError> raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e;
        }
        return std::nullopt;
    }

    QTemporaryDir cd;
};

} // namespace

// A database on the CD, however its path leads there, opens and reads as ever, but as one on a
// read-only medium: every kind of write raises the database's read-only fault with the system error
// EROFS, and the CD stays byte for byte as it was, with no journal or WAL file beside a database. A
// database on C: stays writable.
TEST_F(CdDatabaseTest, ADatabaseOnTheCdReadsButTakesNoWriteHoweverItIsReached) {
    DbBuilder::createDatabase("C:\\Daten\\eigen.mdb", kTable);
    const struct Case {
        const char* what;
        QString database;
        bool writable;
    } cases[] = {
        {"by the CD's letter", "D:\\Daten\\k7.mdb", false},
        {"by the CD's own path", cd.path() + "/Daten/k7.mdb", false},
        {"through a folder link on C:", "C:\\cdlink\\k7.mdb", false},
        {"through a file link on C:", "C:\\Daten\\k7.mdb", false},
        {"in WAL mode", "D:\\Daten\\wal.mdb", false},
        {"on C:", "C:\\Daten\\eigen.mdb", true},
    };
    const QStringList cdBefore = treeDigests(cd.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection db;
        db.open(c.database, account.user, account.password, DbBuilder::workgroupPath());
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(all(db.execute("SELECT name FROM t"), "name"), "a");
        const std::function<void()> writes[] = {
            [&] { db.execute("INSERT INTO t VALUES (2, 'b')"); },
            [&] { db.execute("UPDATE t SET name = 'x'"); },
            [&] {
                const RowSetPtr table = db.openTable("t");
                table->addNew();
                table->field(u"id") = 3;
                table->update();
            },
            [&] {
                db.beginTrans();
                db.execute("DELETE FROM t");
                db.commitTrans();
            },
        };
        for (const auto& write : writes) {
            const std::optional<RuntimeError> fault = raised(write);
            if (c.writable) {
                EXPECT_FALSE(fault) << fault->description().toStdString();
                continue;
            }
            EXPECT_TRUE(fault);
            if (!fault)
                continue;
            EXPECT_EQ(fault->number(), RuntimeError::DatabaseError);
            EXPECT_EQ(fault->description(), "attempt to write a readonly database");
            EXPECT_EQ(fault->systemError(), EROFS);
            if (db.inTransaction())
                db.rollbackTrans();
        }
        EXPECT_EQ(all(db.execute("SELECT count(*) AS n FROM t"), "n"), c.writable ? "0" : "1");
        db.close();
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
    }
}

// The workgroup file on the CD still lets its accounts in, but it is neither replaced nor given an
// account: both raise with the system error EROFS, and the CD stays as it was.
TEST_F(CdDatabaseTest, AWorkgroupFileOnTheCdChecksAccountsButTakesNone) {
    const QString workgroup = cd.path() + "/system.mdw";
    const QStringList cdBefore = treeDigests(cd.path());
    EXPECT_TRUE(Workgroup::verify(workgroup, account.user, account.password));
    const Account second{QStringLiteral("zweiter"), QStringLiteral("Kennwort-2")};
    for (const QString& path : {workgroup, root.native("C:\\cdroot\\system.mdw")}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<RuntimeError> added = raised([&] { Workgroup::addAccount(path, second); });
        ASSERT_TRUE(added);
        EXPECT_EQ(added->systemError(), EROFS);
        const std::optional<RuntimeError> made = raised([&] { Workgroup::create(path, {second}); });
        ASSERT_TRUE(made);
        EXPECT_EQ(made->systemError(), EROFS);
        EXPECT_EQ(treeDigests(cd.path()), cdBefore);
    }
    EXPECT_FALSE(Workgroup::verify(workgroup, second.user, second.password));
    EXPECT_TRUE(Workgroup::verify(workgroup, account.user, account.password));
}
