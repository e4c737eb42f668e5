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
    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "server", 1, "mein.example.com");
    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "eigenes", 1, "wert");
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
