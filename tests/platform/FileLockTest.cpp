#include "platform/FileLock.h"
#include "platform/Cause.h"
#include "platform/YieldHook.h"
#include "support/LockHolder.h"
#include "support/TreeContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Whether `path` is a regular file with no other name.
bool ownFile(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// A short bound for the tests of what happens once it has passed; each test's own, and the program's
// again afterwards. Counts the event loop's turns that the waits let run.
class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileLock::setBound(std::chrono::milliseconds(300));
        YieldHook::set([this] { ++turns; });
    }
    void TearDown() override {
        YieldHook::set({});
        FileLock::setBound(kProgramsBound);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    const std::chrono::milliseconds kProgramsBound = FileLock::bound();
    QTemporaryDir dir;
    int turns = 0;
};

} // namespace

// A lock another process holds for as long as it runs: a bounded take lets the event loop run between
// its tries and fails once the bound has passed, naming the file and its holder; a single try fails at
// once and runs nothing. Once the holder has ended, the lock is taken.
TEST_F(FileLockTest, ALockAnotherProcessHoldsFailsOnceTheBoundHasPassed) {
    writeFile(path("registry.reg"), "inhalt");
    const struct Case {
        const char* what;
        const char* name;
        FileLock::Entry entry;
        FileLock::Wait wait;
    } cases[] = {
        {"a lock file, bounded", "registry.reg.lock", FileLock::Entry::LockFile, FileLock::Wait::Bounded},
        {"a lock file, one try", "registry.reg.lock", FileLock::Entry::LockFile, FileLock::Wait::None},
        {"a file locked itself, bounded", "registry.reg", FileLock::Entry::OwnFileOnly,
         FileLock::Wait::Bounded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path(c.name), "inhalt");
        turns = 0;
        LockHolder holder(path(c.name));
        ASSERT_TRUE(holder.holds());
        FileLock lock(path(c.name));
        EXPECT_FALSE(lock.take(c.entry, c.wait));
        EXPECT_FALSE(lock.isHeld());
        EXPECT_EQ(lock.error(), Cause::kHeldByAnother);
        const QString named = "lock \"" + path(c.name) + "\": " + Cause::text(Cause::kHeldByAnother);
        // The holder is named where the system's record of locks names it for this file.
        EXPECT_TRUE(lock.failure() == named ||
                    lock.failure() == named + QStringLiteral(" (process %1)").arg(holder.pid()))
            << lock.failure().toStdString();
        EXPECT_EQ(turns > 0, c.wait == FileLock::Wait::Bounded);
        EXPECT_TRUE(holder.stillHolds());
        holder.release();
        EXPECT_TRUE(lock.take(c.entry, c.wait)) << lock.failure().toStdString();
        EXPECT_TRUE(lock.isHeld());
        EXPECT_EQ(lock.failure(), "");
        EXPECT_EQ(readFile(path(c.name)), "inhalt");
    }
}

// A wait may run window code that takes a lock this thread holds already: it fails at once, as it
// could only be let go once the wait had ended, and no turn of the event loop runs for it.
TEST_F(FileLockTest, ALockThisThreadHoldsIsNotWaitedFor) {
    FileLock held(path("registry.reg.lock"));
    ASSERT_TRUE(held.take(FileLock::Entry::LockFile));
    FileLock again(path("registry.reg.lock"));
    EXPECT_FALSE(again.take(FileLock::Entry::LockFile));
    EXPECT_EQ(again.error(), EDEADLK);
    EXPECT_EQ(again.failure(), "lock \"" + path("registry.reg.lock") + "\": Resource deadlock avoided");
    EXPECT_EQ(turns, 0);
    // Let go, it is taken again.
    held.release();
    EXPECT_TRUE(again.take(FileLock::Entry::LockFile));
}

// A lock file of another kind is replaced by a new empty file of the folder, which is locked; what a
// link led to keeps its bytes, and nothing is made where a link leads nowhere. A folder that holds
// anything stays, and the failure names the file with both causes.
TEST_F(FileLockTest, ALockFileOfAnotherKindIsReplacedByAFileOfItsOwn) {
    const QString lockFile = path("registry.reg.lock");
    const QString elsewhere = path("elsewhere");
    const QString nowhere = path("nowhere");
    const struct Case {
        const char* what;
        std::function<void()> make;
        QString failure; // empty: replaced and locked
    } cases[] = {
        {"an empty folder", [&] { ASSERT_TRUE(QDir().mkdir(lockFile)); }, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockFile).constData(), 0644), 0); }, ""},
        {"a link to a file", [&] { ASSERT_TRUE(QFile::link(elsewhere, lockFile)); }, ""},
        {"a link that leads nowhere", [&] { ASSERT_TRUE(QFile::link(nowhere, lockFile)); }, ""},
        {"a folder that holds a file",
         [&] {
             ASSERT_TRUE(QDir().mkdir(lockFile));
             writeFile(lockFile + "/datei", "bleibt");
         },
         "lock \"" + lockFile +
             "\": Is a directory; no file of the folder's own can take its place: Directory not empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(elsewhere, "fremd");
        c.make();
        FileLock lock(lockFile);
        EXPECT_EQ(lock.take(FileLock::Entry::LockFile), c.failure.isEmpty());
        EXPECT_EQ(lock.failure(), c.failure);
        EXPECT_EQ(readFile(elsewhere), "fremd");
        EXPECT_FALSE(QFile::exists(nowhere));
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(ownFile(lockFile));
            EXPECT_TRUE(lock.isHeld());
        } else {
            EXPECT_EQ(lock.error(), EISDIR);
            EXPECT_EQ(readFile(lockFile + "/datei"), "bleibt");
        }
        // No temporary file of the replacement stays.
        EXPECT_EQ(QDir(dir.path()).entryList({".registry.reg.lock.*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
        lock.release();
        QDir(lockFile).removeRecursively();
        QFile::remove(lockFile);
    }
}
