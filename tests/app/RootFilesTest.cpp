#include "AppFixture.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileLock.h"
#include "platform/PathNames.h"
#include "platform/RunFolder.h"
#include "support/ProgramEnvironment.h"
#include "support/RealDialogs.h"
#include "support/TreeContents.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The entries of a folder by name and kind, a regular file with a digest of its bytes, found without
// opening anything else (a FIFO's open waits).
QStringList entriesOf(const QString& folder) {
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + "/" + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            found << name + ": ?";
        } else if (S_ISLNK(st.st_mode)) {
            found << name + " -> " + QFileInfo(path).symLinkTarget();
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            QCryptographicHash digest(QCryptographicHash::Sha1);
            found << name + ": " +
                         (file.open(QIODevice::ReadOnly) && digest.addData(&file) ? digest.result().toHex()
                                                                                  : "?");
        } else {
            found << name + (S_ISDIR(st.st_mode) ? "/ " + QDir(path)
                                                              .entryList(QDir::AllEntries | QDir::Hidden |
                                                                         QDir::System | QDir::NoDotAndDotDot)
                                                              .join(' ')
                             : S_ISFIFO(st.st_mode) ? " (FIFO)"
                                                    : " (other)");
        }
    }
    found.sort();
    return found;
}

using RealDialogs::nextTimestamp;

