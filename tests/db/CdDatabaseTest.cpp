#include "DbFixture.h"

#include "builders/PendingWal.h"
#include "db/ReadOnlyMediumVfs.h"
#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "support/BindMount.h"
#include "support/BrokenDatabases.h"
#include "support/FolderWatch.h"
#include "support/PipeWatchdog.h"
#include "support/ProcessState.h"
#include "support/TreeContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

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
            EXPECT_EQ(
                fault->description(),
                QStringLiteral("\"%1\": %2")
                    .arg(MachineRoot::toWindows(MachineRoot::toNative(c.database)), Cause::text(EROFS)));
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

namespace {

// How a database lies on the CD: its journal mode and what lies beside it.
enum class Mode { Rollback, WalWithoutWal, WalWithEmptyWal, WalPendingWithShm, WalPendingWithoutShm };

// What a reading answers: the names of all rows in order, or "refused" where the database does not
// open.
const QString kRefused = QStringLiteral("refused");

const struct ModeCase {
    Mode mode;
    const char* what;
    const char* name;      // the database's file in the CD's folder "Daten"
    const char* read;      // what the program reads from the CD
    const char* fromADisc; // what SQLite itself reads from a read-only mount, asked read-only
} kModes[] = {
    {Mode::Rollback, "rollback mode", "rollback.mdb", "a", "a"},
    // A disc refuses these for want of a `-shm` it cannot make, yet nothing lies in a `-wal`: the
    // database file is the whole content.
    {Mode::WalWithoutWal, "WAL without a -wal", "walnone.mdb", "a", "refused"},
    {Mode::WalWithEmptyWal, "WAL with an empty -wal", "walempty.mdb", "a", "refused"},
    {Mode::WalPendingWithShm, "WAL with records in its -wal and the -shm beside it", "walshm.mdb", "a,b,c",
     "a,b,c"},
    {Mode::WalPendingWithoutShm, "WAL with records in its -wal and no -shm", "walnoshm.mdb", "refused",
     "refused"},
};

// The CD's databases in every mode, each also reached through a link to its file on C:.
class CdDatabaseModesTest : public CdDatabaseTest {
protected:
    void SetUp() override {
        CdDatabaseTest::SetUp();
        // Made before the folder becomes the CD again.
        qunsetenv("TALVO_CDROM");
        const QString source = root.native("C:\\Quelle\\q.mdb");
        root.makeDir("C:\\Links");
        for (const ModeCase& c : kModes) {
            const QString path = onCd(c);
            switch (c.mode) {
            case Mode::Rollback:
                DbBuilder::createDatabaseFile(path, kTable);
                break;
            case Mode::WalWithoutWal:
            case Mode::WalWithEmptyWal:
                DbBuilder::createDatabaseFile(path, kTable + "PRAGMA journal_mode = WAL;");
                ASSERT_FALSE(QFile::exists(path + "-wal"));
                if (c.mode == Mode::WalWithEmptyWal) {
                    QFile wal(path + "-wal");
                    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
                }
                break;
            case Mode::WalPendingWithShm:
            case Mode::WalPendingWithoutShm:
                DbBuilder::createDatabaseFile(source, kTable);
                copyWithPendingWal(source, path,
                                   "INSERT INTO t VALUES (2, 'b'); INSERT INTO t VALUES (3, 'c');",
                                   c.mode == Mode::WalPendingWithShm);
                break;
            }
            ASSERT_TRUE(QFile::link(path, root.native(QStringLiteral("C:\\Links\\") + c.name)));
        }
        qputenv("TALVO_CDROM", QFile::encodeName(cd.path()));
    }

    QString onCd(const ModeCase& c) const { return cd.path() + "/Daten/" + c.name; }

