#include "AppFixture.h"
#include "platform/Cause.h"
#include "platform/FileLock.h"
#include "support/LockHolder.h"
#include "support/ProgramEnvironment.h"
#include "support/WaitUntil.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One instance at a time on a machine root, whatever becomes of the lock file while the first runs:
// the first instance is the program as start-up wires it in this process, a second start is the real
// program in a process of its own on the same root, as a user starts it.
class SingleInstanceTest : public AppFixture {
protected:
    enum class Outcome { KeptOut, Ran, Unclear };

    QString lockFile() const { return root.dir() + "/TalvoUpdate.lock"; }

    // Starts the real program on this root (as the user "nobody" when asked) and waits until it has
    // either ended or gone on past the single-instance rule; one that goes on is ended by the test.
    Outcome secondStart(bool asNobody = false, mode_t rootMode = 0777) {
        if (asNobody)
            openToEveryone(rootMode);
        const qsizetype keptOutBefore = logText().count("Beenden => Es läuft bereits eine Instanz");
        const qsizetype ranBefore = logText().count("modeselected = ");
        QProcess second;
        second.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
        // The user starts the program through a descriptor this process holds open on it, so that
        // its start passes through none of the folders it lies in, which the user may not enter.
        const int program = ::open(TALVO_PROGRAM, O_RDONLY | O_CLOEXEC);
        if (program < 0)
            return Outcome::Unclear;
        if (asNobody) {
            second.setChildProcessModifier([] {
                if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(127);
            });
        }
        // The child's own descriptor, until its start closes it.
        second.start(
            asNobody ? QStringLiteral("/proc/self/fd/%1").arg(program) : QStringLiteral(TALVO_PROGRAM), {});
        const bool started = second.waitForStarted(60000);
        ::close(program);
        if (!started)
            return Outcome::Unclear;
        const bool settled = waitUntil(
            [&] {
                return second.state() == QProcess::NotRunning ||
                       logText().count("modeselected = ") > ranBefore;
            },
            120000);
        const bool ran = logText().count("modeselected = ") > ranBefore;
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(60000);
        }
        if (!settled)
            return Outcome::Unclear;
        if (ran)
            return Outcome::Ran;
        return second.exitStatus() == QProcess::NormalExit &&
                       logText().count("Beenden => Es läuft bereits eine Instanz") > keptOutBefore
                   ? Outcome::KeptOut
                   : Outcome::Unclear;
    }

    // Lets every user read and write the machine's files, as on a machine shared by its users (the
    // temporary folder that holds it lets everyone through), all but the lock file, which stays its
    // maker's.
    void openToEveryone(mode_t rootMode) {
        ::chmod(QFile::encodeName(root.dir()).constData(), rootMode);
        QDirIterator it(root.dir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path != lockFile() && !QFileInfo(path).isSymLink())
                ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0777 : 0666);
        }
        ::chmod(QFile::encodeName(home.path()).constData(), 0777);
    }

    void endFirst() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static constexpr uid_t kNobody = 65534;
    QTemporaryDir home;
};

