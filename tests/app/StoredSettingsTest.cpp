#include "AppFixture.h"
#include "platform/RegistryStore.h"
#include "products/clsProductInterface.h"
#include "support/RealDialogs.h"
#include "support/RegistryValues.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

class StoredSettingsTest : public AppFixture {
protected:
    QList<RegValue> stored() const { return RegistryStore().values(RegHive::LocalMachine, key); }
    void restore(const QList<RegValue>& values) const {
        RegistryStore store;
        store.deleteKey(RegHive::LocalMachine, key);
        for (const RegValue& v : values)
            ASSERT_TRUE(store.setValue(RegHive::LocalMachine, key, v));
    }
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
};

} // namespace

// A value of the program's key too long to be read (its data or its name), first, in the middle or
// last, hides no other setting from the program, and after the program's end every value stands in
// the registry as the user stored it, the long one included; also when the settings window was
// confirmed without a change.
TEST_F(StoredSettingsTest, AValueTooLongToReadHidesNoOtherAndEveryStoredValueOutlivesTheRun) {
    EXPECT_TRUE(
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server", 1, "mein.example.com").stored());
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "eigenes", 1, "wert").stored());
    // The key as a run leaves it, with every setting of the program.
    ASSERT_TRUE(modMain::Main({}));
    end();
    const QList<RegValue> settled = stored();
    qsizetype server = 0;
    while (server < settled.size() && settled[server].name != "server")
        ++server;
    ASSERT_LT(server, settled.size());

    struct Case {
        const char* what;
        RegValue value;
        qsizetype at;
        bool settingsWindow; // confirmed unchanged during the run
    };
    const Case cases[] = {
        {"updpack of 3000 characters first", textValue("updpack", QString(3000, u'u')), 0, false},
        {"updpack of 3000 characters before server", textValue("updpack", QString(3000, u'u')), server, true},
        {"updpack of 2048 characters last", textValue("updpack", QString(2048, u'u')), settled.size(), true},
        {"a name of 2048 characters first", textValue(QString(2048, u'n'), "kurz"), 0, false},
        {"a name of 3000 characters before server", textValue(QString(3000, u'n'), "kurz"), server, true},
        {"a name of 2048 characters last", textValue(QString(2048, u'n'), "kurz"), settled.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore(settled);
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, c.value, c.at));
        const QList<RegValue> before = stored();
        messages.clear();
        ASSERT_TRUE(modMain::Main({}));
        pump();
        EXPECT_EQ(messages, QStringList());
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        {
            const auto novx = modMain::novxInterface();
            ASSERT_NE(novx, nullptr);
            EXPECT_EQ(novx->setting("server"), "mein.example.com");
            EXPECT_EQ(novx->setting("eigenes"), "wert");
            EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate");
        }
        if (c.settingsWindow) {
            ModalWindows windows;
            bool shown = false;
            windows.when<frmSettings>([&](frmSettings* settings) {
                shown = true;
                WindowSystem::click(settings->picNext, RealDialogs::nextTimestamp());
            });
            WindowSystem::click(page->lblSettings, RealDialogs::nextTimestamp());
            EXPECT_TRUE(shown);
        }
        end();
        EXPECT_EQ(valuesNotKept(RegHive::LocalMachine, key, before), QStringList());
    }
}

// A value of the program's key holding characters that the ANSI code page lacks is read as its ANSI
// text, and after the program's end it stands in the registry file exactly as the user stored it:
// the program's own "server", which the settings window stores again on Next, and a value that the
// program does not use. A setting changed in the window is written. The file may come as regedit
// exports it (UTF-16LE) or as UTF-8.
TEST_F(StoredSettingsTest, AValueReadOnlyInPartOutlivesARunThatDidNotChangeIt) {
    const QString probe = QStringLiteral("\u03A9mega \u2014 \u6771\u4EAC");
    const QString server = QStringLiteral("\u03A9update.example.com");
    struct Case {
        const char* what;
        bool utf16;
        QString typedFolder; // empty: the window is confirmed unchanged
    };
    const Case cases[] = {
        {"UTF-8, nothing changed", false, ""},
        {"UTF-16LE, nothing changed", true, ""},
        {"UTF-8, the update-pack folder changed", false, "C:\\Neu"},
        {"UTF-16LE, the update-pack folder changed", true, "C:\\Neu"},
    };
    // The file's text in the encoding it has.
    const auto fileText = [](const QByteArray& raw) {
        if (raw.startsWith("\xFF\xFE"))
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2),
                                      (raw.size() - 2) / 2);
        return QString::fromUtf8(raw);
    };
    const QString file = RegistryStore().filePath();
    root.makeDir("C:\\Neu");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, textValue("probe", probe), 99));
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, textValue("server", server), 0));
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "").stored());
        if (c.utf16) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = fileText(f.readAll());
            f.close();
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("\xFF\xFE");
            f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(modMain::novxInterface(), nullptr);
        EXPECT_EQ(modMain::novxInterface()->setting("probe"), QStringLiteral("?mega \u2014 ??"));
        EXPECT_EQ(modMain::novxInterface()->setting("server"), "?update.example.com");
        ModalWindows windows;
        bool closed = false;
        windows.when<frmSettings>([&](frmSettings* settings) {
            EXPECT_EQ(settings->txtServer->text(), "?update.example.com");
            if (!c.typedFolder.isEmpty()) {
                WindowSystem::activate(settings);
                settings->txtUpdPack->setFocus();
                settings->txtUpdPack->clear();
                WindowSystem::type(settings, c.typedFolder, RealDialogs::nextTimestamp());
            }
            WindowSystem::click(settings->picNext, RealDialogs::nextTimestamp());
            closed = !settings->isVisible();
        });
        WindowSystem::click(page->lblSettings, RealDialogs::nextTimestamp());
        EXPECT_TRUE(closed);
        end();
        EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, key, "probe"), textValue("probe", probe));
        EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, key, "server"), textValue("server", server));
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"),
                  c.typedFolder.isEmpty() ? AppInfo::programFolder() : c.typedFolder);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = fileText(f.readAll()).split(QRegularExpression("\r?\n"));
        EXPECT_TRUE(lines.contains("\"probe\"=\"" + probe + "\"")) << lines.join('\n').toStdString();
    }
}
