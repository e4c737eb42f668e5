#include "AppFixture.h"
#include "db/Account.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessLauncher.h"
#include "platform/RegistryStore.h"
#include "products/clsProductInterface.h"
#include "support/FileIdentity.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"
#include "ui/FormBase.h"

#include <QCloseEvent>
#include <QTimer>

#include <functional>

namespace {

class StartUpTest : public AppFixture {};

} // namespace

TEST_F(StartUpTest, SplitsTheCommandLineQuotedPartsFirstThenFromRightToLeft) {
    struct Case {
        QString cmd;
        QStringList elements;
    };
    const Case cases[] = {
        {"a \"b c\" d", {"b c", "d", "", "a"}},
        {"x  y", {"y", "", "x"}},
        {"ab\"c", {"ab\"c"}},
        {"", {}},
        {"\"\" z", {"", "z", ""}},
        {"\"C:\\u v\\a.vrk\" /updatecheck", {"C:\\u v\\a.vrk", "/updatecheck", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modMain::splitCommand(c.cmd), c.elements) << c.cmd.toStdString();
    EXPECT_EQ(modMain::argumentText({"/cd", "C:\\u v\\a.vrk"}), "/cd \"C:\\u v\\a.vrk\"");
}

TEST_F(StartUpTest, TheFirstModeInArrayOrderWins) {
    root.writeFile("C:\\u\\a.vrk", "pack");
    root.writeFile("C:\\u v\\a.vrk", "pack");
    root.writeFile("C:\\u\\B.VRK", "pack");
    root.writeFile("C:\\u\\c.zip", "pack");
    root.writeFile("C:\\u\\empty.vrk", "");
    struct Case {
        QStringList args;
        QString mode;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/cd", "C:\\u\\a.vrk"}, "commandline"},
        {{"C:\\u\\a.vrk", "/cd"}, "cd"},
        {{"C:\\u v\\a.vrk", "/updatecheck"}, "commandline"}, // the quoted pack comes first
        {{"/updatecheck", "/cd"}, "cd"},
        {{"/cd", "/updatecheck"}, "updcheck"},
        {{"C:\\u\\B.VRK"}, "commandline"},
        {{"C:\\u\\c.zip"}, ""},
        {{"C:\\u\\empty.vrk"}, ""},
        {{"C:\\u\\missing.vrk"}, ""},
        {{"/ai=fontel", "/ignoreprevinstance"}, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(modMain::Main(c.args)) << c.args.join(' ').toStdString();
        EXPECT_EQ(selectedMode(), c.mode) << c.args.join(' ').toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    }
}

TEST_F(StartUpTest, TheLanguageComesFromTheRegistry) {
    struct Case {
        std::optional<QVariant> stored; // none: no value
        qint16 language;
        QString written; // "lng" afterwards
    };
    const Case cases[] = {
        {std::nullopt, 1, "001"},
        {QVariant("x"), 1, "001"},
        {QVariant(99), 1, "001"}, // numeric, but no language: taken as 1
        {QVariant(2), 2, "002"},
    };
    for (const Case& c : cases) {
        RegistryStore().deleteValue(RegHive::LocalMachine, key, "lng");
        if (c.stored) {
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng",
                                          c.stored->typeId() == QMetaType::Int ? 4 : 1, *c.stored)
                            .stored());
        }
        ASSERT_TRUE(modMain::Main({}));
        EXPECT_EQ(modRes::language(), c.language);
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"), c.written);
        EXPECT_EQ(AppInfo::title(), "Talvo Update");
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

TEST_F(StartUpTest, LngRestartsInTheOtherLanguage) {
    ASSERT_FALSE(modMain::Main({"/lng2", "/cd"}));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].endsWith(" /ignoreprevinstance /lng2 /cd")) << launched[0].toStdString();
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"), "002");
    EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, key, "lng")->type, RegValue::Dword);
    pump();
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    modMain::shutdown();
    // The same language, or no language at all: no restart.
    for (const QString& arg : {QString("/lng2"), QString("/lng3"), QString("/lngx"), QString("/LNG1")}) {
        launched.clear();
        ASSERT_TRUE(modMain::Main({arg})) << arg.toStdString();
        EXPECT_TRUE(launched.isEmpty()) << arg.toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// A "/lng" restart that the system does not start (the program missing, a file without the execute bit,
// a folder, bytes that are no program), started by the real launcher: the language is stored for the
// next start, and the program ends with a message in the language it ran in that names the program's
// file and the system's cause, as it reached the launcher through its failure pipe; the text log says
// it too.
TEST_F(StartUpTest, ALanguageRestartThatCannotStartSaysWhyInTheProgramsLanguage) {
    const QString folder = AppInfo::programFolder();
    root.writeFile(folder + "\\Text.exe", "kein Programm");
    ASSERT_TRUE(
        QFile::setPermissions(root.native(folder + "\\Text.exe"), QFile::ReadOwner | QFile::WriteOwner));
    root.writeFile(folder + "\\Bytes.exe", QByteArray(64, '\x01'));
    ASSERT_TRUE(QFile::setPermissions(root.native(folder + "\\Bytes.exe"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    root.makeDir(folder + "\\Ordner.exe");
    const struct Case {
        const char* what;
        QString program; // the program started, by its Windows path
        int cause;
    } cases[] = {
        {"missing", folder + "\\Fehlt.exe", ENOENT},
        {"without the execute bit", folder + "\\Text.exe", EACCES},
        {"a folder", folder + "\\Ordner.exe", EACCES},
        {"no program", folder + "\\Bytes.exe", ENOEXEC},
    };
    for (const qint16 language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            modMain::setLauncher([&](QProcess& process) {
                process.setProgram(root.native(c.program));
                int error = 0;
                EXPECT_FALSE(ProcessLauncher::startDetachedExactly(QFile::encodeName(process.program()),
                                                                   {"/ignoreprevinstance"}, {}, &error));
                return error;
            });
            messages.clear();
            const qsizetype logBefore = logText().size();
            EXPECT_FALSE(modMain::Main({language == 1 ? "/lng2" : "/lng1"}));
            pump();
            modRes::setLanguage(language);
            EXPECT_EQ(messages, QStringList{modRes::langText(25) + "\r\n\r\n" + c.program + "\r\n\r\n" +
                                            modRes::langText(5920) + " " + Cause::text(c.cause)});
            EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"),
                      language == 1 ? "002" : "001");
            const QString log = logText().mid(logBefore);
            EXPECT_TRUE(log.contains(QString::fromLatin1(Cp1252::fromUnicode(
                "Neustart nicht gestartet: \"" + c.program + "\": " + Cause::text(c.cause) + "\r\n"))))
                << log.toStdString();
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
            modMain::shutdown();
        }
    }
}

TEST_F(StartUpTest, ASecondInstanceEndsAfterItsLogLine) {
    InstanceLock first(root.dir() + "/TalvoUpdate.lock");
    ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
    EXPECT_FALSE(modMain::Main({"/cd"}));
    EXPECT_TRUE(logText().contains("Beenden => Es läuft bereits eine Instanz"));
    EXPECT_FALSE(logText().contains("modeselected"));
    pump();
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    modMain::shutdown();
    EXPECT_TRUE(modMain::Main({"/ignoreprevinstance"}));
    EXPECT_EQ(selectedMode(), "");
}

TEST_F(StartUpTest, TheAnimationFilesAreAnnouncedOnceThenEachWrittenOne) {
    root.writeFile("C:\\Programme\\TalvoUpdate\\ff.tmp", "alt");
    ASSERT_TRUE(modMain::Main({}));
    const QString text = logText();
    EXPECT_EQ(text.count("avi-files aus Resource auspacken"), 1);
    const qsizetype at = text.indexOf("avi-files aus Resource auspacken\r\n");
    ASSERT_GE(at, 0);
    // Only the missing file is written, with its own line right after.
    const QString next = text.mid(at).section("\r\n", 1, 1);
    EXPECT_TRUE(next.endsWith("avi-file filemove ausgepackt nach: C:\\Programme\\TalvoUpdate\\fm.tmp"))
        << next.toStdString();
    EXPECT_FALSE(text.contains("avi-file findfile"));
}

TEST_F(StartUpTest, AnInstanceBesideAnotherTakesTheLockOnceTheOtherHasEnded) {
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    // Whether a plain start would now be stopped: the lock is held.
    const auto lockHeld = [&] {
        InstanceLock probe(lockFile);
        return probe.tryTake() == InstanceLock::Result::HeldByAnother;
    };
    const auto retryTimer = [] {
        return QCoreApplication::instance()->findChild<QTimer*>("instanceLockRetry");
    };
    // With no other instance a restarted one takes the lock at once.
    ASSERT_TRUE(modMain::Main({"/ignoreprevinstance"}));
    EXPECT_TRUE(lockHeld());
    EXPECT_EQ(retryTimer(), nullptr);
    modMain::endProgram();
    pump();
    modMain::shutdown();
    EXPECT_FALSE(lockHeld());

    // Beside an older instance it runs without the lock and tries again until the older one ends.
    InstanceLock older(lockFile);
    ASSERT_EQ(older.tryTake(), InstanceLock::Result::Taken);
    ASSERT_TRUE(modMain::Main({"/ignoreprevinstance"}));
    EXPECT_EQ(selectedMode(), "");
    QTimer* retry = retryTimer();
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());
    QMetaObject::invokeMethod(retry, "timeout"); // the older one still runs
    EXPECT_TRUE(retry->isActive());
    older.release();
    QMetaObject::invokeMethod(retry, "timeout");
    EXPECT_TRUE(lockHeld());
    pump();
    EXPECT_EQ(retryTimer(), nullptr);
    // A plain start is stopped again.
    EXPECT_EQ(older.tryTake(), InstanceLock::Result::HeldByAnother);
}

TEST_F(StartUpTest, AnAccountFileOthersMayReadIsReportedWithoutTheAccount) {
    const QString file = root.native(AppInfo::accountFile());
    const Account account = Account::load(file);
    ASSERT_TRUE(account.isValid());
    // As the builders write it: nothing to report.
    ASSERT_TRUE(modMain::Main({}));
    EXPECT_FALSE(logText().contains("Kontodatei"));
    modMain::endProgram();
    pump();
    modMain::shutdown();

    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    ASSERT_TRUE(modMain::Main({}));
    const QString text = logText();
    EXPECT_TRUE(text.contains("Warnung: Kontodatei C:\\Programme\\TalvoUpdate\\account ist für andere lesbar "
                              "(Rechte 0644, erwartet 0600)"));
    EXPECT_FALSE(text.contains(account.password));
}

// An account file that is no regular file of bounded size (a pipe with or without a writer, a link to
// a device of endless zeros, a folder, a file beyond the bound) met by the assembled program: it neither
// waits nor reads without end, and the text log says why the file cannot be read. Each row runs in a
// process of its own with little memory to spare and a watchdog that ends one that stops answering,
// which fails the row.
TEST_F(StartUpTest, AnAccountFileThatCannotBeReadIsReportedAndNothingWaits) {
    expectNoFaultsWithEachOddFile(Account::kMaxBytes, [&](const OddFiles::Kind& kind, QStringList& faults) {
        const QString file = root.native(AppInfo::accountFile());
        if (!QFile::remove(file) || !kind.make(file))
            faults << "entry not made";
        modMain::Main({});
        pump();
        const QString line =
            "Kontodatei " + AppInfo::accountFile() + " nicht lesbar: " + Cause::text(kind.cause) + "\r\n";
        if (!logText().contains(line))
            faults << "log line " + line + " in " + logText().right(3000);
        modMain::endProgram();
        pump();
        modMain::shutdown();
    });
}

// The message speaks the language of the start and names the program's file that is missing.
TEST_F(StartUpTest, WithoutTheSettingsStoreTheProgramEndsWithItsMessage) {
    EXPECT_TRUE(
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "exename", 1, "C:\\Nirgends\\TalvoUpdate.exe")
            .stored());
    const std::pair<const char*, const char*> cases[] = {
        {"1", "Ein Problem verhindet das Starten von Talvo Update. Bitte installieren Sie das Progamm neu."},
        {"2", "A problem prevents Talvo Update from starting. Please install the program again."},
    };
    for (const auto& [language, text] : cases) {
        SCOPED_TRACE(language);
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 1, language).stored());
        messages.clear();
        EXPECT_FALSE(modMain::Main({}));
        // The program's file that the settings name is the file to fix.
        EXPECT_EQ(messages, QStringList{QString(text) + "\r\n\r\n" +
                                        modRes::causeLine({ENOENT, "C:\\Nirgends\\TalvoUpdate.exe"})});
        EXPECT_TRUE(logText().contains("Interface von Novatrix nicht geladen - Programm beenden"));
        pump();
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        modMain::shutdown();
    }
}