// The root's own files (the registry file and its lock, the instance's lock file, the folder of Qt's
// settings), each a link onto a CD, met by the assembled program: nothing is made or changed on the
// CD, the program goes on, and what it could not keep it says as it says it on a full disk.
class RootFilesTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        FileLock::setLockHook({});
        cdDrives.unset();
    }

    QString cd() const { return root.dir() + "/cd"; }

    // A link in the root, `name`, to the entry of the same name on the CD.
    void linkOntoTheCd(const QString& name) {
        ASSERT_TRUE(QFile::link(cd() + "/" + name, root.dir() + "/" + name));
    }

    // Starts the program, opens the settings window's folder browse (a real file dialog), has
    // `answer` answer it and leaves the settings window with Next, which stores its folder field;
    // then ends the program from its start page. `field` gets the field as the browse left it.
    void browseTheFolderAndEnd(const std::function<void(QFileDialog*)>& answer, QString& field) {
        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        {
            ModalWindows windows;
            windows.when<frmSettings>([&](frmSettings* settings) {
                windows.when<QFileDialog>(answer);
                WindowSystem::click(settings->lblSettings, nextTimestamp());
                field = settings->txtUpdPack->text();
                WindowSystem::click(settings->picNext, nextTimestamp());
            });
            WindowSystem::click(page->lblSettings, nextTimestamp());
        }
        ASSERT_NE(Forms::find<frmStartStandAlone>(), nullptr);
        emit Forms::find<frmStartStandAlone>()->picAbbrechen->clicked();
        pump();
        modMain::shutdown();
    }

    // The same choosing C:\Update in the browse.
    void changeTheFolderAndEnd() {
        QString field;
        browseTheFolderAndEnd(
            [](QFileDialog* dialog) {
                RealDialogs::typeName(dialog, "C:\\Update");
                RealDialogs::clickAccept(dialog);
                if (dialog->isVisible())
                    dialog->reject();
            },
            field);
        EXPECT_EQ(field, "C:\\Update");
    }

    // An odd state of the root's folder of Qt's settings.
    struct OddQtFolder {
        const char* what;
        std::function<bool()> make; // false where it could not be made
        QString entry;              // what the log line names; empty: the state is kept, and no line
        QString cause;              // the line's cause; empty: any
    };

    // Runs in a process of its own (a death test's child), which a watchdog ends should it stop
    // answering: the root's folder of Qt's settings holds a state file and gets `row`'s state, then
    // the program runs (as `user` where given) and its folder browse is accepted or cancelled. Ends
    // the process with 0 and "answered and ended" where every check held, else prints the faults.
    [[noreturn]] void runWithOddQtFolder(const OddQtFolder& row, bool accept, uid_t user = 0) {
        ::alarm(120);
        QStringList faults;
        const auto check = [&](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        const QString qt = root.dir() + "/qt";
        const QString conf = qt + "/QtProject.conf";
        QDir().mkpath(qt);
        QDir().mkpath(cd());
        QDir().mkpath(root.dir() + "/anderswo");
        check(writeFile(conf, "[Andere]\nwert=1\n") && writeFile(cd() + "/daten.txt", "Daten der CD") &&
                  writeFile(root.dir() + "/anderswo.conf", "[Anderswo]\nwert=1\n") &&
                  writeFile(root.dir() + "/anderswo/QtProject.conf", "[Anderswo]\nwert=2\n"),
              "files written");
        root.makeDir("C:\\Update");
        QTemporaryDir home;
        ::chmod(QFile::encodeName(home.path()).constData(), 0777);
        const EnvironmentVariable homeFolder("HOME", QFile::encodeName(home.path()));
        cdDrives.set(QFile::encodeName(cd()));
        check(row.make(), "state made");
        const bool kept = row.entry.isEmpty();
        const QStringList qtBefore = qtFolderListing(kept);
        const QStringList outsideBefore = outsideTheFolder();

        if (user != 0) {
            check(::setgroups(0, nullptr) == 0 && ::setresgid(user, user, 0) == 0 &&
                      ::setresuid(user, user, 0) == 0,
                  "user changed");
        }
        if (accept) {
            changeTheFolderAndEnd();
        } else {
            QString field;
            browseTheFolderAndEnd([](QFileDialog* dialog) { dialog->reject(); }, field);
        }
        if (user != 0)
            check(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0, "user changed back");

        const QString prefix = "Dateidialoge behalten ihren Zustand nicht: ";
        const QString log = logText();
        check(log.count(prefix) == (kept ? 0 : 1), "log lines of the state in " + log.right(3000));
        if (!kept) {
            const QString line = prefix + "\"" + row.entry + "\": " + row.cause;
            check(log.contains(row.cause.isEmpty() ? line : line + "\r\n"), "log line " + line);
        }
        check(qtFolderListing(kept) == qtBefore, "Qt's folder: " + qtFolderListing(kept).join(", "));
        if (kept) {
            QFile file(conf);
            const QString state = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "";
            check(QFileInfo(conf).isFile() && !QFileInfo(conf).isSymLink() &&
                      state.contains("[Andere]\nwert=1\n") &&
                      state.contains("lastVisited=file://" + root.dir()),
                  "the state kept: " + state);
        }
        check(outsideTheFolder() == outsideBefore, "outside: " + outsideTheFolder().join(", "));
        check(runFolders().isEmpty(), "run folders left: " + runFolders().join(", "));
        check(entriesOf(home.path()).isEmpty(), "HOME: " + entriesOf(home.path()).join(", "));
        check(entriesOf(qtSettings.folder()).isEmpty(), "the user's Qt settings touched");
        check(!::testing::Test::HasFailure(), "a check of the program's run failed");
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        QDir(root.dir()).removeRecursively();
        QDir(qtSettings.folder()).removeRecursively();
        home.remove();
        if (faults.isEmpty())
            std::fprintf(stderr, "answered and ended\n");
        std::_Exit(faults.isEmpty() ? 0 : 1);
    }

    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // The root's folder of Qt's settings as it stands, found without opening anything but regular
    // files: the folder itself (a link with its target), then its entries, the state file left out
    // where `withoutStateFile`.
    QStringList qtFolderListing(bool withoutStateFile) const {
        const QString qt = root.dir() + "/qt";
        const QFileInfo folder(qt);
        QStringList found{folder.isSymLink() ? "qt -> " + folder.symLinkTarget()
                          : folder.isDir()   ? "qt/"
                                             : "qt"};
        for (const QString& entry : entriesOf(qt)) {
            if (!withoutStateFile || !entry.startsWith("QtProject.conf:"))
                found << entry;
        }
        return found;
    }

    // Where the rows' links lead, and the CD.
    QStringList outsideTheFolder() const {
        return treeContents(cd()) + treeContents(root.dir() + "/anderswo") +
               entriesOf(root.dir()).filter("anderswo") + entriesOf(root.dir()).filter("nirgends");
    }

    // The folders of the root named as the program names a run's own folder for Qt.
    QStringList runFolders() const {
        QStringList found;
        for (const QString& name :
             QDir(root.dir())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QFileInfo entry(root.dir() + "/" + name);
            if (PathNames::isTemporaryName(name, "qt") && entry.isDir() && !entry.isSymLink())
                found << entry.filePath();
        }
        return found;
    }

    // A process number that no process has any more.
    static pid_t deadProcess() {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    // Dates an entry (a link itself) `seconds` back.
    static bool agedBy(const QString& path, qint64 seconds) {
        const timespec then{static_cast<time_t>(std::time(nullptr) - seconds), 0};
        const timespec times[] = {then, then};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    QtUserSettings qtSettings; // the user's own, which no row touches
};

} // namespace

TEST_F(RootFilesTest, NoFileOfTheRootThatIsALinkOntoACdIsWrittenThere) {
    root.makeDir("C:\\Update");
    // The language and where the text log lies are stored before any row, as start-up stores them.
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, "1").stored());
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Talvo Update.log")
                    .stored());
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    const QString loop = Cause::text(ELOOP);
    const struct Case {
        const char* what;
        std::function<void()> make;
        QStringList messages;
        QString logLine; // what the text log says of it; empty: nothing
        bool stored;     // the folder setting is in the registry afterwards
    } cases[] = {
        {"no link", [] {}, {}, "", true},
        // The settings' lock file gets a file of the root's own in the link's place.
        {"registry.reg.lock a link onto the CD", [&] { linkOntoTheCd("registry.reg.lock"); }, {}, "", true},
        {"registry.reg a link onto the CD",
         [&] {
             ASSERT_TRUE(QFile::rename(root.registryFile(), cd() + "/registry.reg"));
             linkOntoTheCd("registry.reg");
         },
         {},
         "",
         true},
        {"TalvoUpdate.lock a link onto the CD",
         [&] { linkOntoTheCd("TalvoUpdate.lock"); },
         {},
         "Instanz-Sperre ohne Prozessnummer: open \"" + lockFile + "\": " + loop,
         true},
        {"TalvoUpdate.lock a second name of a file on the CD",
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(cd() + "/daten.txt").constData(),
                              QFile::encodeName(lockFile).constData()),
                       0);
         },
         {},
         "",
         true},
        {"the folder of Qt's settings a link onto the CD",
         [&] {
             ASSERT_TRUE(QDir(cd()).mkpath("qt"));
             linkOntoTheCd("qt");
         },
         {},
         "Dateidialoge behalten ihren Zustand nicht: \"" + root.dir() + "/qt\": " + loop,
         true},
    };
    QFile file(root.registryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray registry = file.readAll();
    file.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(cd()));
        QFile data(cd() + "/daten.txt");
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("Daten der CD");
        data.close();
        cdDrives.set(QFile::encodeName(cd()));
        c.make();
        const QStringList cdBefore = treeContents(cd());
        messages.clear();
        const qsizetype logBefore = logText().size();

        changeTheFolderAndEnd();

        EXPECT_EQ(treeContents(cd()), cdBefore);
        EXPECT_EQ(messages, c.messages);
        const QString log = logText().mid(logBefore);
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine + "\r\n")) << log.toStdString();
        }
        EXPECT_EQ(log.contains("Dateidialoge"), c.logLine.startsWith("Dateidialoge")) << log.toStdString();
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack") == "C:\\Update",
                  c.stored);
        EXPECT_FALSE(QFileInfo(root.registryFile()).isSymLink());
        EXPECT_FALSE(QFileInfo(root.registryFile() + ".lock").isSymLink());
        // Where the folder of Qt's settings is the root's own, the dialog's state is kept there.
        EXPECT_EQ(QFile::exists(root.dir() + "/qt/QtProject.conf"), !c.logLine.startsWith("Dateidialoge"));
        EXPECT_EQ(QDir(qtSettings.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());

        // The next row starts from the root as it was.
        QDir(cd()).removeRecursively();
        for (const char* name : {"registry.reg.lock", "TalvoUpdate.lock", "qt"}) {
            QFile::remove(root.dir() + "/" + name);
            QDir(root.dir() + "/" + name).removeRecursively();
        }
        QFile::remove(root.registryFile());
        QFile f(root.registryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(registry);
    }
}

