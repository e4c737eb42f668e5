#include "platform/FileLock.h"
#include "platform/Cause.h"
#include "platform/YieldHook.h"
#include "support/LockHolder.h"
#include "support/ProcessState.h"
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
        YieldHook::set([this] { ++turns; });
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    int turns = 0;
    const LockSeams lockSeams{std::chrono::milliseconds(300)};
    const AtScopeEnd noYieldHook{[] { YieldHook::set({}); }};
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
        {"a file locked itself, bounded", "registry.reg", FileLock::Entry::ExistingFile,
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
        // The holder is named wherever the system's record of locks names it.
        const QString named =
            "lock \"" + path(c.name) + "\": " + Cause::text(Cause::kHeldByAnother) +
            (holder.listedBySystem() ? QStringLiteral(" (process %1)").arg(holder.pid()) : "");
        EXPECT_EQ(lock.failure(), named);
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
// could only be let go once the wait had ended, and no turn of the event loop runs for it. A single try
// says so too: no other program holds it.
TEST_F(FileLockTest, ALockThisThreadHoldsIsNotWaitedFor) {
    for (const FileLock::Wait wait : {FileLock::Wait::Bounded, FileLock::Wait::None}) {
        SCOPED_TRACE(wait == FileLock::Wait::Bounded ? "bounded" : "one try");
        turns = 0;
        FileLock held(path("registry.reg.lock"));
        ASSERT_TRUE(held.take(FileLock::Entry::LockFile));
        FileLock again(path("registry.reg.lock"));
        EXPECT_FALSE(again.take(FileLock::Entry::LockFile, wait));
        EXPECT_EQ(again.error(), EDEADLK);
        EXPECT_EQ(again.failure(), "lock \"" + path("registry.reg.lock") + "\": Resource deadlock avoided");
        EXPECT_EQ(turns, 0);
        // Let go, it is taken again.
        held.release();
        EXPECT_TRUE(again.take(FileLock::Entry::LockFile, wait));
    }
}

// A name that leads to another file once its file is locked is followed, within the bound the take
// began with: the file it leads to then is locked. Where it leads elsewhere at every try, the take
// ends once that bound has passed, as for a lock another program holds, and holds nothing. The tries
// are counted through the lock's test hook, which replaces the file just before each try; the
// watchdog stops replacing after many more tries than a bound of none allows.
TEST_F(FileLockTest, ANameThatLeadsElsewhereIsFollowedWithinTheOneBound) {
    const QString lockFile = path("registry.reg.lock");
    const struct Case {
        const char* what;
        std::chrono::milliseconds bound;
        int replacements; // how many tries find the name replaced
        bool taken;
        int tries;
    } cases[] = {
        {"replaced once, time left", std::chrono::minutes(10), 1, true, 2},
        {"replaced at every try, no time left", std::chrono::milliseconds(0), 1000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileLock::setBound(c.bound);
        writeFile(lockFile, "alt");
        int tries = 0;
        FileLock::setLockHook([&](int) {
            if (tries++ < c.replacements) {
                writeFile(lockFile + ".neu", "neu");
                EXPECT_TRUE(::rename(QFile::encodeName(lockFile + ".neu").constData(),
                                     QFile::encodeName(lockFile).constData()) == 0);
            }
            return 0;
        });
        FileLock lock(lockFile);
        EXPECT_EQ(lock.take(FileLock::Entry::LockFile), c.taken) << lock.failure().toStdString();
        FileLock::setLockHook({});
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(lock.isHeld(), c.taken);
        if (!c.taken) {
            EXPECT_EQ(lock.error(), Cause::kHeldByAnother);
            EXPECT_EQ(lock.failure(), "lock \"" + lockFile + "\": " + Cause::text(Cause::kHeldByAnother));
        }
        // The file the name leads to now is free again, or held by this take.
        FileLock other(lockFile);
        EXPECT_EQ(other.take(FileLock::Entry::LockFile, FileLock::Wait::None), !c.taken);
        EXPECT_EQ(readFile(lockFile), "neu");
    }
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
