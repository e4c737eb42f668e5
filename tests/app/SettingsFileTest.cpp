#include "AppFixture.h"
#include "platform/Cause.h"
#include "platform/FileLock.h"
#include "platform/RegistryStore.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/LockHolder.h"
#include "support/OddFiles.h"
#include "support/RealDialogs.h"
#include "support/WaitUntil.h"
#include "support/WatchedProcess.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where SettingsFileTest hands a prepared machine root to the test that runs the program as the user.
const char kUsersRoot[] = "TALVO_TEST_USERS_ROOT";
// The user's half, registered as a test only where that variable is set.
const char kUsersHalf[] = "SettingsFileAsTheUser.SwitchesTheLanguage";
constexpr uid_t kNobody = 65534;

QByteArray readFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& native, const QByteArray& bytes) {
    QFile f(native);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The files beside the settings file met by the assembled program: a language switch stores the
// language and restarts, whatever the user keeps beside the file and whoever left its lock file.
class SettingsFileTest : public AppFixture {
protected:
    // What start-up would otherwise store at once, so that only the writes under test meet a held lock.
    void storeWhatStartUpStores() {
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, 1).stored());
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                      AppInfo::programFolder() + "\\Novatrix.log")
                        .stored());
    }
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    // The files another program may hold locked: the settings file and its lock file.
    QStringList heldFiles() const { return {root.registryFile(), root.registryFile() + ".lock"}; }

    // Starts the program where the settings file gives it no settings: it shows that it cannot start
    // and ends, its message naming the settings file by its path with `cause` (in German: the language
    // is one of the settings), and its text log (in the program folder, where the registry names none)
    // names the settings file with `cause` as the start found it. Answers what of this does not hold,
    // and the text log in `log`.
    QStringList startsWithoutSettings(int cause, QString* log = nullptr) {
        QStringList faults;
        if (modMain::Main({}))
            faults << "the program went on";
        pump();
        if (messages !=
            QStringList{"Ein Problem verhindet das Starten von Talvo Update. Bitte installieren Sie "
                        "das Progamm neu.\r\n\r\nUrsache: \"" +
                        root.registryFile() + "\": " + Cause::text(cause)})
            faults << "messages: " + messages.join(" | ");
        const QString text =
            QString::fromLatin1(readFile(root.native(AppInfo::programFolder() + "\\Novatrix.log")));
        const QString line = "Einstellungsdatei registry.reg nicht lesbar: " + Cause::text(cause) + "\r\n";
        if (!text.contains(line))
            faults << "log line " + line + " in " + text.right(3000);
        if (!text.contains("Interface von Novatrix nicht geladen - Programm beenden"))
            faults << "the end in the log";
        if (log)
            *log = text;
        return faults;
    }

    // The cause line of a message whose settings `file` another program holds: it names that file.
    static QString heldCause(const QString& file) {
        return "\r\n\r\nUrsache: \"" + file + "\": Die Datei wird von einem anderen Programm gesperrt.";
    }

    // The end's message of a setting not kept as another program holds the settings' `file`, in the
    // language.
    QString heldAtTheEnd(qint16 language, const QString& setting, const QString& file) const {
        if (language == 2)
            return "These settings could not be stored and are lost as the program ends:\r\n\r\n" + setting +
                   "\r\n\r\nCause: \"" + file + "\": The file is locked by another program.";
        return "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des Programms "
               "verloren:\r\n\r\n" +
               setting + heldCause(file);
    }
};

} // namespace