    // The rows' names read through a connection, or "refused" where it does not open.
    QString readThrough(const QString& database, SqliteHandle::Access access, Connection& db) {
        try {
            db.open(database, account.user, account.password, DbBuilder::workgroupPath(), access);
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::DatabaseError);
            EXPECT_TRUE(e.description().contains("cannot be read whole")) << e.description().toStdString();
            EXPECT_EQ(e.systemError(), Cause::kWalWithoutShm);
            return kRefused;
        }
        return all(db.execute("SELECT name FROM t ORDER BY id"), "name");
    }

    // What SQLite reads from `path` through its own default VFS, with `uriQuery` ("mode=ro",
    // "immutable=1"): the rows' names, or "refused" where it fails to open or read.
    static QString sqliteReads(const QString& path, const char* uriQuery) {
        const QByteArray uri = "file:" + QFile::encodeName(path).toPercentEncoding("/") + "?" + uriQuery;
        sqlite3* db = nullptr;
        QStringList names;
        bool read = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
                    SQLITE_OK;
        sqlite3_stmt* stmt = nullptr;
        read =
            read && sqlite3_prepare_v2(db, "SELECT name FROM t ORDER BY id", -1, &stmt, nullptr) == SQLITE_OK;
        int rc = SQLITE_ROW;
        while (read && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        read = read && rc == SQLITE_DONE;
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        return read ? names.join(u',') : kRefused;
    }
};

} // namespace

// Every database on the CD, in every mode, reached by the CD's letter, through a folder link or a
// file link on C:, opened for reading or for writing: it reads whole, the records still in its
// `-wal` included, or, where a `-wal` with records has no `-shm` beside it, it does not open and
// says why; never the database file's older content alone. A write fails as one onto a read-only
// drive, and nothing on the CD is made, opened for writing, given another owner or mode, cut or
// removed: it stays byte for byte as it was.
TEST_F(CdDatabaseModesTest, EachModeReadsWholeOrRefusesAndTheCdStaysAsItWas) {
    const QStringList cdBefore = treeDigests(cd.path());
    FolderWatch watch(cd.path());
    ASSERT_TRUE(watch.watching()) << watch.whyNot().toStdString();
    const struct Way {
        const char* what;
        QString folder;
    } ways[] = {
        {"by the CD's letter", "D:\\Daten\\"},
        {"through a folder link on C:", "C:\\cdlink\\"},
        {"through a file link on C:", "C:\\Links\\"},
    };
    for (const ModeCase& c : kModes) {
        for (const Way& way : ways) {
            for (const SqliteHandle::Access access :
                 {SqliteHandle::Access::ReadOnly, SqliteHandle::Access::ReadWrite}) {
                SCOPED_TRACE(std::string(c.what) + ", " + way.what +
                             (access == SqliteHandle::Access::ReadOnly ? ", read only" : ", for writing"));
                Connection db;
                EXPECT_EQ(readThrough(way.folder + c.name, access, db), QString(c.read));
                if (db.isOpen()) {
                    const std::optional<RuntimeError> fault =
                        raised([&] { db.execute("INSERT INTO t VALUES (9, 'z')"); });
                    EXPECT_TRUE(fault);
                    if (fault) {
                        EXPECT_EQ(fault->number(), RuntimeError::DatabaseError);
                        EXPECT_EQ(fault->description(),
                                  QStringLiteral("\"%1\": %2")
                                      .arg(MachineRoot::toWindows(MachineRoot::toNative(way.folder + c.name)),
                                           Cause::text(EROFS)));
                        EXPECT_EQ(fault->systemError(), EROFS);
                    }
                    EXPECT_EQ(all(db.execute("SELECT name FROM t ORDER BY id"), "name"), c.read);
                    db.close();
                }
                EXPECT_EQ(watch.changes().join("; "), "");
                EXPECT_EQ(treeDigests(cd.path()), cdBefore);
            }
        }
    }
}

