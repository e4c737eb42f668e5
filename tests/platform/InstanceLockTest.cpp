#include "platform/InstanceLock.h"
#include "support/FullDisk.h"
#include "support/ProcessState.h"
#include "support/TreeContents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class InstanceLockTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("TalvoUpdate.lock"); }
    QTemporaryDir dir;
};

TEST_F(InstanceLockTest, OnlyAHolderThatStillHoldsItKeepsAnotherOut) {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    {
        InstanceLock first(path());
        ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
        EXPECT_TRUE(first.isHeld());
        EXPECT_EQ(readFile(path()), pid);
        InstanceLock second(path());
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
        EXPECT_FALSE(second.isHeld());
        first.release();
        // The file stays, without a number, so that taking it again needs no space.
        EXPECT_EQ(readFile(path()), "");
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::Taken);
    }
    // A file that an ended instance left, with its number or in an older program's form, holds nothing.
    for (const QByteArray& left : {QByteArray("999999\n"), QByteArray("4242\nTalvoUpdate\nhost\n")}) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(left);
        f.close();
        InstanceLock lock(path());
        EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken) << left.constData();
        EXPECT_EQ(readFile(path()), pid);
        EXPECT_TRUE(lock.failure().isEmpty());
    }
}

TEST_F(InstanceLockTest, AFullDiskCostsTheNumberNotTheLock) {
    QFile::remove(path());
    FullDisk disk(0);
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
    EXPECT_EQ(lock.failure(), "write \"" + path() + "\": No space left on device");
    EXPECT_EQ(readFile(path()), "");
    InstanceLock other(path());
    EXPECT_EQ(other.tryTake(), InstanceLock::Result::HeldByAnother);
}

// The lock is the folder's: a lock file that is no file, or no longer the one the holder locked,
// costs at most the process number, never the rule.
TEST_F(InstanceLockTest, WhateverBecomesOfTheLockFileASecondTakerIsKeptOut) {
    const QString elsewhere = dir.filePath("elsewhere");
    const struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"deleted", [&] { QFile::remove(path()); }},
        {"replaced by a new file",
         [&] {
             QFile::remove(path());
             QFile f(path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"replaced by a link to a file",
         [&] {
             QFile::remove(path());
             QFile f(elsewhere);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             ASSERT_TRUE(QFile::link(elsewhere, path()));
         }},
        {"replaced by a link that leads nowhere",
         [&] {
             QFile::remove(path());
             ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), path()));
         }},
        {"replaced by a folder",
         [&] {
             QFile::remove(path());
             ASSERT_TRUE(QDir().mkdir(path()));
         }},
        {"made read-only", [&] { ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceLock first(path());
        ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
        c.change();
        InstanceLock second(path());
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
        EXPECT_FALSE(second.isHeld());
        first.release();
        // Once the first has ended the second runs, with or without its number.
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::Taken);
        second.release();
        QDir(path()).removeRecursively();
        QFile::remove(path());
        QFile::remove(elsewhere);
    }
}

// An earlier version locked only the file: while one runs, a start is kept out, and the start that
// was kept out holds nothing afterwards.
TEST_F(InstanceLockTest, AnEarlierVersionHoldingTheFileKeepsAStartOut) {
    const int earlier = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(earlier, "4242\n", 5), 5);
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(readFile(path()), "4242\n");
    // The folder is free again: nothing of the kept-out start holds it.
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    ::close(folder);
    ::close(earlier);
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
}

TEST_F(InstanceLockTest, ALockFileThatCannotBeWrittenCostsTheNumberNotTheLock) {
    ASSERT_TRUE(QDir().mkpath(path()));
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(lock.failure(), "open \"" + path() + "\": Is a directory");
    InstanceLock other(path());
    EXPECT_EQ(other.tryTake(), InstanceLock::Result::HeldByAnother);
}

TEST_F(InstanceLockTest, ALockThatCannotBeTestedSaysWhy) {
    const QString folder = dir.filePath("gone");
    InstanceLock lock(folder + "/TalvoUpdate.lock");
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Failed);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.failure(), "open \"" + folder + "\": No such file or directory");
}