// The user's own files beside the settings file, whatever their names, stay through a language
// switch; what a write killed half-way left there (a file marked as the program's own) goes.
TEST_F(SettingsFileTest, TheUsersFilesBesideTheSettingsFileStayThroughALanguageSwitch) {
    const QString dir = root.dir();
    const QStringList users = {"registry.reg.backup", "registry.reg.2026q4", "registry.reg.Ab12Cd",
                               ".registry.reg.Ab12Cd"};
    for (const QString& name : users)
        writeFile(dir + "/" + name, "Sicherung von " + name.toUtf8());
    const QString leftover = dir + "/.registry.reg.Xy34Zw.talvo-new";
    writeFile(leftover, "Windows Registry Editor Version 5.00\r\n");

    EXPECT_FALSE(modMain::Main({"/lng2"}));
    pump();
    EXPECT_EQ(launched.size(), 1);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"), "002");

    for (const QString& name : users)
        EXPECT_EQ(readFile(dir + "/" + name), "Sicherung von " + name.toUtf8()) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

// In place of the settings file, anything that is no regular file within its bound (a pipe with or
// without a writer, a link to a device of endless zeros, a folder, a file beyond the bound) met by the
// assembled program: it neither waits nor reads without end, shows that it cannot start and ends, and
// the text log names the file and the cause. The entry stays as it was. Each row runs in a process of
// its own with little memory to spare and a watchdog that ends one that stops answering, which fails
// the row.
TEST_F(SettingsFileTest, ASettingsFileThatCannotBeReadEndsTheStartWithItsCauseInTheLog) {
    expectNoFaultsWithEachOddFile(
        RegistryStore::kMaxFileBytes, [&](const OddFiles::Kind& kind, QStringList& faults) {
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    faults << what;
            };
            const QString file = root.registryFile();
            check(QFile::remove(file) && kind.make(file), "entry made");
            const QString before = OddFiles::entry(file);

            // The start names the settings file as it names a missing one, and the loading of the settings
            // names it with why.
            QString log;
            faults << startsWithoutSettings(kind.cause, &log);
            const QString line = "Talvo Update.ReadRegistryGetAll(-2147483646, " + key +
                                 ", 0) fehlgeschlagen: Einstellungsdatei \"" + file +
                                 "\" nicht lesbar: " + Cause::text(kind.cause) + "\r\n";
            check(log.contains(line), "log line " + line + " in " + log.right(3000));
            check(OddFiles::entry(file) == before, "the entry changed: " + OddFiles::entry(file));
        });
}

// No settings file, an empty one (as a write cut short may leave), a damaged one or a link in its place
// that leads nowhere, met by the assembled program: it shows that it cannot start and ends, as without
// its settings, and the text log names the file and why it gave no settings.
TEST_F(SettingsFileTest, ASettingsFileThatIsNotThereEmptyOrDamagedIsNamedWithItsCauseInTheLog) {
    const QString file = root.registryFile();
    const struct Case {
        const char* what;
        std::function<bool()> make;
        int cause;
    } cases[] = {
        {"no file", [&] { return !QFileInfo::exists(file); }, ENOENT},
        {"an empty file",
         [&] {
             QFile f(file);
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
         },
         Cause::kDamagedSettings},
        {"a damaged file",
         [&] {
             QFile f(file);
             return f.open(QIODevice::WriteOnly) && f.write("kein Registry-Export\r\n") > 0;
         },
         Cause::kDamagedSettings},
        {"a link that leads nowhere", [&] { return QFile::link(root.dir() + "/nirgends.reg", file); },
         ENOENT},
    };
    const QString logFile = root.native(AppInfo::programFolder() + "\\Novatrix.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The text log lies where a start names it that finds no title set yet.
        AppInfo::setTitle(QString());
        QFile::remove(logFile);
        QFile::remove(file);
        ASSERT_TRUE(c.make());
        EXPECT_EQ(startsWithoutSettings(c.cause), QStringList());
        end();
    }
}

// A settings file that only root may read, met by the assembled program run by an ordinary user whose
// root is otherwise the user's: as for a missing one, it shows that it cannot start and ends, and the
// text log names the settings file with the denied access; the file stays as it was.
TEST_F(SettingsFileTest, ASettingsFileTheUserMayNotReadIsNamedAsAMissingOne) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString file = root.registryFile();
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        const auto check = [&](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        const QByteArray before = readFile(file);
        check(handTreeTo(root.dir(), kNobody), "the root handed to nobody");
        check(::chown(QFile::encodeName(file).constData(), 0, 0) == 0 &&
                  ::chmod(QFile::encodeName(file).constData(), 0600) == 0,
              "the settings file left root's");
        check(OtherUser::actAs(kNobody), "user changed");
        faults << startsWithoutSettings(EACCES);
        end();
        check(OtherUser::actAsRoot(), "user changed back");
        check(readFile(file) == before, "the settings file changed");
    });
}

