#include "AppFixture.h"
#include "builders/UpdDbBuilder.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/FileLock.h"
#include "platform/RegistryStore.h"
#include "support/FullDisk.h"
#include "support/LockHolder.h"
#include "support/RealDialogs.h"
#include "support/ShownWhole.h"
#include "ui/PictureButton.h"
#include "ui/WrappingLabel.h"
#include "ui/frmInstall.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>

#include <chrono>
#include <functional>
#include <optional>

namespace {

QByteArray readFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A pack's settings met by the assembled program: what a message or the text log shows of them, and
// how long an installation waits for settings that another program holds.
class PackSettingsTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    // The text log as written so far, read as the program writes it (Windows-1252).
    QString logFileText() const {
        return Cp1252::toUnicode(
            readFile(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog"))));
    }
    // The text logs in the program folder (where the program writes them while the settings name none),
    // each as written so far, by name.
    QMap<QString, QString> programFolderLogs() const {
        QMap<QString, QString> logs;
        const QDir folder(root.native(AppInfo::programFolder()));
        for (const QString& name : folder.entryList({"*.log"}, QDir::Files, QDir::Name))
            logs.insert(name, Cp1252::toUnicode(readFile(folder.filePath(name))));
        return logs;
    }
    // What each of them took since `before`, one after the other.
    QString programFolderLogsSince(const QMap<QString, QString>& before) const {
        QString text;
        for (const auto& [name, log] : programFolderLogs().asKeyValueRange())
            text += log.mid(before.value(name).size());
        return text;
    }
};

} // namespace

// A pack sets a setting whose value, or whose name, is far longer than a line can show. Where the end
// tells that the settings did not keep it (a full disk, another program holding the settings), the
// message shows it cut to a readable length with "…", in the run's language, and so does every text-log
// line that names it: the pack's settings action, the settings' write, and the next run's read and
// write. A cut never splits a character: a text cut before a surrogate pair ends before the pair. With
// room the setting is stored whole, under its whole name.
TEST_F(PackSettingsTest, ALongValueOrNameIsShownCutWhereItIsToldAndStoredWhole) {
    const QString longValue = QString(1500, u'a') + u'z';
    const QString shownValue = QString(100, u'a') + QChar(u'\u2026');
    const QString longName = QString(1500, u'n') + u'z';
    const QString shownName = QString(100, u'n') + QChar(u'\u2026');
    const QString lockFile = root.registryFile() + ".lock";
    const LockSeams lockSeams(std::chrono::milliseconds(200));
    root.makeDir("C:\\u");
    enum class Keep { Room, FullDisk, HeldLock };
    const QString fullDisk[] = {
        "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende "
        "des Programms verloren:\r\n\r\n",
        "\r\n\r\nUrsache: \"" + root.dir() + "\": Auf dem Datenträger ist kein Speicherplatz mehr frei."};
    const QString heldLock[] = {
        "These settings could not be stored and are lost as the program ends:\r\n\r\n",
        "\r\n\r\nCause: \"" + lockFile + "\": The file is locked by another program."};
    const struct Case {
        const char* what;
        qint16 language;
        QString name;
        QString value;
        Keep keep;
        int page;         // the installation's last page: 3 success, 4 failure
        QString message;  // the end's, empty: none
        QString logName;  // the name as each log line that names it shows it
        QString logValue; // the value so
    } cases[] = {
        {"a long value, a full disk", 1, "notiz", longValue, Keep::FullDisk, 3,
         fullDisk[0] + "notiz = " + shownValue + fullDisk[1], "notiz", shownValue},
        {"a long value, another program holding the settings, in English", 2, "notiz", longValue,
         Keep::HeldLock, 3, heldLock[0] + "notiz = " + shownValue + heldLock[1], "notiz", shownValue},
        {"a long value, room", 1, "notiz", longValue, Keep::Room, 3, "", "notiz", shownValue},
        // Not kept as written (no Windows-1252 character): the item fails, and its lines are cut.
        {"a long value, a surrogate pair at the cut", 1, "notiz",
         QString(99, u'a') + QStringLiteral("\U0001F600") + longValue, Keep::Room, 4, "", "notiz",
         QString(99, u'a') + QChar(u'\u2026')},
        {"a long name, a full disk", 1, longName, "wert", Keep::FullDisk, 3,
         fullDisk[0] + shownName + " = wert" + fullDisk[1], shownName, "wert"},
        {"a long name, another program holding the settings, in English", 2, longName, "wert", Keep::HeldLock,
         3, heldLock[0] + shownName + " = wert" + heldLock[1], shownName, "wert"},
        {"a long name, room", 1, longName, "wert", Keep::Room, 3, "", shownName, "wert"},
        {"a long name, a surrogate pair at the cut", 1,
         QString(99, u'n') + QStringLiteral("\U0001F600") + longName, "wert", Keep::Room, 4, "",
         QString(99, u'n') + QChar(u'\u2026'), "wert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        RegistryStore().deleteValue(RegHive::LocalMachine, key, c.name);
        PackBuilder().info("Notiz").item(settingItem(1, c.name, c.value)).writeVrk("C:\\u\\notiz.vrk");
        messages.clear();
        const qsizetype logBefore = logFileText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\notiz.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        ASSERT_EQ(install->currentFrame(), c.page);
        std::optional<FullDisk> disk;
        std::optional<LockHolder> holder;
        if (c.keep == Keep::FullDisk)
            disk.emplace(0, "registry.reg");
        if (c.keep == Keep::HeldLock) {
            holder.emplace(lockFile);
            ASSERT_TRUE(holder->holds());
        }
        const QByteArray before = readFile(root.registryFile());
        EXPECT_EQ(messages, QStringList());
        end();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const QString log = logFileText().mid(logBefore);
        EXPECT_TRUE(log.contains("parameter = setting=" + c.logName + ", value=" + c.logValue + "\r\n"))
            << log.right(3000).toStdString();
        // The full disk fails each write of the end, also the one that names the setting.
        if (c.keep == Keep::FullDisk) {
            EXPECT_TRUE(log.contains(", " + c.logName + ", 1, " + c.logValue + ") fehlgeschlagen: "))
                << log.toStdString();
        }
        if (c.keep != Keep::Room) {
            EXPECT_EQ(readFile(root.registryFile()), before);
        }
        if (c.page == 4) {
            EXPECT_TRUE(log.contains("chgset() \"" + c.logName + "\": ")) << log.toStdString();
        }
        // No line holds the value or the name whole.
        EXPECT_FALSE(log.contains(QString(101, u'a')));
        EXPECT_FALSE(log.contains(QString(101, u'n')));
        const std::optional<RegValue> stored = RegistryStore().value(RegHive::LocalMachine, key, c.name);
        if (c.keep == Keep::Room && c.page == 3) {
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->text, c.value + QChar(u'\0'));
            // The next run reads it, and writes it back as read at its end: its lines show it cut too.
            const qsizetype nextBefore = logFileText().size();
            ASSERT_TRUE(modMain::Main({}));
            pump();
            end();
            const QString next = logFileText().mid(nextBefore);
            EXPECT_TRUE(next.contains(", " + c.logName + ", " + c.logValue + ")\r\n")) << next.toStdString();
            EXPECT_TRUE(next.contains(", " + c.logName + ", 1, " + c.logValue + ")\r\n"))
                << next.toStdString();
            EXPECT_FALSE(next.contains(QString(101, u'a')));
            EXPECT_FALSE(next.contains(QString(101, u'n')));
            EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, key, c.name), stored);
            RegistryStore().deleteValue(RegHive::LocalMachine, key, c.name);
        } else {
            EXPECT_FALSE(stored.has_value());
        }
    }
}