// An odd state of the root's folder of Qt's settings (qt/ and what lies in it), met by the assembled
// program in a process of its own: Qt locks, reads and writes only in the run's own folder, so that
// nothing there can hold up Qt (a lock that Qt would wait for or take for stale by a protocol of
// further names: a folder, a FIFO, a link there) or redirect it. After the settings window's folder
// browse is accepted or cancelled the program answers and ends, the folder and wherever its links
// lead are as they were but for the state file, which the program writes back where it was a regular
// file the user may write, and where the state cannot be kept the log says why, once. A watchdog ends
// a process that stops answering, which fails the row.
TEST_F(RootFilesTest, NothingInTheFolderOfQtsSettingsHangsOrRedirectsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString qt = root.dir() + "/qt";
    const QString lock = qt + "/QtProject.conf.lock";
    const QString conf = qt + "/QtProject.conf";
    const QString elsewhere = root.dir() + "/anderswo.conf";
    const QString loop = Cause::text(ELOOP);
    const QString noFile = Cause::text(Cause::kNoRegularFile);
    // A lock file as Qt writes one: the process, the program's name, the machine.
    const auto lockOf = [&](qint64 pid, qint64 age) {
        QFile file(lock);
        const bool written =
            file.open(QIODevice::WriteOnly) &&
            file.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                       QSysInfo::machineHostName().toUtf8() + '\n') > 0;
        file.close();
        return written && agedBy(lock, age);
    };
    const auto staleLock = [&] { return lockOf(deadProcess(), 3600); };
    const auto fifo = [](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    };
    const auto replaced = [](const QString& path, const std::function<bool()>& make) {
        return QFile::remove(path) && make();
    };
    const QList<OddQtFolder> rows = {
        {"a stale lock with a folder at its .rmlock",
         [&] { return staleLock() && QDir().mkdir(lock + ".rmlock"); }, "", ""},
        {"a stale lock with a FIFO at its .rmlock", [&] { return staleLock() && fifo(lock + ".rmlock"); }, "",
         ""},
        {"a stale lock with a link that leads nowhere at its .rmlock",
         [&] { return staleLock() && QFile::link(root.dir() + "/nirgends", lock + ".rmlock"); }, "", ""},
        {"a recent lock naming a live process", [&] { return lockOf(::getppid(), 0); }, "", ""},
        {"a recent lock of junk",
         [&] {
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) && file.write("\x01\xff junk\n\n") > 0;
         },
         "", ""},
        {"a link that leads nowhere as the lock", [&] { return QFile::link(root.dir() + "/nirgends", lock); },
         "", ""},
        {"a link onto the CD as the lock", [&] { return QFile::link(cd() + "/QtProject.conf.lock", lock); },
         "", ""},
        {"a folder as the lock", [&] { return QDir().mkdir(lock); }, "", ""},
        {"a FIFO as the lock", [&] { return fifo(lock); }, "", ""},
        {"a FIFO as the settings file", [&] { return replaced(conf, [&] { return fifo(conf); }); }, conf,
         noFile},
        {"a link to /dev/zero as the settings file",
         [&] { return replaced(conf, [&] { return QFile::link("/dev/zero", conf); }); }, conf, loop},
        {"a link as the settings file",
         [&] { return replaced(conf, [&] { return QFile::link(elsewhere, conf); }); }, conf, loop},
        {"a folder as the settings file", [&] { return replaced(conf, [&] { return QDir().mkdir(conf); }); },
         conf, Cause::text(EISDIR)},
        {"a settings file beyond any state",
         [&] { return ::truncate(QFile::encodeName(conf).constData(), 8 << 20) == 0; }, conf, ""},
        {"the folder a link to a folder elsewhere",
         [&] {
             return QDir(qt).removeRecursively() && QDir().mkpath(root.dir() + "/anderswo") &&
                    QFile::link(root.dir() + "/anderswo", qt);
         },
         qt, loop},
        {"the folder a file",
         [&] { return QDir(qt).removeRecursively() && QFile(qt).open(QIODevice::WriteOnly); }, qt,
         Cause::text(ENOTDIR)},
    };
    for (const OddQtFolder& row : rows) {
        for (const bool accept : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (accept ? ", accepted" : ", cancelled"));
            EXPECT_EXIT(runWithOddQtFolder(row, accept), ::testing::ExitedWithCode(0), "answered and ended");
        }
    }
}

