#include "DbFixture.h"

#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "support/FolderWatch.h"
#include "support/OtherUser.h"
#include "support/ProcessState.h"
#include "support/SmallTmpfs.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& native) {
    return QFile::encodeName(native);
}

// The files SQLite keeps beside a database on a drive, as the database layer opens them.
class WritableDriveVfsTest : public DbFixture {
protected:
    void SetUp() override {
        build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
              "INSERT INTO t VALUES (1, 'a'), (2, 'b');");
        cn.close();
    }
    void TearDown() override { DiskWrite::setSyncHook({}); }

    QString database() const { return root.native(QString::fromLatin1(dbPath)); }
};

} // namespace

// A journal that the write makes takes its database's permission bits, whatever the umask takes from a
// new file, and in a run as root its database's owner (nobody's here); once the journal is synced, its
// folder is synced too, so that its new name holds after a crash.
TEST_F(WritableDriveVfsTest, ANewJournalTakesItsDatabasesBitsAndOwnerAndItsFolderIsSynced) {
    const QString native = database();
    const QString folder = QFileInfo(native).canonicalPath();
    const QString journal = QFileInfo(native).canonicalFilePath() + "-journal";
    ASSERT_EQ(::chmod(encoded(native).constData(), 0646), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(encoded(native).constData(), OtherUser::kNobody, OtherUser::kNobody), 0);
    }
    const mode_t umask = ::umask(022);
    AtScopeEnd umaskBack([umask] { ::umask(umask); });
    QStringList synced;
    std::optional<struct stat> journalWhenFolderSynced;
    DiskWrite::setSyncHook([&](const QString& path) {
        synced << path;
        struct stat st {};
        if (path == folder && ::stat(encoded(journal).constData(), &st) == 0)
            journalWhenFolderSynced = st;
        return 0;
    });
    SqliteHandle::open(native)->run(QStringLiteral("INSERT INTO t (name) VALUES ('c')"));
    DiskWrite::setSyncHook({});
    EXPECT_TRUE(synced.contains(folder)) << synced.join(" | ").toStdString();
    ASSERT_TRUE(journalWhenFolderSynced);
    EXPECT_EQ(journalWhenFolderSynced->st_mode & 0777, 0646u);
    if (asRoot) {
        EXPECT_EQ(journalWhenFolderSynced->st_uid, OtherUser::kNobody);
        EXPECT_EQ(journalWhenFolderSynced->st_gid, OtherUser::kNobody);
    }
}

// A pipe or a device at a database's journal is judged before anything opens it: the write is refused
// as no regular file, and the journal's name was never opened for writing (which would release a
// writer waiting on the pipe, or act on the device).
TEST_F(WritableDriveVfsTest, WhatStandsAtAJournalIsJudgedBeforeItIsOpened) {
    const QString native = database();
    const QString journal = native + "-journal";
    const struct Kind {
        const char* what;
        std::function<bool()> make;
    } kinds[] = {
        {"a pipe", [&] { return ::mkfifo(encoded(journal).constData(), 0666) == 0; }},
        {"a device of nothing",
         [&] { return ::mknod(encoded(journal).constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        if (!kind.make())
            GTEST_SKIP() << "cannot make " << kind.what;
        FolderWatch watch(QFileInfo(native).absolutePath());
        ASSERT_TRUE(watch.watching()) << watch.whyNot().toStdString();
        const std::optional<RuntimeError> fault = raised(
            [&] { SqliteHandle::open(native)->run(QStringLiteral("INSERT INTO t (name) VALUES ('c')")); });
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->systemError(), Cause::kNoRegularFile);
        EXPECT_EQ(fault->file(), MachineRoot::toWindows(journal));
        EXPECT_EQ(watch.changes().filter("-journal"), QStringList());
        ASSERT_EQ(::unlink(encoded(journal).constData()), 0);
    }
}

// A journal that the disk cannot take whole (a real full file system, where the test may mount one) is
// told as a full disk, to the engine too: the write fails with that cause, and the database keeps its
// rows.
TEST_F(WritableDriveVfsTest, AJournalThatTheDiskCannotTakeIsAFullDisk) {
    SmallTmpfs disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small tmpfs of its own: " << disk.whyNot().toStdString();
    {
        TestRoot small(disk.path() + "/root");
        DbBuilder::createDatabase(
            QString::fromLatin1(dbPath),
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
            " INSERT INTO t (name) SELECT hex(randomblob(500)) FROM n;");
        const QString native = small.native(QString::fromLatin1(dbPath));
        ASSERT_TRUE(disk.fillUntil(64 * 1024));
        const auto writing = SqliteHandle::open(native);
        const std::optional<RuntimeError> fault =
            raised([&] { writing->run(QStringLiteral("UPDATE t SET name = lower(name)")); });
        disk.empty();
        ASSERT_TRUE(fault);
        // The engine is told a full disk, not a failing one, whatever the system's error number by then.
        EXPECT_EQ(sqlite3_extended_errcode(writing->db()), SQLITE_FULL) << writing->errorText().toStdString();
        EXPECT_EQ(fault->systemError(), ENOSPC) << fault->description().toStdString();
        EXPECT_TRUE(fault->description().contains(Cause::text(ENOSPC))) << fault->description().toStdString();
        const auto db = SqliteHandle::open(native);
        SqliteHandle::Statement count(*db, QStringLiteral("SELECT count(*) FROM t"));
        ASSERT_TRUE(count.step());
    }
    MachineRoot::setRootDir(root.dir());
}