// A lock file of the settings left by a run as root (root's, not writable by the user) while the rest
// of the root is the user's: the program run by the user stores the language and restarts. The user
// "nobody" runs the program as start-up wires it in a fresh process of this test program (the user's
// half below), since root is refused by no permission bits, and a process forked from this one could
// not draw its windows without the threads that a fork leaves behind. The test program is started
// through a descriptor this process holds open on it, and the program file leads to it through the
// system's own link, so the user need not reach the folder it lies in.
TEST_F(SettingsFileTest, ALockFileLeftByRootTakesTheUsersLanguageSwitch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    const QString lock = root.registryFile() + ".lock";
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, "1").stored());
    ASSERT_TRUE(QFileInfo::exists(lock));
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0644), 0);
    programFileForAnyUser();
    if (HasFatalFailure())
        return;
    const auto toNobody = [](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    };
    toNobody(root.dir());
    QDirIterator it(root.dir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != lock)
            toNobody(path);
    }
    QTemporaryDir home;
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), kNobody, kNobody), 0);

    const int program =
        ::open(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUsersRoot, root.dir());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.remove("XDG_RUNTIME_DIR");
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.setChildProcessModifier([] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(127);
    });
    // The child's own descriptor, until its exec closes it.
    user.start(QStringLiteral("/proc/self/fd/%1").arg(program), {"--gtest_filter=" + QString(kUsersHalf)});
    const bool finished = user.waitForFinished(300000);
    ::close(program);
    ASSERT_TRUE(finished) << user.errorString().toStdString();
    const QString output = QString::fromLocal8Bit(user.readAll());
    EXPECT_EQ(user.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] " + QString(kUsersHalf))) << output.toStdString();
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"), "002");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

namespace {

// The user's half of the test above, in a process of its own: /lng2 on the machine root prepared
// there stores the language and restarts the program, with no message. It is a test only in that
// process, so no other run lists it.
class UsersLanguageSwitch : public ::testing::Test {
    void TestBody() override {
        ensureApplication();
        TestRoot root(qEnvironmentVariable(kUsersRoot));
        QStringList messages;
        QStringList launched;
        modMsgBox::setHandler([&](const modMsgBox::Request& r) {
            messages << r.text;
            return int(modMsgBox::vbOK);
        });
        modMain::setLauncher([&](QProcess& process) {
            launched << process.program() + " " + process.arguments().join(' ');
            return 0;
        });
        EXPECT_FALSE(modMain::Main({"/lng2"}));
        modMain::shutdown();
        EXPECT_EQ(launched.size(), 1);
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(clsRegistry().ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                             "SOFTWARE\\TalvoSysteme\\TalvoUpdate", "lng"),
                  "002");
        modMsgBox::setHandler({});
        modMain::setLauncher({});
    }
};

[[maybe_unused]] const bool usersHalfRegistered = [] {
    if (!std::getenv(kUsersRoot))
        return false;
    ::testing::RegisterTest("SettingsFileAsTheUser", "SwitchesTheLanguage", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> ::testing::Test* { return new UsersLanguageSwitch; });
    return true;
}();

} // namespace