// The same where the user may not write the folder or its file, or not read the file: another user
// (root) owns them. The program runs as the user "nobody" (where this process may make it so) on a
// root that is nobody's but for the folder of Qt's settings or its file.
TEST_F(RootFilesTest, AFolderOfQtsSettingsThatTheUserMayNotWriteKeepsNoStateAndHoldsUpNothing) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString qt = root.dir() + "/qt";
    const QString conf = qt + "/QtProject.conf";
    const QString denied = Cause::text(EACCES);
    // The root handed to nobody but for the entries given, which root owns with the modes given.
    const auto rootOwns = [&](const QList<std::pair<QString, mode_t>>& entries) {
        bool made = handTreeTo(root.dir(), OtherUser::kNobody);
        for (const auto& [path, mode] : entries) {
            made = made && ::chown(QFile::encodeName(path).constData(), 0, 0) == 0 &&
                   ::chmod(QFile::encodeName(path).constData(), mode) == 0;
        }
        return made;
    };
    const QList<OddQtFolder> rows = {
        {"the folder root's",
         [&] {
             return rootOwns({{qt, 0755}, {conf, 0644}});
         },
         qt, denied},
        {"the settings file root's, readable",
         [&] {
             return rootOwns({{conf, 0644}});
         },
         conf, denied},
        {"the settings file root's, unreadable",
         [&] {
             return rootOwns({{conf, 0600}});
         },
         conf, denied},
    };
    for (const OddQtFolder& row : rows) {
        for (const bool accept : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (accept ? ", accepted" : ", cancelled"));
            EXPECT_EXIT(runWithOddQtFolder(row, accept, OtherUser::kNobody), ::testing::ExitedWithCode(0),
                        "answered and ended");
        }
    }
}

