#include "AppFixture.h"
#include "platform/Cause.h"
#include "platform/RegistryStore.h"
#include "support/RegistryValues.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the assembled program writes it reads back: a write that would take one of its files past the
// bound its reader keeps is refused, the file staying as it was and readable, and the user hears of
// the value that was not kept.
class ReadBackTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    // The text log where start-up puts it when the registry names none.
    QString startLog() const {
        return QString::fromLatin1(readFile(root.native(AppInfo::programFolder() + "\\Novatrix.log")));
    }
};

} // namespace

// A registry file just under its bound, without one value that the program stores as a default (the
// language at start, before the text log exists; the update server as the program ends): the write
// that would take the file past the bound is refused, every read of the run still succeeds (the
// program starts as always), the text log names the file and the cause, and the user is told at the
// end which value was not kept and why. The file stays as it was, byte for byte, and readable. A
// default that fills the file to the bound exactly is stored, and nothing is said.
TEST_F(ReadBackTest, ADefaultThatWouldTakeTheSettingsPastTheirBoundIsRefusedAndTold) {
    // A first run stores what start-up and the program's end store, with the text log where it is
    // named above.
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Novatrix.log")
                    .stored());
    ASSERT_TRUE(modMain::Main({}));
    pump();
    end();
    const QString lost = "Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des "
                         "Programms verloren:\r\n\r\n";
    // The cause line names the settings file that would grow past its bound.
    const QString pastBound =
        "\r\n\r\nUrsache: \"" + root.registryFile() +
        "\": Die Datei würde größer, als das Programm sie wieder lesen kann; sie bleibt, wie "
        "sie war.";
    const struct Case {
        const char* what;
        QString name;
        QByteArray line; // as the file holds it once stored
        bool fits;       // the file is as many bytes under its bound as the line takes; else one fewer
        QString shown;   // the value as the user is told of it
        QString logged;  // its write, as the log shows it
    } cases[] = {
        {"the language at start", "lng", "\"lng\"=dword:00000001\r\n", false, "lng = 1", "lng, 4, 1"},
        {"the update server at the end", "server", "\"server\"=\"update.example.com\"\r\n", false,
         "server = update.example.com", "server, 1, update.example.com"},
        {"the language filling the file to the bound", "lng", "\"lng\"=dword:00000001\r\n", true, "", ""},
    };
    const qint64 bound = RegistryStore::kMaxFileBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room again, with every value stored but the row's.
        ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kPaddingKey, textValue("Polster", "")));
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, 1).stored());
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server", 1, "update.example.com")
                        .stored());
        ASSERT_TRUE(RegistryStore().deleteValue(RegHive::LocalMachine, key, c.name));
        ASSERT_TRUE(padRegistryFileTo(bound - c.line.size() + (c.fits ? 0 : 1)));
        const QByteArray before = readFile(root.registryFile());
        messages.clear();
        const qsizetype logBefore = startLog().size();

        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(messages, QStringList());
        end();

        const QString log = startLog().mid(logBefore);
        EXPECT_FALSE(log.contains("Einstellungsdatei \"" + root.registryFile() + "\" nicht lesbar"))
            << log.right(3000).toStdString();
        const RegistryStore reader;
        EXPECT_TRUE(reader.value(RegHive::LocalMachine, kPaddingKey, "Polster").has_value());
        EXPECT_EQ(reader.lastErrno(), 0) << reader.lastError().toStdString();
        if (c.fits) {
            EXPECT_EQ(messages, QStringList());
            EXPECT_EQ(QFileInfo(root.registryFile()).size(), bound);
            EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, c.name), "001");
            continue;
        }
        EXPECT_EQ(messages, QStringList{lost + c.shown + pastBound});
        EXPECT_TRUE(log.contains(".WriteRegistry(-2147483646, " + key + ", " + c.logged +
                                 ") fehlgeschlagen: Einstellungsdatei \"" + root.registryFile() +
                                 "\" nicht geschrieben: " + Cause::text(Cause::kPastReadBound)))
            << log.right(3000).toStdString();
        EXPECT_TRUE(readFile(root.registryFile()) == before); // 64 MiB: not printed
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, c.name), "###Not Found###");
    }
}

// An account that would take the account file past the bound its reader keeps is not written: the
// program's account file stays as it was, and the program opens its packs and logs with it as before.
TEST_F(ReadBackTest, AnAccountTooLargeForItsReaderLeavesTheProgramsAccountWorking) {
    const QString file = root.native(AppInfo::accountFile());
    const QByteArray before = readFile(file);
    const Account account = Account::load(file);
    ASSERT_TRUE(account.isValid());
    const Account large{account.user, QString(Account::kMaxBytes, u'k')};
    EXPECT_THROW(large.save(file), RuntimeError);
    EXPECT_TRUE(readFile(file) == before); // 64 KiB: not printed

    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\kopie.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 3);
    EXPECT_EQ(messages, QStringList());
    end();
    EXPECT_FALSE(logText().contains("Kontodatei")) << logText().toStdString();
    EXPECT_EQ(installed(), QStringList{"uni0|Kopie|-1"});
}