// A user who may not write the root's lock file (it belongs to another user) is kept out all the
// same, and runs with the lock once no one holds it. A child process takes the user's place.
TEST_F(InstanceLockTest, AUserWhoCannotWriteTheLockFileIsKeptOutAsWell) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    // What the child's tryTake answered, and whether it gave a cause.
    const auto takeAsNobody = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
            InstanceLock lock(path());
            const InstanceLock::Result result = lock.tryTake();
            const bool saysWhy = lock.failure() == "open \"" + path() + "\": Permission denied";
            ::_exit(static_cast<int>(result) * 10 + (saysWhy ? 1 : 0));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    InstanceLock first(path());
    ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
    EXPECT_EQ(takeAsNobody(), static_cast<int>(InstanceLock::Result::HeldByAnother) * 10);
    first.release();
    EXPECT_EQ(takeAsNobody(), static_cast<int>(InstanceLock::Result::Taken) * 10 + 1);
    EXPECT_EQ(readFile(path()), "");
}

// The lock file is the folder's own entry: a link there is never opened, so the number goes into no
// file it leads to and none is made where it leads; a folder on a CD takes no lock file. Either way
// the folder's lock keeps a second taker out, and the failure names the cause.
TEST_F(InstanceLockTest, TheLockFileIsNeverOpenedThroughALinkNorMadeOnACd) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QString elsewhere = dir.filePath("elsewhere");
    const QString nowhere = dir.filePath("nowhere");
    const struct Case {
        const char* what;
        std::function<void()> make;
        QString cause;
    } cases[] = {
        {"a link to a file",
         [&] {
             QFile f(elsewhere);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("fremd\n");
             f.close();
             ASSERT_TRUE(QFile::link(elsewhere, path()));
         },
         "Too many levels of symbolic links"},
        {"a link that leads nowhere", [&] { ASSERT_TRUE(QFile::link(nowhere, path())); },
         "Too many levels of symbolic links"},
        {"a folder on a CD", [&] { cdDrives.set(QFile::encodeName(dir.path())); }, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QStringList before = treeContents(dir.path());
        {
            InstanceLock lock(path());
            EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
            EXPECT_EQ(lock.failure(), "open \"" + path() + "\": " + c.cause);
            InstanceLock other(path());
            EXPECT_EQ(other.tryTake(), InstanceLock::Result::HeldByAnother);
        }
        EXPECT_EQ(treeContents(dir.path()), before);
        cdDrives.unset();
        QFile::remove(path());
        QFile::remove(elsewhere);
    }
}

// Whether `path` is a regular file with no other name.
bool ownFile(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// What `path` holds where it is a regular file with no other name; read only then, as a FIFO's
// opening would wait.
QByteArray ownFileText(const QString& path) {
    return ownFile(path) ? readFile(path) : QByteArray("<no file of its own>");
}

// A lock file that is no regular file of its own is never written into: it gets a new file of the
// folder for the number, and what another name reaches keeps its bytes, while the holder runs and
// after it has ended. Where the new file takes no number (a full disk), the lock is held without it.
TEST_F(InstanceLockTest, ALockFileWithASecondNameOrOfAnotherKindIsReplacedNotWritten) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    const QString registry = dir.filePath("registry.reg");
    const QString cdFile = dir.filePath("cd/daten.txt");
    const QByteArray registryBytes =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n";
    const struct Case {
        const char* what;
        std::function<void()> make;
        bool fullDisk;
        QByteArray number; // what the lock file holds while the lock is held
        QString failure;
    } cases[] = {
        {"a second name of the registry file",
         [&] {
             ASSERT_TRUE(
                 ::link(QFile::encodeName(registry).constData(), QFile::encodeName(path()).constData()) == 0);
         },
         false, pid, ""},
        {"a second name of a file on a CD",
         [&] {
             cdDrives.set(QFile::encodeName(dir.filePath("cd")));
             ASSERT_TRUE(
                 ::link(QFile::encodeName(cdFile).constData(), QFile::encodeName(path()).constData()) == 0);
         },
         false, pid, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0); }, false, pid,
         ""},
        {"a second name of the registry file on a full disk",
         [&] {
             ASSERT_TRUE(
                 ::link(QFile::encodeName(registry).constData(), QFile::encodeName(path()).constData()) == 0);
         },
         true, "", "write \"" + path() + "\": No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(dir.filePath("cd")));
        for (const QString& file : {registry, cdFile}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(registryBytes);
        }
        c.make();
        const QStringList cdBefore = treeContents(dir.filePath("cd"));
        {
            std::optional<FullDisk> disk;
            if (c.fullDisk)
                disk.emplace(0);
            InstanceLock lock(path());
            EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
            EXPECT_EQ(lock.failure(), c.failure);
            EXPECT_EQ(ownFileText(path()), c.number);
            EXPECT_EQ(readFile(registry), registryBytes);
            EXPECT_EQ(treeContents(dir.filePath("cd")), cdBefore);
            InstanceLock other(path());
            EXPECT_EQ(other.tryTake(), InstanceLock::Result::HeldByAnother);
        }
        EXPECT_EQ(ownFileText(path()), "");
        EXPECT_EQ(readFile(registry), registryBytes);
        EXPECT_EQ(treeContents(dir.filePath("cd")), cdBefore);
        cdDrives.unset();
        QFile::remove(path());
    }
}