// Another program holds the settings file's lock, or its lock file's, for as long as it runs (longer
// than the test waits): a language switch waits for it no longer than the bound, the window answering
// meanwhile, and then restarts nothing. The user is told that the language was not changed and why, the
// text log names the held file, and the program goes on in its language with the file as it was.
TEST_F(SettingsFileTest, ALanguageSwitchWhoseSettingsAnotherProgramHoldsEndsItsWaitAndSaysWhy) {
    storeWhatStartUpStores();
    const QString call = ".WriteRegistry(-2147483646, " + key + ", lng, 4, 2)";
    for (const QString& file : heldFiles()) {
        SCOPED_TRACE(file.toStdString());
        messages.clear();
        launched.clear();
        const QByteArray before = readFile(root.registryFile());
        const qsizetype logBefore = logText().size();
        // The turns of the event loop while the switch's write waits: begun and not yet ended.
        int turnsWhileWaiting = 0;
        QTimer turns;
        turns.setInterval(20);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const QString log = logText().mid(logBefore);
            if (log.contains(call) && !log.contains(call + " fehlgeschlagen"))
                ++turnsWhileWaiting;
        });
        turns.start();
        LockHolder holder(file);
        ASSERT_TRUE(holder.holds());
        EXPECT_TRUE(modMain::Main({"/lng2"}));
        turns.stop();
        // The wait ended by the bound, not by the holder's end.
        EXPECT_TRUE(holder.stillHolds());
        pump();
        EXPECT_EQ(launched, QStringList());
        EXPECT_EQ(messages, QStringList{"Die Sprache konnte nicht geändert werden. Talvo Update läuft in der "
                                        "bisherigen Sprache weiter." +
                                        heldCause(file)});
        EXPECT_GT(turnsWhileWaiting, 0);
        // The holder named wherever the system's record of locks names it.
        const QString holderNamed =
            holder.listedBySystem() ? QStringLiteral(" (process %1)").arg(holder.pid()) : QString();
        EXPECT_TRUE(logText().mid(logBefore).contains(call + " fehlgeschlagen: lock \"" + file +
                                                      "\": " + Cause::text(Cause::kHeldByAnother) +
                                                      holderNamed + "\r\n"))
            << logText().mid(logBefore).toStdString();
        EXPECT_EQ(modRes::language(), 1);
        EXPECT_EQ(readFile(root.registryFile()), before);
        holder.release();
        end();
    }
}