// The end's box of settings not kept shows each of its lines whole on the screen, in German and
// English: a line as wide as a setting's name and value cut to their hundred characters (wide letters
// without a blank) wraps within the box, inside the value where no blank is left, so that the "…" of
// each shows; Qt's box alone cut such a line off at its edge. The box keeps the message as written:
// Ctrl+C copies it without the breaks of its showing.
TEST_F(PackSettingsTest, TheEndsBoxShowsEachLineWholeOnTheScreen) {
    const QString name = QString(1500, u'N');
    const QString value = QString(1500, u'W');
    const QString line =
        QString(100, u'N') + QChar(u'\u2026') + " = " + QString(100, u'W') + QChar(u'\u2026');
    root.makeDir("C:\\u");
    PackBuilder().info("Breit").item(settingItem(1, name, value)).writeVrk("C:\\u\\breit.vrk");
    const struct Case {
        qint16 language;
        QString message;
    } cases[] = {
        {1, "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des Programms "
            "verloren:\r\n\r\n" +
                line + "\r\n\r\nUrsache: \"" + root.dir() +
                "\": Auf dem Datenträger ist kein Speicherplatz mehr frei."},
        {2, "These settings could not be stored and are lost as the program ends:\r\n\r\n" + line +
                "\r\n\r\nCause: \"" + root.dir() + "\": There is no space left on the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language == 1 ? "German" : "English");
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        ASSERT_TRUE(modMain::Main({"C:\\u\\breit.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        ASSERT_EQ(install->currentFrame(), 3);
        std::optional<FullDisk> disk(std::in_place, 0, "registry.reg");
        modMsgBox::setHandler({});
        int boxes = 0;
        {
            ModalWindows windows;
            windows.when<QMessageBox>([&](QMessageBox* box) {
                ++boxes;
                // The message as written: only its showing wraps, and what the user copies is the
                // message itself.
                EXPECT_EQ(box->text(), c.message);
                EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
                const auto* label = box->findChild<WrappingLabel*>();
                EXPECT_NE(label, nullptr);
                if (label) {
                    EXPECT_EQ(label->text(), c.message);
                    expectShownWhole(label, box);
                }
                QGuiApplication::clipboard()->clear();
                QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
                QCoreApplication::sendEvent(box, &copy);
                EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(c.message))
                    << QGuiApplication::clipboard()->text().toStdString();
                box->button(QMessageBox::Ok)->click();
            });
            end();
        }
        EXPECT_EQ(boxes, 1);
        modMsgBox::setHandler([this](const modMsgBox::Request& r) {
            messages << r.text;
            return answer;
        });
        disk.reset();
        RegistryStore().deleteValue(RegHive::LocalMachine, key, name);
    }
}

// Another program holds the settings' lock file past the end, from before the start (which could not
// store where the text log lies, so each pack's run stores it again) or from after it: an installation of
// several packs waits for the lock once in all, whatever the number of packs and of their writes (the
// log's file, the "Reset" of each import into the professional line), not once for each; the waits are
// counted as the lock reports each, never timed. The text log names the held file with its cause once for
// the installation, where the write met it. The start and the end wait at most once each, as before, and
// the end tells of every setting and "Reset" not kept.
TEST_F(PackSettingsTest, AnInstallationWaitsForSettingsHeldByAnotherProgramOnceInAll) {
    ProductsBuilder::installLumoraPro(root, 1, 1);
    root.makeDir("C:\\u");
    UpdDbBuilder("C:\\u\\pro232.k7d", 232).sample().proRecipeColumns();
    const QByteArray proData = readFile(root.native("C:\\u\\pro232.k7d"));
    QDir(root.dir()).mkpath("cd/Update");
    QFile inf(root.dir() + "/cd/update.inf");
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    inf.write("[update]\r\nsource=Update\r\n");
    inf.close();
    const int kPacks = 3;
    for (int i = 1; i <= kPacks; ++i) {
        PackBuilder()
            .info(QStringLiteral("Herbst %1").arg(i), 1, 1, "Daten")
            .item({1,
                   "Daten",
                   "pro232.k7d",
                   proData,
                   0,
                   "",
                   {"lumorapro21"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .item(settingItem(2, QStringLiteral("demo%1").arg(i), "1"))
            .writeVrk(root.dir() + QStringLiteral("/cd/Update/herbst%1.vrk").arg(i));
    }
    const EnvironmentVariable cdDrive("TALVO_CDROM", QFile::encodeName(root.dir() + "/cd"));
    const QString proKey = "Software\\TalvoSysteme\\Lumora_Pro\\General";
    const QString lockFile = root.registryFile() + ".lock";
    const QString heldLine =
        "fehlgeschlagen: lock \"" + lockFile + "\": " + Cause::text(Cause::kHeldByAnother);
    QStringList waits; // the held file of each wait that the bound ended
    const LockSeams lockSeams(std::chrono::milliseconds(200));
    FileLock::setHeldHook([&waits](const QString& file) { waits << file; });
    const struct Case {
        const char* what;
        bool fromTheStart;
        // Where the run's log and the program's are one file: the held line comes before this line, the
        // next after the write that met the held lock (the first "Reset").
        QString firstHeld;
    } cases[] = {
        {"held from before the start", true, ""},
        {"held from after the start", false, "aktion = chgset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, 1).stored());
        RegistryStore().deleteValue(RegHive::LocalMachine, key, "installog");
        RegistryStore().deleteValue(RegHive::LocalMachine, proKey, "Reset");
        for (int i = 1; i <= kPacks; ++i)
            RegistryStore().deleteValue(RegHive::LocalMachine, key, QStringLiteral("demo%1").arg(i));
        messages.clear();
        waits.clear();
        AppInfo::setTitle(QString());
        std::optional<LockHolder> holder;
        if (c.fromTheStart) {
            holder.emplace(lockFile);
            ASSERT_TRUE(holder->holds());
        }
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        EXPECT_EQ(waits, c.fromTheStart ? QStringList{lockFile} : QStringList());
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->UpdatePackCount(), kPacks);
        if (!c.fromTheStart) {
            holder.emplace(lockFile);
            ASSERT_TRUE(holder->holds());
        }
        waits.clear();
        const QMap<QString, QString> logsBefore = programFolderLogs();
        emit install->picNext->clicked();
        pump();
        ASSERT_EQ(install->currentFrame(), 3);
        EXPECT_EQ(waits, QStringList{lockFile});
        const QString log = programFolderLogsSince(logsBefore);
        EXPECT_EQ(log.count(heldLine), 1) << log.toStdString();
        if (!c.firstHeld.isEmpty()) {
            EXPECT_LT(log.indexOf(heldLine), log.indexOf(c.firstHeld)) << log.toStdString();
        }
        EXPECT_EQ(log.count("clsUpdInstall.execute()"), kPacks);

        waits.clear();
        end();
        EXPECT_TRUE(holder->stillHolds());
        EXPECT_EQ(waits, QStringList{lockFile});
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].count(proKey + "\\Reset = 1"), kPacks) << messages[0].toStdString();
        for (int i = 1; i <= kPacks; ++i)
            EXPECT_TRUE(messages[0].contains(QStringLiteral("demo%1 = 1").arg(i)))
                << messages[0].toStdString();
    }
}

// Another program holds the settings' lock at the end of a run whose pack changed two settings: the
// end's message names every setting whose change is lost (both, though only the first write of the end
// waited for the lock and those after it were not tried), with the held file once, in German and
// English. The values
// no one changed (the workgroup file, the install log's path) lose nothing and are not named: the text
// log counts the writes not tried.
TEST_F(PackSettingsTest, UnderAHeldLockTheEndNamesEverySettingWhoseChangeIsLost) {
    root.makeDir("C:\\u");
    PackBuilder()
        .info("Zwei")
        .item(settingItem(1, "demo1", "1"))
        .item(settingItem(2, "demo2", "2"))
        .writeVrk("C:\\u\\zwei.vrk");
    const QString lockFile = root.registryFile() + ".lock";
    const LockSeams lockSeams(std::chrono::milliseconds(200));
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "German" : "English");
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        for (const char* name : {"demo1", "demo2"})
            RegistryStore().deleteValue(RegHive::LocalMachine, key, name);
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\zwei.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        pump();
        ASSERT_EQ(install->currentFrame(), 3);
        LockHolder holder(lockFile);
        ASSERT_TRUE(holder.holds());
        end();
        modRes::setLanguage(language);
        EXPECT_EQ(messages, QStringList{modRes::langText(23) + "\r\n\r\ndemo1 = 1\r\ndemo2 = 2\r\n\r\n" +
                                        modRes::causeLine({Cause::kHeldByAnother, lockFile})});
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(
            log.contains(QRegularExpression("SaveReg: [1-9][0-9]* weitere Einstellungen nicht geschrieben")))
            << log.toStdString();
        EXPECT_FALSE(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "demo1") == "1");
    }
}