// A lock file that gets a second name while the instance runs (a user keeps a copy of it as a hard
// link) is not emptied when the lock goes: the other name keeps the number it holds.
TEST_F(InstanceLockTest, ReleaseLeavesALockFileThatGotASecondNameAlone) {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    const QString kept = dir.filePath("kept.lock");
    InstanceLock lock(path());
    ASSERT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
    ASSERT_EQ(readFile(path()), pid);
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(kept).constData()), 0);
    lock.release();
    EXPECT_EQ(readFile(kept), pid);
    EXPECT_EQ(readFile(path()), pid);
    // Let go all the same: the next start takes it, with a file of its own.
    InstanceLock next(path());
    EXPECT_EQ(next.tryTake(), InstanceLock::Result::Taken);
    EXPECT_EQ(readFile(kept), pid);
}

// An earlier version that locked a lock file with a second name keeps a start out, and that name
// is left as it is.
TEST_F(InstanceLockTest, AnEarlierVersionHoldingALockFileWithASecondNameKeepsAStartOut) {
    const QString other = dir.filePath("registry.reg");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("4242\n");
    f.close();
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(path()).constData()), 0);
    const int earlier = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(ownFile(path()));
    EXPECT_EQ(readFile(other), "4242\n");
    ::close(earlier);
}

// A program that the holder starts inherits no descriptor of the lock: once the holder has ended
// (here without letting the lock go, as a crash ends it), the program still running holds nothing,
// and the next start takes the lock.
TEST_F(InstanceLockTest, AProgramTheHolderStartedHoldsNothingOnceTheHolderHasEnded) {
    // The started program reads this pipe until the test closes it; the other pipe ends for the test
    // once the program has been started (the holder's end is closed on exec and at its end).
    int keepRunning[2];
    int started[2];
    ASSERT_EQ(::pipe2(keepRunning, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock lock(path());
        if (lock.tryTake() != InstanceLock::Result::Taken)
            ::_exit(1);
        const pid_t program = ::fork();
        if (program == 0) {
            ::dup2(keepRunning[0], STDIN_FILENO);
            ::execlp("cat", "cat", static_cast<char*>(nullptr));
            (void)!::write(started[1], "!", 1); // not started: the test must not pass for that
            ::_exit(127);
        }
        ::_exit(program > 0 ? 0 : 2);
    }
    ::close(keepRunning[0]);
    ::close(started[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char byte;
    ASSERT_EQ(::read(started[0], &byte, 1), 0); // the program runs now
    ::close(started[0]);

    InstanceLock next(path());
    EXPECT_EQ(next.tryTake(), InstanceLock::Result::Taken) << next.failure().toStdString();
    EXPECT_TRUE(next.failure().isEmpty()) << next.failure().toStdString();
    next.release();
    ::close(keepRunning[1]);
}

} // namespace