// The program's end while another program holds the settings' lock for as long as it runs: the end
// comes after one bounded wait, not one for each setting, and the user is told, in the run's language,
// which setting of the run was not kept and why, with the held file; the text log names it too.
TEST_F(SettingsFileTest, TheEndWithTheSettingsHeldByAnotherProgramComesAndSaysWhatWasNotKept) {
    storeWhatStartUpStores();
    for (const qint16 language : {1, 2})
        for (const QString& file : heldFiles()) {
            SCOPED_TRACE(file.toStdString() + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            messages.clear();
            ASSERT_TRUE(modMain::Main({}));
            pump();
            // A setting the user changed in the settings window.
            modMain::novxInterface()->setSetting("updpack", "C:\\Update");
            const qsizetype logBefore = logText().size();
            LockHolder holder(file);
            ASSERT_TRUE(holder.holds());
            modMain::endProgram();
            pump();
            EXPECT_TRUE(holder.stillHolds());
            EXPECT_EQ(messages, QStringList{heldAtTheEnd(language, "updpack = C:\\Update", file)});
            const QString log = logText().mid(logBefore);
            EXPECT_EQ(
                log.count(") fehlgeschlagen: lock \"" + file + "\": " + Cause::text(Cause::kHeldByAnother)),
                1)
                << log.toStdString();
            EXPECT_TRUE(log.contains(
                QRegularExpression("SaveReg: [0-9]+ weitere Einstellungen nicht geschrieben: "
                                   "lock \"" +
                                   QRegularExpression::escape(file) +
                                   "\": " + QRegularExpression::escape(Cause::text(Cause::kHeldByAnother)))))
                << log.toStdString();
            holder.release();
            modMain::shutdown();
            EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"), "###Not Found###");
        }
}

// Another program holds the settings' lock, or its lock file's, for as long as it runs while the
// program starts with values to store (the language, where the text log lies) and, in one row, a
// language switch: the start waits for the lock once in
// all, not once for each value (the waits are counted as the lock reports each, never timed), and
// the program comes all the same. What could not be stored before the text log existed is in the log
// once it opens, with the held file; the values not tried are counted there; the switch says why
// the language was not changed.
TEST_F(SettingsFileTest, AStartWithTheSettingsHeldByAnotherProgramWaitsOnceInAll) {
    const LockSeams seams(std::chrono::milliseconds(500));
    QStringList waits;
    FileLock::setHeldHook([&](const QString& file) { waits << file; });
    const QString logFile = root.native(AppInfo::programFolder() + "\\Novatrix.log");
    const struct Case {
        QString held;
        QStringList arguments;
        int untried;
        QStringList messages;
    } cases[] = {
        {root.registryFile() + ".lock", {}, 1, {}},
        {root.registryFile(),
         {"/lng2"},
         2,
         {"Die Sprache konnte nicht geändert werden. Talvo Update läuft in der bisherigen Sprache weiter." +
          heldCause(root.registryFile())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.toStdString());
        for (const char* name : {"lng", "installog"})
            ASSERT_TRUE(RegistryStore().deleteValue(RegHive::LocalMachine, key, name) ||
                        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name) == "###Not Found###");
        // The text log lies where a start names it that finds no title set yet.
        AppInfo::setTitle(QString());
        messages.clear();
        launched.clear();
        waits.clear();
        const QByteArray before = readFile(root.registryFile());
        const qsizetype logBefore = readFile(logFile).size();
        LockHolder holder(c.held);
        ASSERT_TRUE(holder.holds());
        EXPECT_TRUE(modMain::Main(c.arguments));
        pump();
        EXPECT_TRUE(holder.stillHolds());
        EXPECT_EQ(waits, QStringList{c.held});
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(launched, QStringList());
        EXPECT_EQ(messages, c.messages);
        const QString log = QString::fromLatin1(readFile(logFile).mid(logBefore));
        EXPECT_TRUE(log.contains(".WriteRegistry(-2147483646, " + key +
                                 ", lng, 4, 1) fehlgeschlagen: lock \"" + c.held +
                                 "\": " + Cause::text(Cause::kHeldByAnother)))
            << log.toStdString();
        EXPECT_TRUE(
            log.contains(QStringLiteral("Main: %1 weitere Einstellungen nicht geschrieben: lock \"%2\": %3")
                             .arg(c.untried)
                             .arg(c.held, Cause::text(Cause::kHeldByAnother))))
            << log.toStdString();
        EXPECT_EQ(readFile(root.registryFile()), before);
        holder.release();
        end();
    }
}

// The settings file damaged while the program runs (it no longer reads as a registry file): the end
// tells the user in the run's language which setting was not kept, for a damaged settings file, and the
// text log names the file and that cause. The damaged file is not written over.
TEST_F(SettingsFileTest, ASettingsFileDamagedWhileTheProgramRunsIsNamedAsSuchAtTheEnd) {
    storeWhatStartUpStores();
    const QString file = root.registryFile();
    const struct Case {
        qint16 language;
        QString causeLine;
        QString cause;
    } cases[] = {
        {1, "Ursache: \"" + file + "\": Die Einstellungsdatei ist beschädigt.",
         "Die Einstellungsdatei ist beschädigt."},
        {2, "Cause: \"" + file + "\": The settings file is damaged.", "The settings file is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        const QByteArray intact = readFile(file);
        messages.clear();
        ASSERT_TRUE(modMain::Main({}));
        pump();
        modMain::novxInterface()->setSetting("updpack", "C:\\Update");
        const qsizetype logBefore = logText().size();
        const QByteArray damaged = "kein Registry-Export\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n";
        writeFile(file, damaged);
        modMain::endProgram();
        pump();
        modMain::shutdown();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("\r\n\r\nupdpack = C:\\Update\r\n\r\n"))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith("\r\n\r\n" + c.causeLine)) << messages[0].toStdString();
        EXPECT_EQ(readFile(file), damaged);
        writeFile(file, intact);
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains(" fehlgeschlagen: Einstellungsdatei \"" + file +
                                 "\" nicht lesbar: " + c.cause + " (Zeile 1: "))
            << log.toStdString();
    }
}