// The fixtures are what a disc holds: SQLite itself, reading each database from a read-only mount
// of the CD's folder, finds what the program reads, except that a disc refuses a WAL database without
// a `-wal` for want of a `-shm`; read as unchangeable, such a database is its file alone, as the
// program reads it. The records of the pending `-wal`s lie in the `-wal` only.
TEST_F(CdDatabaseModesTest, SqliteFromAReadOnlyMountReadsTheSame) {
    QTemporaryDir mountPoint;
    BindMount mount(cd.path(), mountPoint.path());
    if (!mount.mounted())
        GTEST_SKIP() << mount.whyNot().toStdString();
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(mountPoint.path()).constData(), nullptr,
                      MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0)
        << std::strerror(errno);
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.what);
        const QString onDisc = mountPoint.path() + "/Daten/" + c.name;
        EXPECT_EQ(sqliteReads(onDisc, "mode=ro"), QString(c.fromADisc));
        EXPECT_EQ(sqliteReads(onDisc, "immutable=1"), "a");
    }
}

// Every database that does not open says why: the fault names the file, and its system error is the
// cause, whether the database is opened for reading or for writing. On the CD, what SQLite would take
// for something it cannot read (a `-wal` that needs its `-shm`, a journal that only a writer can undo,
// a damaged `-wal`) is told apart from a file that is no database, and a pipe where a file of the
// database should be is refused without waiting for a writer. A watchdog releases an opening that
// waits on a pipe, so that the test ends either way. Through a connection, the file named is the one to
// mend: the journal or `-wal` where that stops the database.
TEST_F(CdDatabaseTest, ADatabaseThatDoesNotOpenNamesItsCause) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    cdDrives.unset();
    const QString source = root.native("C:\\Quelle\\q.mdb");
    DbBuilder::createDatabaseFile(source, kTable);
    struct Case {
        std::string what;
        QString path;
        int cause;
        bool readOnlyOnly = false; // opened for writing, it is something else
    };
    std::vector<Case> cases;
    for (const BrokenCase& c : brokenCases()) {
        const QString path = cd.path() + QStringLiteral("/Daten/kaputt%1.mdb").arg(cases.size());
        ASSERT_TRUE(layBroken(c.layout, source, path)) << c.what;
        cases.push_back({std::string("on the CD: ") + c.what, path, c.cause});
    }
    ASSERT_TRUE(QDir().mkpath(cd.path() + "/Daten/ordner.mdb"));
    cases.push_back({"on the CD: a folder", cd.path() + "/Daten/ordner.mdb", EISDIR});
    cases.push_back({"on C: missing", root.native("C:\\Daten\\fehlt.mdb"), Cause::kMissing});
    const QString empty = root.native("C:\\Daten\\leer.mdb");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    cases.push_back({"on C: an empty file, read only", empty, Cause::kNotADatabase, true});
    const QString journal = root.native("C:\\Daten\\journal.mdb");
    ASSERT_TRUE(layBroken(BrokenLayout::UnfinishedJournal, source, journal));
    cases.push_back(
        {"on C: the journal of an unfinished write, read only", journal, Cause::kUnfinishedJournal, true});
    const QString damaged = root.native("C:\\Daten\\schaden.mdb");
    ASSERT_TRUE(layBroken(BrokenLayout::NotADatabase, source, damaged));
    cases.push_back({"on C: no database", damaged, Cause::kNotADatabase});
    cdDrives.set(QFile::encodeName(cd.path()));

    for (const Case& c : cases) {
        for (const SqliteHandle::Access access :
             {SqliteHandle::Access::ReadOnly, SqliteHandle::Access::ReadWrite}) {
            if (c.readOnlyOnly && access == SqliteHandle::Access::ReadWrite)
                continue;
            SCOPED_TRACE(c.what +
                         (access == SqliteHandle::Access::ReadOnly ? ", read only" : ", for writing"));
            std::vector<std::unique_ptr<PipeWatchdog>> watchdogs;
            // The file to mend: the database, or the file beside it that stops it.
            QString failed = c.cause == Cause::kUnfinishedJournal ? c.path + "-journal" : c.path;
            for (const QString& file : {c.path, c.path + "-wal"}) {
                struct stat st {};
                if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                    watchdogs.push_back(std::make_unique<PipeWatchdog>(file));
                    failed = file;
                }
            }
            const std::optional<RuntimeError> fault = raised([&] { SqliteHandle::open(c.path, access); });
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->number(), RuntimeError::DatabaseError);
            EXPECT_EQ(fault->systemError(), c.cause) << fault->description().toStdString();
            EXPECT_TRUE(fault->description().contains(c.path)) << fault->description().toStdString();
            // Through a connection, the cause comes with the file it concerns.
            Connection db;
            const std::optional<RuntimeError> opening = raised(
                [&] { db.open(c.path, account.user, account.password, DbBuilder::workgroupPath(), access); });
            ASSERT_TRUE(opening);
            EXPECT_EQ(opening->systemError(), c.cause);
            EXPECT_EQ(db.failedFile(), failed);
            for (const auto& watchdog : watchdogs)
                EXPECT_FALSE(watchdog->stop()) << "an opening waited on a pipe";
        }
    }
}

