#include "platform/RunFolder.h"
#include "platform/PathNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