// A language switch whose settings' lock the settings' drive refuses with what a network drive answers:
// the user is told that the language was not changed and why, in the program's words, never in the
// system's English; the message and the text log name the lock file and the same cause. The lock's test hook
// stands in for the drive, for the settings' lock file alone.
TEST_F(SettingsFileTest, ALanguageSwitchThatANetworkDriveRefusesSaysWhyInTheProgramsWords) {
    storeWhatStartUpStores();
    const QString lockFile = root.registryFile() + ".lock";
    const QString call = ".WriteRegistry(-2147483646, " + key + ", lng, 4, 2)";
    const struct Case {
        int error;
        QString cause;
    } cases[] = {
        {ESTALE, "Die Datei auf dem Netzlaufwerk ist nicht mehr vorhanden oder wurde ersetzt."},
        {ETIMEDOUT, "Das Netzlaufwerk hat nicht rechtzeitig geantwortet."},
        {EHOSTDOWN, "Die Verbindung zum Netzlaufwerk ist unterbrochen."},
        {EBADF, "Die Datei ist nicht so geöffnet, wie es dieser Vorgang verlangt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        messages.clear();
        launched.clear();
        const QByteArray before = readFile(root.registryFile());
        const qsizetype logBefore = logText().size();
        const LockSeams seams;
        ASSERT_TRUE(seams.refuseLocksOf(lockFile, c.error));
        const bool started = modMain::Main({"/lng2"});
        FileLock::setLockHook({});
        EXPECT_TRUE(started);
        pump();
        EXPECT_EQ(launched, QStringList());
        EXPECT_EQ(messages, QStringList{"Die Sprache konnte nicht geändert werden. Talvo Update läuft in der "
                                        "bisherigen Sprache weiter.\r\n\r\nUrsache: \"" +
                                        lockFile + "\": " + c.cause});
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains(call + " fehlgeschlagen: lock \"" + lockFile + "\": " + c.cause + "\r\n"))
            << log.toStdString();
        EXPECT_EQ(modRes::language(), 1);
        EXPECT_EQ(readFile(root.registryFile()), before);
        end();
    }
}

// The update CD's pack sets a setting of the program (the settings action on novx56) beside a file it
// copies, while another program holds the settings' lock from after the start to past the end: the
// installation succeeds, and at the end the user is told, in the run's language, that the pack's
// setting was not kept and why; the text log names the held file. Nothing of the run's reaches the file.
TEST_F(SettingsFileTest, APacksSettingThatTheHeldSettingsDidNotTakeIsToldAtTheEnd) {
    storeWhatStartUpStores();
    const LockSeams seams(std::chrono::milliseconds(300));
    QDir(root.dir()).mkpath("cd/Update");
    writeFile(root.dir() + "/cd/update.inf", "[update]\r\nsource=Update\r\n");
    PackBuilder()
        .info("Handbuch 2026", 1, 1, "Das neue Handbuch")
        .item(copyItem(1, "Handbuch", "handbuch.txt", "C:\\Handbuch"))
        .item({2,
               "Einstellung",
               "",
               QByteArray(),
               9,
               "",
               {"novx56"},
               {{"chgset", {{"name", "demo"}, {"value", "1"}, {"overwrite", "True"}, {"create", "True"}}}}})
        .writeVrk(root.dir() + "/cd/Update/rnv_handbuch.vrk");
    cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
    const QString lockFile = root.registryFile() + ".lock";
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        messages.clear();
        const QByteArray before = readFile(root.registryFile());
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->UpdatePackCount(), 1);
        std::optional<LockHolder> holder;
        holder.emplace(lockFile);
        ASSERT_TRUE(holder->holds());
        emit install->picNext->clicked();
        pump();
        ASSERT_EQ(install->currentFrame(), 3);
        EXPECT_EQ(messages, QStringList());
        // The success page's button ends the program inside the program's own event loop, as the program
        // runs, with the message boxes the user sees.
        modMsgBox::setHandler({});
        QtMessageBoxes shown;
        QTimer::singleShot(0, install, [install] { emit install->picNext->clicked(); });
        EXPECT_TRUE(runEventLoopUntilQuit()) << "the program did not end";
        modMain::shutdown();
        modMsgBox::setHandler([this](const modMsgBox::Request& r) {
            messages << r.text;
            return answer;
        });
        EXPECT_TRUE(holder->stillHolds());
        EXPECT_EQ(shown.texts, QStringList{heldAtTheEnd(language, "demo = 1", lockFile)});
        EXPECT_EQ(readFile(root.registryFile()), before);
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(
            log.contains(", demo, 1, 1) fehlgeschlagen: lock \"" + lockFile +
                         "\": " + Cause::text(Cause::kHeldByAnother)) ||
            log.contains(QRegularExpression("SaveReg: [0-9]+ weitere Einstellungen nicht geschrieben: "
                                            "lock \"" +
                                            QRegularExpression::escape(lockFile))))
            << log.toStdString();
        holder.reset();
    }
}

