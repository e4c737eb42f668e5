#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "platform/RegistryStore.h"
#include "support/FullDisk.h"
#include "support/RealDialogs.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace {

const QString kNoSpace = "\r\n\r\nUrsache: Auf dem Datenträger ist kein Speicherplatz mehr frei.";
const QString kNoSpaceEnglish = "\r\n\r\nCause: There is no space left on the device.";

QByteArray readFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the disk does not take, met by the assembled program: the user hears of a change that asked
// for a write and was lost, and the text log names what failed and why.
class UnkeptWritesTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    void setLanguage(qint16 language) {
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language);
    }
    QByteArray registryFile() const { return readFile(root.registryFile()); }
    // The files beside the registry file: no temporary one stays.
    QStringList besideRegistry() const {
        return QDir(root.dir()).entryList({"registry.reg*"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

// A language switch whose language the registry does not take restarts nothing: the user is told, in
// the language the program has, that the language could not be changed and why, and the program goes
// on in its language. The log names the value and the cause.
TEST_F(UnkeptWritesTest, ALanguageSwitchThatCannotBeStoredRestartsNothingAndSaysWhy) {
    const struct Case {
        qint16 language;
        QString argument;
        QString message;
    } cases[] = {
        {1, "/lng2",
         "Die Sprache konnte nicht geändert werden. Talvo Update läuft in der bisherigen Sprache weiter." +
             kNoSpace},
        {2, "/lng1",
         "The language could not be changed. Talvo Update goes on in the language it has." + kNoSpaceEnglish},
    };
    // Where the text log lies is stored before the disk fills.
    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                      AppInfo::programFolder() + "\\Novatrix.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        setLanguage(c.language);
        messages.clear();
        launched.clear();
        const QByteArray before = registryFile();
        {
            FullDisk disk(0, "registry.reg");
            ASSERT_TRUE(modMain::Main({c.argument}));
            pump();
            EXPECT_EQ(launched, QStringList());
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_EQ(modRes::language(), c.language);
            frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisible());
            EXPECT_TRUE(logText().contains(
                QStringLiteral(".WriteRegistry(-2147483646, %1, lng, 4, %2) fehlgeschlagen: "
                               "write: No space left on device")
                    .arg(key, c.argument.right(1))))
                << logText().right(1500).toStdString();
            // The settings store keeps the language it has: the end loses nothing of the user's.
            end();
        }
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(registryFile(), before);
        EXPECT_EQ(besideRegistry(), (QStringList{"registry.reg", "registry.reg.lock"}));
    }
}

// One switch restarts the program at most once: an instance that a switch started switches no more,
// whatever language it reads (here the old one, as if the store had lost the new one), and says that
// the language could not be changed.
TEST_F(UnkeptWritesTest, AnInstanceThatASwitchStartedSwitchesNoMore) {
    QByteArray marked;
    modMain::setLauncher([&](const QString& program, const QStringList& args) {
        launched << program + " " + args.join(' ');
        marked = qgetenv("TALVO_LNG_RESTARTED");
        return true;
    });
    ASSERT_FALSE(modMain::Main({"/lng2"}));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(marked, "1");
    EXPECT_FALSE(qEnvironmentVariableIsSet("TALVO_LNG_RESTARTED"));
    pump();
    modMain::shutdown();

    // The new instance, as it starts, finds the old language.
    setLanguage(1);
    launched.clear();
    qputenv("TALVO_LNG_RESTARTED", "1");
    ASSERT_TRUE(modMain::Main({"/ignoreprevinstance", "/lng2"}));
    pump();
    EXPECT_FALSE(qEnvironmentVariableIsSet("TALVO_LNG_RESTARTED"));
    EXPECT_EQ(launched, QStringList());
    EXPECT_EQ(messages,
              QStringList{"Die Sprache konnte nicht geändert werden. Talvo Update läuft in der bisherigen "
                          "Sprache weiter."});
    EXPECT_TRUE(logText().contains("Sprache nach Neustart nicht gewechselt: lng = 1"));
    frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    end();
    // A plain start goes on switching as before.
    launched.clear();
    ASSERT_FALSE(modMain::Main({"/lng2"}));
    EXPECT_EQ(launched.size(), 1);
}

// A setting that the user changed (in the settings window, or through a pack's settings action) and
// that the registry does not take at the program end is not lost without a word: the user is told
// which settings could not be kept and why, in the program's language, the log names each value and
// the system's cause, and the registry file stays whole as it was. What the run did not change is not
// reported; with room every change is stored.
TEST_F(UnkeptWritesTest, ASettingTheUserChangedThatTheDiskDoesNotTakeIsReportedAtTheEnd) {
    root.makeDir("C:\\Update");
    PackBuilder()
        .info("Einstellung")
        .item({1,
               "Einstellung",
               "einstellung.txt",
               QByteArray("x"),
               9,
               "",
               {"novx56"},
               {{"chgset",
                 {{"name", "eigenes"}, {"value", "wert"}, {"overwrite", "True"}, {"create", "True"}}}}})
        .writeVrk("C:\\u\\einstellung.vrk");
    enum class Change { None, Folder, Language, Pack };
    const QString lost = "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des "
                         "Programms verloren:\r\n\r\n";
    const QString failed = ") fehlgeschlagen: write: No space left on device";
    const struct Case {
        const char* what;
        qint16 language;
        Change change;
        bool full;
        QString message; // empty: none
        QString logLine; // the value's failed write
    } cases[] = {
        {"the folder in the settings window", 1, Change::Folder, true,
         lost + "updpack = C:\\Update" + kNoSpace, "updpack, 1, C:\\Update" + failed},
        {"the folder, in English", 2, Change::Folder, true,
         "These settings could not be stored and are lost as the program ends:\r\n\r\nupdpack = C:\\Update" +
             kNoSpaceEnglish,
         "updpack, 1, C:\\Update" + failed},
        {"the language in the settings window", 1, Change::Language, true, lost + "lng = 2" + kNoSpace,
         "lng, 4, 2" + failed},
        {"a pack's settings action", 1, Change::Pack, true, lost + "eigenes = wert" + kNoSpace,
         "eigenes, 1, wert" + failed},
        {"nothing changed", 1, Change::None, true, "", ""},
        {"the folder, with room", 1, Change::Folder, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLanguage(c.language);
        RegistryStore().deleteValue(RegHive::LocalMachine, key, "updpack");
        RegistryStore().deleteValue(RegHive::LocalMachine, key, "eigenes");
        messages.clear();
        ASSERT_TRUE(
            modMain::Main(c.change == Change::Pack ? QStringList{"C:\\u\\einstellung.vrk"} : QStringList{}));
        pump();
        if (c.change == Change::Pack) {
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            emit install->picNext->clicked();
            ASSERT_EQ(install->currentFrame(), 3);
        } else {
            frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
            ASSERT_NE(page, nullptr);
            ModalWindows windows;
            bool closed = false;
            windows.when<frmSettings>([&](frmSettings* settings) {
                if (c.change == Change::Folder) {
                    WindowSystem::activate(settings);
                    settings->txtUpdPack->setFocus();
                    settings->txtUpdPack->clear();
                    WindowSystem::type(settings, "C:\\Update", RealDialogs::nextTimestamp());
                } else if (c.change == Change::Language) {
                    settings->cmbLng->setCurrentIndex(1);
                }
                WindowSystem::click(settings->picNext, RealDialogs::nextTimestamp());
                closed = !settings->isVisible();
            });
            WindowSystem::click(page->lblSettings, RealDialogs::nextTimestamp());
            ASSERT_TRUE(closed);
        }
        // The disk fills before the program ends.
        std::optional<FullDisk> disk;
        if (c.full)
            disk.emplace(0, "registry.reg");
        const QByteArray before = registryFile();
        EXPECT_EQ(messages, QStringList());
        if (c.change == Change::Pack)
            emit Forms::find<frmInstall>()->picNext->clicked();
        else
            emit Forms::find<frmStartStandAlone>()->picAbbrechen->clicked();
        pump();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(logText().contains(".WriteRegistry(-2147483646, " + key + ", " + c.logLine))
                << logText().right(2500).toStdString();
        }
        modMain::shutdown();
        if (c.full) {
            EXPECT_EQ(registryFile(), before);
        } else {
            EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"), "C:\\Update");
        }
        EXPECT_EQ(besideRegistry(), (QStringList{"registry.reg", "registry.reg.lock"}));
        // Shown once: the program's own exit path has nothing more to tell.
        EXPECT_EQ(messages.size(), c.message.isEmpty() ? 0 : 1);
    }
}
