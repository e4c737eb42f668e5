#include "platform/RunFolder.h"
#include "platform/Cause.h"
#include "platform/FileLock.h"
#include "platform/PathNames.h"
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folders beside `target` named as run folders for it.
QStringList runFoldersOf(const QString& target) {
    const QFileInfo info(target);
    QStringList found;
    for (const QString& name :
         QDir(info.absolutePath()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (PathNames::isTemporaryName(name, info.fileName()))
            found << info.absolutePath() + "/" + name;
    }
    return found;
}

bool writeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("Daten") == 5;
}

// A run in a process of its own that makes its folder, puts a file (and a folder where asked) in it
// and ends without removing it, as a killed run does. Answers the folder.
QString leftoverOfAKilledRun(const QString& target, bool withFolder) {
    const QStringList before = runFoldersOf(target);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const RunFolder run(target);
        const bool made = run.isMade() && writeFile(run.path() + "/QtProject.conf") &&
                          (!withFolder || QDir(run.path()).mkdir("innen"));
        ::_exit(made ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QStringList after = runFoldersOf(target);
    for (const QString& folder : before)
        after.removeOne(folder);
    return after.value(0);
}

mode_t permissionsOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A run's folder is its owner's alone whatever the umask, and goes with its files. The leftover of a
// killed run is removed by a later run, and only such: the folder of a run that lives stays, and so
// does a leftover that holds more than files.
TEST(RunFolderTest, ARunsFolderIsItsOwnersAloneAndOnlyAKilledRunsIsRemovedAsALeftover) {
    QTemporaryDir place;
    const QString target = place.filePath("qt");
    const QString killed = leftoverOfAKilledRun(target, false);
    const QString killedWithFolder = leftoverOfAKilledRun(target, true);
    ASSERT_FALSE(killed.isEmpty());
    ASSERT_FALSE(killedWithFolder.isEmpty());
    QString livePath;
    {
        const mode_t umask = ::umask(0277);
        const RunFolder live(target);
        ::umask(umask);
        ASSERT_TRUE(live.isMade()) << live.error();
        livePath = live.path();
        EXPECT_EQ(permissionsOf(livePath), 0700u);
        ASSERT_TRUE(writeFile(livePath + "/QtProject.conf"));

        RunFolder::removeLeftoversOf(target);
        QStringList expected{livePath, killedWithFolder};
        expected.sort();
        EXPECT_EQ(runFoldersOf(target), expected);
        EXPECT_TRUE(QFileInfo(livePath + "/QtProject.conf").isFile());
    }
    EXPECT_EQ(runFoldersOf(target), QStringList{killedWithFolder});
    EXPECT_TRUE(QFileInfo(killedWithFolder + "/innen").isDir());
}

// What the run's lock on its folder meets: another run that took the folder for a leftover before it
// was locked (and removed it, or holds it to remove it) costs that name, and the next one is made and
// locked; where every name tried goes so, the run has no folder, for the lock another run held. A file
// system that takes no lock ends the tries at once with its own cause and leaves no folder. The lock's test
// hook stands in for the other run and the file system; it counts the tries.
TEST(RunFolderTest, ARunFolderTakenMeanwhileIsLeftAndOneThatTakesNoLockIsRemoved) {
    const struct Case {
        const char* what;
        // What the try of the n-th folder's lock meets (0: the system's own try), the folder given.
        std::function<int(int n, const QString& folder)> meet;
        int error; // 0: made
        int tries;
    } cases[] = {
        {"removed before it was locked",
         [](int n, const QString& folder) {
             EXPECT_TRUE(n > 0 || QDir().rmdir(folder));
             return 0;
         },
         0, 2},
        {"held by another run, which removes it",
         [](int n, const QString& folder) {
             if (n > 0)
                 return 0;
             EXPECT_TRUE(QDir().rmdir(folder));
             return EWOULDBLOCK;
         },
         0, 2},
        {"every name removed before it was locked",
         [](int, const QString& folder) {
             EXPECT_TRUE(QDir().rmdir(folder));
             return 0;
         },
         Cause::kHeldByAnother, RunFolder::kMostNames},
        {"every name held by another run, which removes it",
         [](int, const QString& folder) {
             EXPECT_TRUE(QDir().rmdir(folder));
             return EWOULDBLOCK;
         },
         Cause::kHeldByAnother, RunFolder::kMostNames},
        {"no locks on the file system", [](int, const QString&) { return ENOLCK; }, ENOLCK, 1},
        {"locks not supported", [](int, const QString&) { return EOPNOTSUPP; }, EOPNOTSUPP, 1},
        {"no lock call", [](int, const QString&) { return ENOSYS; }, ENOSYS, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir place;
        const QString target = place.filePath("qt");
        int tries = 0;
        QStringList tried;
        const LockSeams seams;
        FileLock::setLockHook([&](int fd) {
            const QString folder = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            tried << folder;
            return c.meet(tries++, folder);
        });
        {
            const RunFolder run(target);
            FileLock::setLockHook({});
            EXPECT_EQ(tries, c.tries);
            EXPECT_EQ(run.error(), c.error);
            EXPECT_EQ(run.isMade(), c.error == 0);
            // At most the run's own folder is there, and it is the one it holds.
            EXPECT_EQ(runFoldersOf(target), c.error == 0 ? QStringList{run.path()} : QStringList());
            if (c.error == 0) {
                EXPECT_EQ(run.path(), tried.value(c.tries - 1));
                EXPECT_TRUE(QFileInfo(run.path()).isDir());
                EXPECT_TRUE(writeFile(run.path() + "/QtProject.conf"));
            } else {
                EXPECT_EQ(run.path(), "");
            }
        }
        EXPECT_EQ(runFoldersOf(target), QStringList());
    }
}
