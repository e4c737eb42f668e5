#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "core/LostValues.h"
#include "db/SqliteHandle.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/RegistryStore.h"
#include "support/FullDisk.h"
#include "support/OddFiles.h"
#include "support/ProcessState.h"
#include "support/RealDialogs.h"
#include "support/SmallTmpfs.h"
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
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The cause line of a settings write that the full disk under the settings' `folder` did not take.
QString noSpace(const QString& folder) {
    return "\r\n\r\nUrsache: \"" + folder + "\": Auf dem Datenträger ist kein Speicherplatz mehr frei.";
}
QString noSpaceEnglish(const QString& folder) {
    return "\r\n\r\nCause: \"" + folder + "\": There is no space left on the device.";
}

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
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
    }
    QByteArray registryFile() const { return readFile(root.registryFile()); }
    // The files beside the registry file: no temporary one stays.
    QStringList besideRegistry() const {
        return QDir(root.dir())
            .entryList({"registry.reg*", ".registry.reg*"}, QDir::Files | QDir::Hidden, QDir::Name);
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
             noSpace(root.dir())},
        {2, "/lng1",
         "The language could not be changed. Talvo Update goes on in the language it has." +
             noSpaceEnglish(root.dir())},
    };
    // Where the text log lies is stored before the disk fills.
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Novatrix.log")
                    .stored());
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
                QStringLiteral(
                    ".WriteRegistry(-2147483646, %1, lng, 4, %2) fehlgeschlagen: Einstellungsdatei "
                    "\"%3\" nicht geschrieben: %4")
                    .arg(key, c.argument.right(1), root.registryFile(), Cause::text(ENOSPC))))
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
// the language could not be changed. The mark is given to the new instance alone, with the rest of
// this process's environment: this process's own, which other threads may read, never holds it.
TEST_F(UnkeptWritesTest, AnInstanceThatASwitchStartedSwitchesNoMore) {
    QProcessEnvironment given;
    bool markedHere = true;
    modMain::setLauncher([&](QProcess& process) {
        launched << process.program() + " " + process.arguments().join(' ');
        given = process.processEnvironment();
        markedHere = qEnvironmentVariableIsSet("TALVO_LNG_RESTARTED");
        return 0;
    });
    ASSERT_FALSE(modMain::Main({"/lng2"}));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(given.value("TALVO_LNG_RESTARTED"), "1");
    EXPECT_FALSE(markedHere);
    EXPECT_FALSE(qEnvironmentVariableIsSet("TALVO_LNG_RESTARTED"));
    given.remove("TALVO_LNG_RESTARTED");
    EXPECT_EQ(given, QProcessEnvironment::systemEnvironment());
    pump();
    modMain::shutdown();

    // The new instance, as it starts, finds the old language.
    setLanguage(1);
    launched.clear();
    const EnvironmentVariable restarted("TALVO_LNG_RESTARTED", "1");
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
    // Followed by the cause, in the run's language.
    const QString failed =
        ") fehlgeschlagen: Einstellungsdatei \"" + root.registryFile() + "\" nicht geschrieben: ";
    const struct Case {
        const char* what;
        qint16 language;
        Change change;
        bool full;
        QString message; // empty: none
        QString logLine; // the value's failed write
    } cases[] = {
        {"the folder in the settings window", 1, Change::Folder, true,
         lost + "updpack = C:\\Update" + noSpace(root.dir()), "updpack, 1, C:\\Update" + failed},
        {"the folder, in English", 2, Change::Folder, true,
         "These settings could not be stored and are lost as the program ends:\r\n\r\nupdpack = C:\\Update" +
             noSpaceEnglish(root.dir()),
         "updpack, 1, C:\\Update" + failed},
        {"the language in the settings window", 1, Change::Language, true,
         lost + "lng = 2" + noSpace(root.dir()), "lng, 4, 2" + failed},
        {"a pack's settings action", 1, Change::Pack, true, lost + "eigenes = wert" + noSpace(root.dir()),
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
            EXPECT_TRUE(logText().contains(".WriteRegistry(-2147483646, " + key + ", " + c.logLine +
                                           Cause::text(ENOSPC)))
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

// An install record that cannot be written gives error 50, as before, and the log now names the
// record and the database's cause: a table that is gone, or a real full disk under the install log
// (a small tmpfs; as root only).
TEST_F(UnkeptWritesTest, AnInstallRecordThatCannotBeWrittenIsLoggedWithItsCause) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const struct Case {
        const char* what;
        bool realDisk;
        QString cause;
    } cases[] = {
        {"a table that is gone", false,
         "#-2147467259: The database engine cannot find the input table or query 'installed'."},
        {"a full disk", true, "#-2147467259: \"C:\\Log\\install.mdb\": " + Cause::text(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SmallTmpfs> disk;
        if (c.realDisk) {
            disk.emplace(256 * 1024);
            if (!disk->mounted()) {
                std::cout << "skipped " << c.what << ": " << disk->whyNot().toStdString() << "\n";
                continue;
            }
            // The install log lies on the small file system, through a link on C:.
            ASSERT_TRUE(QFile::link(disk->path(), root.native("C:\\Log")));
            installDb = DbBuilder::createDatabase("C:\\Log\\install.mdb", DbBuilder::schema("installlog"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1,
                                          "C:\\Log\\install.mdb")
                            .stored());
            ASSERT_TRUE(disk->fillUntil(0));
        } else {
            SqliteHandle::open(root.native(installDb), SqliteHandle::Access::ReadWrite)
                ->run("DROP TABLE installed");
        }
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\kopie.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 4);
        EXPECT_EQ(install->lblErrNr->text(), "50:");
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("execute() erfolgreich\r\n"));
        EXPECT_TRUE(
            log.contains("clsUpdLog.logInstallState(\"uni\",0,\"Kopie\",1,1,-1) fehlgeschlagen: " + c.cause))
            << log.toStdString();
        end();
        if (c.realDisk) {
            // The install log is whole, with no journal left.
            auto db = SqliteHandle::open(root.native("C:\\Log\\install.mdb"), SqliteHandle::Access::ReadOnly);
            SqliteHandle::Statement check(*db, "PRAGMA integrity_check");
            check.step();
            EXPECT_EQ(db->readRaw(check.get(), 0).toText(), "ok");
            EXPECT_EQ(QDir(disk->path()).entryList({"install.mdb*"}, QDir::Files),
                      QStringList{"install.mdb"});
            QFile::remove(root.native("C:\\Log"));
        }
    }
}

// A copy action whose target does not fit ends on error 300 as before, the target stays as it was,
// and the log names the target and the system's cause.
TEST_F(UnkeptWritesTest, ACopyWhoseTargetDoesNotFitNamesTargetAndCause) {
    root.writeFile("C:\\Windows\\K7.INI", QByteArray(220, 'a'));
    PackBuilder()
        .info("Ini")
        .item({1,
               "Ini",
               "K7.INI",
               QByteArray(150 * 1024, 'n'),
               9,
               "",
               {"uni0"},
               {{"copy",
                 {{"destination", "C:\\Windows"},
                  {"overwrite", "True"},
                  {"createfolder", "True"},
                  {"createfile", "True"}}}}})
        .writeVrk("C:\\u\\ini.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\ini.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    {
        // The item's file fits into the temporary folder; in the new file beside the target 100 of its
        // 150 KiB fit.
        FullDisk disk(100 * 1024, "/drive_c/Windows/.K7.INI.");
        emit install->picNext->clicked();
    }
    EXPECT_EQ(install->currentFrame(), 4);
    EXPECT_EQ(install->lblErrNr->text(), "300:");
    EXPECT_TRUE(logText().contains("ERR300: copy fehlgeschlagen (return=0)\r\n"));
    EXPECT_TRUE(logText().contains("copy() \"C:\\Windows\\K7.INI\": " + Cause::text(ENOSPC) + "\r\n"))
        << logText().right(1500).toStdString();
    EXPECT_EQ(readFile(root.native("C:\\Windows\\K7.INI")), QByteArray(220, 'a'));
    EXPECT_EQ(QDir(root.native("C:\\Windows")).entryList({"K7.INI*"}, QDir::Files | QDir::Hidden),
              QStringList{"K7.INI"});
}

// A copy action whose destination folder cannot be made because of what stands at its name ends on
// error 300 with the cause that fits that folder, in the run's language: a link there that leads nowhere
// is a folder that is not there, and a file there is no folder. An empty destination names no folder at
// all: the target it gives is no full path. Nothing is made.
TEST_F(UnkeptWritesTest, ACopyWhoseFolderCannotBeMadeNamesTheCauseThatFitsTheFolder) {
    const struct Case {
        const char* what;
        qint16 language;
        QString destination;
        std::function<bool()> make;
        QString causeLine;
    } cases[] = {
        {"a link that leads nowhere", 1, "C:\\Ziel",
         [&] { return QFile::link(root.native("C:\\nirgends"), root.native("C:\\Ziel")); },
         "Ursache: \"C:\\Ziel\": Die Datei oder ein Ordner ihres Pfades ist nicht vorhanden."},
        {"a link that leads nowhere, in English", 2, "C:\\Ziel",
         [&] { return QFile::link(root.native("C:\\nirgends"), root.native("C:\\Ziel")); },
         "Cause: \"C:\\Ziel\": The file or a folder of its path does not exist."},
        {"a file", 1, "C:\\Ziel", [&] { return !root.writeFile("C:\\Ziel", "Datei").isEmpty(); },
         "Ursache: \"C:\\Ziel\": Ein Teil des Pfades ist kein Ordner."},
        {"empty", 1, "", [] { return true; }, "Ursache: \"datei.txt\": Der Dateiname ist nicht zulässig."},
        {"empty, in English", 2, "", [] { return true; },
         "Cause: \"datei.txt\": The file name is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLanguage(c.language);
        QFile::remove(root.native("C:\\Ziel"));
        ASSERT_TRUE(c.make());
        const QString before = OddFiles::entry(root.native("C:\\Ziel"));
        PackBuilder()
            .info("Kopie")
            .item(copyItem(1, "Datei", "datei.txt", c.destination))
            .writeVrk("C:\\u\\kopie.vrk");
        ASSERT_TRUE(modMain::Main({"C:\\u\\kopie.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 4);
        EXPECT_EQ(install->lblErrNr->text(), "300:");
        EXPECT_EQ(install->lblErrTxt->text(),
                  clsUpdInstall::executeErrDescription(300, c.language) + "\r\n\r\n" + c.causeLine);
        EXPECT_EQ(OddFiles::entry(root.native("C:\\Ziel")), before);
        EXPECT_FALSE(QFileInfo::exists(root.native("C:\\nirgends")));
        end();
    }
}

// The professional line's import sets its registry value "Reset", by which the product rebuilds its
// runtime data. A "Reset" that the settings do not take is not lost without a word: the import still
// succeeds, and the user is told at the end, in the run's language, with the settings that were not
// kept, which value was lost and why; the text log names it as well. Where the settings' lock file
// refused (what a network drive answers, stood in for by the lock's test hook on that file alone), the
// cause line names the lock file. With room the value is set and nothing is said.
TEST_F(UnkeptWritesTest, AResetOfTheProfessionalLineThatTheSettingsDoNotTakeIsReportedAtTheEnd) {
    ProductsBuilder::installLumoraPro(root, 1, 1);
    root.makeDir("C:\\u");
    const QString proKey = "Software\\TalvoSysteme\\Lumora_Pro\\General";
    UpdDbBuilder("C:\\u\\pro232.k7d", 232).sample().proRecipeColumns();
    PackBuilder()
        .info("Herbst")
        .item({1,
               "Daten",
               "pro232.k7d",
               readFile(root.native("C:\\u\\pro232.k7d")),
               0,
               "",
               {"lumorapro21"},
               {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
        .writeVrk("C:\\u\\pro.vrk");
    const QString lockFile = root.registryFile() + ".lock";
    const QString lostGerman =
        "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende "
        "des Programms verloren:\r\n\r\n" +
        proKey + "\\Reset = 1";
    const QString lostEnglish =
        "These settings could not be stored and are lost as the program ends:\r\n\r\n" + proKey +
        "\\Reset = 1";
    const struct Case {
        const char* what;
        qint16 language;
        bool full;
        int lockError;   // the lock file's refusal; 0: none
        QString message; // empty: none
        QString reset;   // as it reads afterwards
    } cases[] = {
        {"a full disk", 1, true, 0, lostGerman + noSpace(root.dir()), "###Not Found###"},
        {"a full disk, in English", 2, true, 0, lostEnglish + noSpaceEnglish(root.dir()), "###Not Found###"},
        {"a lock file the drive refuses", 1, false, ESTALE,
         lostGerman + "\r\n\r\nUrsache: \"" + lockFile +
             "\": Die Datei auf dem Netzlaufwerk ist nicht mehr vorhanden oder wurde ersetzt.",
         "###Not Found###"},
        {"a lock file the drive refuses, in English", 2, false, ESTALE,
         lostEnglish + "\r\n\r\nCause: \"" + lockFile +
             "\": The file on the network drive is no longer there or was replaced.",
         "###Not Found###"},
        {"room", 1, false, 0, "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLanguage(c.language);
        RegistryStore().deleteValue(RegHive::LocalMachine, proKey, "Reset");
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\pro.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        {
            std::optional<FullDisk> disk;
            if (c.full)
                disk.emplace(0, "registry.reg");
            const LockSeams seams;
            if (c.lockError) {
                ASSERT_TRUE(seams.refuseLocksOf(lockFile, c.lockError));
            }
            emit install->picNext->clicked();
        }
        EXPECT_EQ(install->currentFrame(), 3);
        EXPECT_EQ(messages, QStringList());
        end();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, proKey, "Reset"), c.reset);
        EXPECT_EQ(logText().mid(logBefore).contains("Wert nicht gespeichert: " + proKey + "\\Reset = 1: "),
                  !c.message.isEmpty())
            << logText().mid(logBefore).toStdString();
    }
}

// A value written for later that the settings did not take (LostValues, as a product's "Reset" reports
// it) with a name and a value past a hundred characters: the text log's line "Wert nicht gespeichert"
// and the end's message show each cut to a hundred characters and "…", never inside a character (a
// character outside the Basic Multilingual Plane at the cut goes whole to the next part), in German and
// English; nothing of the part cut off shows.
TEST_F(UnkeptWritesTest, AValueNotKeptIsShownCutInTheLogAndAtTheEnd) {
    const QString outside = QString::fromUcs4(U"\U0001F600");
    const struct Case {
        const char* what;
        QString name;
        QString value;
        QString shownName;
        QString shownValue;
    } cases[] = {
        {"letters", QString(150, u'N'), QString(150, u'W'), QString(100, u'N') + QChar(0x2026),
         QString(100, u'W') + QChar(0x2026)},
        {"a pair at the cut", QString(99, u'n') + outside + "rest", QString(99, u'w') + outside + "rest",
         QString(99, u'n') + QChar(0x2026), QString(99, u'w') + QChar(0x2026)},
    };
    const QString folder = root.dir();
    for (const qint16 language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            setLanguage(language);
            messages.clear();
            const qsizetype logBefore = logText().size();
            ASSERT_TRUE(modMain::Main({}));
            pump();
            LostValues::report({c.name, c.value, ENOSPC, folder});
            const QString log = logText().mid(logBefore);
            // The log file holds the line in Windows-1252, read here byte by byte.
            EXPECT_TRUE(log.contains(
                QString::fromLatin1(Cp1252::fromUnicode("Wert nicht gespeichert: " + c.shownName + " = " +
                                                        c.shownValue + ": " + Cause::text(ENOSPC) + "\r\n"))))
                << log.toStdString();
            end();
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], modRes::langText(23) + "\r\n\r\n" + c.shownName + " = " + c.shownValue +
                                       "\r\n\r\n" + modRes::causeLine({ENOSPC, folder}));
            for (const QString& shown : {log, messages[0]}) {
                EXPECT_FALSE(shown.contains("rest"));
                EXPECT_FALSE(shown.contains(QString(101, u'N')));
            }
        }
    }
}