// The settings' lock file left by root for root alone (mode 600), the program run as an ordinary user:
// where the user may write the machine root, the user's setting is stored at the end with nothing said,
// under a lock file of the program's own that takes the place of root's; where the root folder is
// root's too, the end tells the user, in the run's language, that the setting was not kept, with the
// lock file and its cause.
TEST_F(SettingsFileTest, ALockFileThatOnlyRootMayReadGivesWayToOneOfTheProgramsOwnOrIsNamed) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    storeWhatStartUpStores();
    const QString lock = root.registryFile() + ".lock";
    const struct Case {
        const char* what;
        qint16 language;
        bool folderTakes; // the root folder is the user's
        QString message;  // empty: none, the setting stored
    } cases[] = {
        {"a root folder the user may write", 1, true, ""},
        {"a root folder of root's", 1, false,
         "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des Programms "
         "verloren:\r\n\r\nupdpack = C:\\Update\r\n\r\nUrsache: \"" +
             lock + "\": Der Zugriff wurde verweigert."},
        {"a root folder of root's, in English", 2, false,
         "These settings could not be stored and are lost as the program ends:\r\n\r\nupdpack = "
         "C:\\Update\r\n\r\nCause: \"" +
             lock + "\": Access was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    faults << what;
            };
            check(handTreeTo(root.dir(), OtherUser::kNobody) &&
                      ::chown(QFile::encodeName(lock).constData(), 0, 0) == 0 &&
                      ::chmod(QFile::encodeName(lock).constData(), 0600) == 0 &&
                      (c.folderTakes || (::chown(QFile::encodeName(root.dir()).constData(), 0, 0) == 0 &&
                                         ::chmod(QFile::encodeName(root.dir()).constData(), 0755) == 0)),
                  "the root handed to nobody, its lock file root's");
            check(OtherUser::actAs(OtherUser::kNobody), "user changed");
            check(modMain::Main({}), "the start ended the program");
            pump();
            if (const auto novx = modMain::novxInterface())
                novx->setSetting("updpack", "C:\\Update");
            modMain::endProgram();
            pump();
            modMain::shutdown();
            check(OtherUser::actAsRoot(), "user changed back");
            check(messages == (c.message.isEmpty() ? QStringList() : QStringList{c.message}),
                  "messages: " + messages.join(" | "));
            check(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack") ==
                      (c.message.isEmpty() ? "C:\\Update" : "###Not Found###"),
                  "the setting stored where it could be");
            struct stat st;
            check(::lstat(QFile::encodeName(lock).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                      st.st_uid == (c.folderTakes ? OtherUser::kNobody : 0u),
                  "the lock file the user's own where the folder takes one, else root's");
            check(c.folderTakes ||
                      logText().contains("fehlgeschlagen: lock \"" + lock + "\": " + Cause::text(EACCES)),
                  "the log names the lock file: " + logText().right(2000));
        });
    }
}