// Whether the open file `fd` is the entry `path` (a link at its end not followed).
bool isEntry(int fd, const QString& path) {
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

// While the first instance runs, its lock file is deleted, replaced by a new file or by a link: a second
// start ends after its log line all the same, and once the first has ended a start runs again.
TEST_F(SingleInstanceTest, ASecondStartIsKeptOutWhateverBecomesOfTheLockFile) {
    const QString elsewhere = root.dir() + "/elsewhere";
    const struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(lockFile())); }},
        {"replaced by a new file",
         [&] {
             ASSERT_TRUE(QFile::remove(lockFile()));
             QFile f(lockFile());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"replaced by a link",
         [&] {
             ASSERT_TRUE(QFile::remove(lockFile()));
             QFile f(elsewhere);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             ASSERT_TRUE(QFile::link(elsewhere, lockFile()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(modMain::Main({}));
        pump();
        ASSERT_TRUE(QFileInfo::exists(lockFile()));
        c.change();
        EXPECT_EQ(secondStart(), Outcome::KeptOut) << logText().right(3000).toStdString();
        endFirst();
        QFile::remove(lockFile());
        QFile::remove(elsewhere);
    }
    EXPECT_EQ(secondStart(), Outcome::Ran);
}

// A user who may not write the lock file (another user's instance made it) is kept out while that
// instance runs, and runs once it has ended; where the machine's folder cannot even be read, the lock
// cannot be tested: the program runs, and its log says why.
TEST_F(SingleInstanceTest, AUserWhoCannotWriteTheLockFileIsKeptOutAndALockThatCannotBeTestedLetsItRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as another user";
    programFileForAnyUser();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(modMain::Main({}));
    pump();
    const QFileInfo lock(lockFile());
    ASSERT_TRUE(lock.exists());
    ASSERT_EQ(lock.ownerId(), 0u);
    ASSERT_EQ(lock.permissions() & QFile::WriteOther, 0);
    EXPECT_EQ(secondStart(true), Outcome::KeptOut) << logText().right(3000).toStdString();
    endFirst();

    EXPECT_EQ(secondStart(true), Outcome::Ran);
    EXPECT_TRUE(logText().contains("Instanz-Sperre ohne Prozessnummer: open \"" + lockFile() +
                                   "\": " + Cause::text(EACCES)))
        << logText().right(3000).toStdString();

    // Files in it can be reached and made, but the folder itself cannot be read.
    EXPECT_EQ(secondStart(true, 0733), Outcome::Ran);
    EXPECT_TRUE(logText().contains("Instanz-Sperre nicht möglich, Programm läuft weiter: open \"" +
                                   root.dir() + "\": " + Cause::text(EACCES)))
        << logText().right(3000).toStdString();
    ::chmod(QFile::encodeName(root.dir()).constData(), 0777);
}

// The lock file a second name of the registry file: a start writes its number into a file of the
// lock's own, the registry file keeps every byte while the program runs and after, and the next start
// reads it and runs.
TEST_F(SingleInstanceTest, ALockFileThatIsASecondNameOfTheRegistryFileLeavesTheRegistryFileAsItWas) {
    // What start-up would otherwise store at once.
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, "1").stored());
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Novatrix.log")
                    .stored());
    ASSERT_EQ(
        ::link(QFile::encodeName(root.registryFile()).constData(), QFile::encodeName(lockFile()).constData()),
        0);
    const QByteArray registry = fileBytes(root.registryFile());
    ASSERT_TRUE(modMain::Main({}));
    pump();
    EXPECT_EQ(fileBytes(root.registryFile()).toStdString(), registry.toStdString());
    EXPECT_EQ(fileBytes(lockFile()), QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    endFirst();
    EXPECT_TRUE(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb") == installDb);
    EXPECT_EQ(secondStart(), Outcome::Ran) << logText().right(3000).toStdString();
    EXPECT_FALSE(logText().contains("LoadReg = false")) << logText().right(3000).toStdString();
}

// Another instance's lock is tried once, never waited for: a start that it keeps out ends after its log
// line. The holder is a process of its own that holds the machine folder's lock, as a running instance
// does, or the lock file's, as an earlier version does. The tries of each are counted through the
// lock's test hook.
TEST_F(SingleInstanceTest, AStartTriesAnotherInstancesLockOnceAndDoesNotWait) {
    {
        QFile file(lockFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct Case {
        const char* what;
        QString held;
        int fileTries;
    } cases[] = {
        {"a running instance", root.dir(), 0},
        {"an earlier version", lockFile(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockHolder holder(c.held);
        ASSERT_TRUE(holder.holds());
        int folderTries = 0;
        int fileTries = 0;
        const LockSeams seams;
        FileLock::setLockHook([&](int fd) {
            folderTries += isEntry(fd, root.dir());
            fileTries += isEntry(fd, lockFile());
            return 0;
        });
        const qsizetype keptOutBefore = logText().count("Beenden => Es läuft bereits eine Instanz");
        EXPECT_FALSE(modMain::Main({}));
        FileLock::setLockHook({});
        pump();
        EXPECT_EQ(logText().count("Beenden => Es läuft bereits eine Instanz"), keptOutBefore + 1);
        EXPECT_EQ(folderTries, 1);
        EXPECT_EQ(fileTries, c.fileTries);
        EXPECT_TRUE(holder.stillHolds());
        endFirst();
    }
}