TEST_F(StartUpTest, TheWorkgroupFileDefaultsToTheProgramFolder) {
    RegistryStore().deleteValue(RegHive::LocalMachine, key, "sysdb");
    ASSERT_TRUE(modMain::Main({}));
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "sysdb"),
              "C:\\Programme\\TalvoUpdate\\system.mdw");
    modMain::endProgram();
    pump();
    modMain::shutdown();
    // Without the file nothing is written (and the settings store cannot start).
    RegistryStore().deleteValue(RegHive::LocalMachine, key, "sysdb");
    QFile::remove(root.native("C:\\Programme\\TalvoUpdate\\system.mdw"));
    EXPECT_FALSE(modMain::Main({}));
    EXPECT_FALSE(RegistryStore().value(RegHive::LocalMachine, key, "sysdb").has_value());
}

namespace {

// A window that ends the program again while it is being closed, as the installation window does.
class Reentrant : public FormBase {
public:
    Reentrant(const QString& name, QStringList& closed) : FormBase(name, {}), m_closed(closed) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        m_closed << objectName();
        modMain::endProgram(); // nested: returns at once
        FormBase::closeEvent(event);
    }

private:
    QStringList& m_closed;
};

} // namespace

TEST_F(StartUpTest, EndProgramReleasesTheObjectsThenUnloadsTheWindowsLastFirst) {
    ASSERT_TRUE(modMain::Main({}));
    pump();
    auto novx = modMain::novxInterface();
    ASSERT_NE(novx, nullptr);
    novx->setSetting("neu", "wert");
    novx.reset();
    QStringList closed;
    new Reentrant("first", closed);
    new Reentrant("second", closed);
    modMain::endProgram();
    EXPECT_EQ(modMain::logger(), nullptr);
    EXPECT_EQ(modMain::products(), nullptr);
    // The settings store wrote its settings back; the log wrote its end line.
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "neu"), "wert");
    EXPECT_TRUE(logText().trimmed().endsWith("clsUpdlog.Class_Terminate()"));
    EXPECT_EQ(closed, (QStringList{"second", "first"}));
    pump();
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    modMain::endProgram(); // again: nothing left to do
}

// A start that finds the registry as the last one left it (the settings store writes every setting
// back at its release) leaves the file alone; a setting changed during the run is still written.
TEST_F(StartUpTest, AStartThatChangesNothingLeavesTheRegistryFileAlone) {
    const auto run = [&](const std::function<void()>& whileRunning) {
        ASSERT_TRUE(modMain::Main({}));
        pump();
        whileRunning();
        modMain::endProgram();
        pump();
        modMain::shutdown();
    };
    run([] {});
    const QString file = root.registryFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QByteArray identity = fileIdentity(file);
    const qsizetype logSize = logText().size();

    run([] {});
    EXPECT_GT(logText().size(), logSize); // the second start did run and log
    EXPECT_EQ(fileIdentity(file), identity);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb"), installDb);

    run([] {
        auto novx = modMain::novxInterface();
        ASSERT_NE(novx, nullptr);
        novx->setSetting("neu", "wert");
    });
    EXPECT_NE(fileIdentity(file), identity);
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "neu"), "wert");
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb"), installDb);
}