// The machine root's folder left root's (not writable by the user) while the settings file and its lock
// file are the user's, the program run as an ordinary user: the settings file cannot be replaced, so the
// end tells the user, in the run's language, that the setting was not kept, naming the folder that
// refused the settings' new file with the denied access. The settings file stays as it was.
TEST_F(SettingsFileTest, ASettingsFolderTheUserMayNotWriteIsNamedAtTheEnd) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    storeWhatStartUpStores();
    const QString file = root.registryFile();
    const struct Case {
        qint16 language;
        QString message;
    } cases[] = {
        {1, "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des Programms "
            "verloren:\r\n\r\nupdpack = C:\\Update\r\n\r\nUrsache: \"" +
                root.dir() + "\": Der Zugriff wurde verweigert."},
        {2, "These settings could not be stored and are lost as the program ends:\r\n\r\nupdpack = "
            "C:\\Update\r\n\r\nCause: \"" +
                root.dir() + "\": Access was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        const QByteArray before = readFile(file);
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    faults << what;
            };
            check(handTreeTo(root.dir(), OtherUser::kNobody) &&
                      ::chown(QFile::encodeName(root.dir()).constData(), 0, 0) == 0 &&
                      ::chmod(QFile::encodeName(root.dir()).constData(), 0755) == 0,
                  "the root handed to nobody, its folder root's");
            check(OtherUser::actAs(OtherUser::kNobody), "user changed");
            check(modMain::Main({}), "the start ended the program");
            pump();
            if (const auto novx = modMain::novxInterface())
                novx->setSetting("updpack", "C:\\Update");
            modMain::endProgram();
            pump();
            modMain::shutdown();
            check(OtherUser::actAsRoot(), "user changed back");
            check(messages == QStringList{c.message}, "messages: " + messages.join(" | "));
            check(readFile(file) == before, "the settings file changed");
            check(logText().contains("Einstellungsdatei \"" + file +
                                     "\" nicht geschrieben: neue Datei daneben "
                                     "nicht angelegt: " +
                                     Cause::text(EACCES)),
                  "the log names the settings file: " + logText().right(2000));
        });
    }
}

// The program's end while running code (an installation the end came in the middle of) still holds the
// product registry, with the settings' lock held by another program: the settings are written back as
// the program ends all the same, the user is told then, in the run's language, which setting of the run
// was not kept and why, and the text log names the held file. Let go later, the store writes nothing
// more and says nothing more.
TEST_F(SettingsFileTest, TheEndWhileRunningCodeHoldsTheSettingsToldWhatWasNotKept) {
    storeWhatStartUpStores();
    const LockSeams seams(std::chrono::milliseconds(300));
    const QString lockFile = root.registryFile() + ".lock";
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        messages.clear();
        ASSERT_TRUE(modMain::Main({}));
        pump();
        modMain::novxInterface()->setSetting("updpack", "C:\\Update");
        std::shared_ptr<clsTalvoProduct> running = modMain::products();
        const qsizetype logBefore = logText().size();
        std::optional<LockHolder> holder;
        holder.emplace(lockFile);
        ASSERT_TRUE(holder->holds());
        modMain::endProgram();
        pump();
        EXPECT_EQ(messages, QStringList{heldAtTheEnd(language, "updpack = C:\\Update", lockFile)});
        EXPECT_TRUE(logText().mid(logBefore).contains(
            QRegularExpression("SaveReg: [0-9]+ weitere Einstellungen nicht geschrieben: lock \"" +
                               QRegularExpression::escape(lockFile) +
                               "\": " + QRegularExpression::escape(Cause::text(Cause::kHeldByAnother)))))
            << logText().mid(logBefore).toStdString();
        holder.reset();
        const QByteArray before = readFile(root.registryFile());
        running.reset();
        modMain::shutdown();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(readFile(root.registryFile()), before);
    }
}