// SQLite tries to read a damaged `-wal` again and again, waiting longer between its tries each time,
// as if a writer were at work on it. On the CD nothing writes, so the VFS makes none of those waits:
// the database fails at once with the damaged `-wal` as its cause. The waits are watched, not timed.
TEST_F(CdDatabaseTest, ADamagedWalOnTheCdFailsWithoutWaitingBetweenTries) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    cdDrives.unset();
    const QString source = root.native("C:\\Quelle\\q.mdb");
    DbBuilder::createDatabaseFile(source, kTable);
    const QString path = cd.path() + "/Daten/schaden.mdb";
    ASSERT_TRUE(layBroken(BrokenLayout::DamagedWal, source, path));
    ASSERT_TRUE(QFile::exists(path + "-shm"));
    cdDrives.set(QFile::encodeName(cd.path()));
    int asked = 0;
    qint64 made = 0;
    ReadOnlyMediumVfs::setSleepHook([&](int askedMicroseconds, int madeMicroseconds) {
        asked += askedMicroseconds > 0;
        made += madeMicroseconds;
    });
    const std::optional<RuntimeError> fault =
        raised([&] { SqliteHandle::open(path, SqliteHandle::Access::ReadOnly); });
    ReadOnlyMediumVfs::setSleepHook({});
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->systemError(), Cause::kDamagedWal) << fault->description().toStdString();
    EXPECT_GT(asked, 0) << "SQLite asked for no wait: the -wal was not read as damaged";
    EXPECT_EQ(made, 0);
}

// A database on the CD that is found a file and then, before SQLite opens it, is a pipe: the opening
// is refused as a pipe's, without waiting for a writer. A watchdog releases an opening that waits.
TEST_F(CdDatabaseTest, ADatabaseOnTheCdSwappedForAPipeAfterItsCheckIsRefused) {
    const QString path = cd.path() + "/Daten/k7.mdb";
    std::unique_ptr<PipeWatchdog> watchdog;
    SqliteHandle::setOpeningHook([&](const QString& native) {
        if (native != path || watchdog)
            return;
        EXPECT_TRUE(QFile::remove(native));
        EXPECT_EQ(::mkfifo(QFile::encodeName(native).constData(), 0600), 0);
        watchdog = std::make_unique<PipeWatchdog>(native);
    });
    const std::optional<RuntimeError> fault =
        raised([&] { SqliteHandle::open(path, SqliteHandle::Access::ReadOnly); });
    SqliteHandle::setOpeningHook({});
    ASSERT_TRUE(watchdog);
    EXPECT_FALSE(watchdog->stop()) << "the opening waited on the pipe";
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->systemError(), Cause::kNoRegularFile) << fault->description().toStdString();
    EXPECT_TRUE(fault->description().contains(path)) << fault->description().toStdString();
}