// Each run gives Qt a folder of its own in the root and removes it at its end. One that a killed run
// left behind is removed by the next start, and only such: the folder of a run that still lives (a
// second instance, started beside the first as the "/lng" restart starts one) stays while it runs, and
// so do the user's entries of names like it, an entry of that name that is no folder, and where a
// link of that name leads.
TEST_F(RootFilesTest, OnlyAQtFolderThatAKilledRunLeftBehindIsRemovedAtTheNextStart) {
    const QString elsewhere = root.dir() + "/anderswo";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QStringList usersOwn;
    for (const char* name : {".qt.abc12.talvo-new", "qt.abcdef.talvo-new", ".qtx.abcdef.talvo-new",
                             ".qt.abcdef.talvo-new.alt", ".qt.abc-ef.talvo-new", ".QT.abcdef.talvo-new"}) {
        ASSERT_TRUE(QDir(root.dir()).mkpath(name));
        usersOwn << root.dir() + "/" + QString::fromLatin1(name);
    }
    usersOwn << root.dir() + "/.qt.Datei1.talvo-new" << root.dir() + "/.qt.Link01.talvo-new";
    const QStringList withFiles = usersOwn.mid(0, usersOwn.size() - 2) << elsewhere;
    for (const QString& folder : withFiles) {
        QFile file(folder + "/datei.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Daten");
    }
    {
        QFile file(usersOwn[usersOwn.size() - 2]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Daten");
    }
    ASSERT_TRUE(QFile::link(elsewhere, usersOwn.last()));
    ASSERT_EQ(runFolders(), QStringList());
    // Each run keeps a remembered state in its folder.
    ASSERT_TRUE(QDir().mkpath(root.dir() + "/qt"));
    {
        QFile file(root.dir() + "/qt/QtProject.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[FileDialog]\nviewMode=Detail\n");
    }
    const QStringList theirs = QStringList(usersOwn) << elsewhere;
    const auto usersEntries = [&] {
        QStringList entries;
        for (const QString& entry : theirs)
            entries << entriesOf(entry) << QFileInfo(entry).symLinkTarget();
        return entries;
    };
    const QStringList usersBefore = usersEntries();

    ASSERT_TRUE(modMain::Main({}));
    pump();
    const QStringList first = runFolders();
    ASSERT_EQ(first.size(), 1);
    const QStringList firstFiles = treeContents(first[0]);
    ASSERT_EQ(firstFiles.size(), 1) << firstFiles.join('\n').toStdString();

    // A second instance runs beside the first until it is killed.
    QTemporaryDir home;
    const qsizetype ranBefore = logText().count("modeselected = ");
    QProcess second;
    second.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
    second.start(TALVO_PROGRAM, {"/ignoreprevinstance"});
    ASSERT_TRUE(second.waitForStarted(60000));
    const bool ran = waitUntil([&] { return logText().count("modeselected = ") > ranBefore; }, 120000);
    const QStringList both = runFolders();
    second.kill();
    second.waitForFinished(60000);
    ASSERT_TRUE(ran) << logText().right(3000).toStdString();
    EXPECT_EQ(both.size(), 2);
    EXPECT_EQ(treeContents(first[0]), firstFiles);
    QStringList leftover = both;
    leftover.removeOne(first[0]);
    ASSERT_EQ(leftover.size(), 1);

    modMain::endProgram();
    pump();
    modMain::shutdown();
    EXPECT_EQ(runFolders(), leftover);

    ASSERT_TRUE(modMain::Main({}));
    pump();
    const QStringList third = runFolders();
    EXPECT_EQ(third.size(), 1);
    EXPECT_FALSE(third.contains(leftover[0]));
    modMain::endProgram();
    pump();
    modMain::shutdown();
    EXPECT_EQ(runFolders(), QStringList());
    EXPECT_EQ(usersEntries(), usersBefore);
    EXPECT_TRUE(
        QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// A file system that takes no lock on the run's folder for Qt (some network and FUSE file systems
// answer ENOLCK, EOPNOTSUPP or ENOSYS): each start tries one folder, removes it again and names the
// cause in its log, and the program runs with Qt's state unkept for the run. Every folder taken by
// another run before it is locked (a run beside it removes it as a leftover): each start tries no more
// than its number of names and says that the state is not kept for the lock another run holds. No
// start leaves a folder behind, while it runs nor after. The lock's test hook stands in for such a file
// system and for the other run, for the run folders alone, and counts their tries.
TEST_F(RootFilesTest, AFileSystemThatTakesNoLockOnTheRunsFolderLeavesNoFolderAndSaysWhy) {
    const QString prefix = "Dateidialoge behalten ihren Zustand nicht: \"";
    const auto refusedWith = [](int error) { return [error](const QString&) { return error; }; };
    const struct Case {
        const char* what;
        std::function<int(const QString& folder)> meet; // the lock's answer for a run folder
        int tries;
        int cause;
    } cases[] = {
        {"no locks", refusedWith(ENOLCK), 1, ENOLCK},
        {"locks not supported", refusedWith(EOPNOTSUPP), 1, EOPNOTSUPP},
        {"no lock call", refusedWith(ENOSYS), 1, ENOSYS},
        {"every folder taken by another run before it is locked",
         [](const QString& folder) {
             EXPECT_TRUE(QDir().rmdir(folder));
             return 0;
         },
         RunFolder::kMostNames, Cause::kHeldByAnother},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int tries = 0;
        const LockSeams seams;
        FileLock::setLockHook([&](int fd) {
            const QString folder = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            if (!PathNames::isTemporaryName(QFileInfo(folder).fileName(), "qt"))
                return 0;
            ++tries;
            return c.meet(folder);
        });
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            tries = 0;
            const qsizetype logBefore = logText().size();
            ASSERT_TRUE(modMain::Main({}));
            pump();
            EXPECT_EQ(tries, c.tries);
            EXPECT_EQ(runFolders(), QStringList());
            const QString log = logText().mid(logBefore);
            EXPECT_TRUE(log.contains("modeselected = ")) << log.toStdString();
            EXPECT_EQ(
                log.count(QRegularExpression(QRegularExpression::escape(prefix) + "[^\"\r\n]*\": " +
                                             QRegularExpression::escape(Cause::text(c.cause)) + "\r\n")),
                1)
                << log.toStdString();
            modMain::endProgram();
            pump();
            modMain::shutdown();
            EXPECT_EQ(runFolders(), QStringList());
        }
    }
}
