#include "products/clsNovx.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/clsRegistry.h"
#include "platform/Cp1252.h"
#include "platform/RegistryStore.h"
#include "products/clsTalvoProduct.h"
#include "support/FullDisk.h"
#include "support/RecordingLog.h"
#include "support/RegistryValues.h"

#include <QFile>

#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

class NovxTest : public ::testing::Test {
protected:
    void SetUp() override { ProductsBuilder::installProgram(root); }

    void write(const QString& name, const QString& value) {
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, name, 1, value).stored());
    }
    std::optional<RegValue> stored(const QString& name) {
        return RegistryStore().value(RegHive::LocalMachine, kKey, name);
    }

    // Every value of the key as the registry holds it.
    static QList<RegValue> key() { return RegistryStore().values(RegHive::LocalMachine, kKey); }

    TestRoot root;
    clsRegistry reg;
};

} // namespace

TEST_F(NovxTest, LoadsTheKeyAndFillsInDefaults) {
    write("server", "");
    write("timeout", "");
    write("chunk", "4096");
    write("eigenes", "wert");
    clsTalvoProduct products;
    const auto novx = products.productInterface("novx", 0);
    ASSERT_NE(novx, nullptr);
    EXPECT_EQ(novx->name(), "novx56");
    EXPECT_EQ(novx->name(false), "novx");
    EXPECT_EQ(novx->fullname(), "TalvoUpdate 5.6");
    EXPECT_EQ(novx->fullname(false), "TalvoUpdate");
    EXPECT_EQ(novx->setting("syspath"), "C:\\Programme\\TalvoUpdate");
    EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate"); // no such folder: the program folder
    EXPECT_EQ(novx->setting("server"), clsNovx::defaultServer());
    EXPECT_EQ(novx->setting("timeout"), "20000");
    EXPECT_EQ(novx->setting("chunk"), "4096");
    EXPECT_EQ(novx->setting("eigenes"), "wert");
    EXPECT_EQ(novx->setting("avail"), "talvoupdate/v1/?action=isavailable");
    EXPECT_EQ(novx->setting("getupdlst"),
              "talvoupdate/v1/?action=getupdlst&ai=%availableInterfaces%&updstate=%updstate%");
    EXPECT_EQ(novx->setting("missing"), "");
    novx->setSetting("neu", "1");
    EXPECT_EQ(novx->setting("neu"), "1");
}

TEST_F(NovxTest, KeysMatchWithoutRegardToCase) {
    write("Server", "mein.example.com");
    {
        clsTalvoProduct products;
        const auto novx = products.productInterface("novx", 0);
        ASSERT_NE(novx, nullptr);
        EXPECT_EQ(novx->setting("server"), "mein.example.com");
        novx->setSetting("SERVER", "neu.example.com");
    }
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "server"), "neu.example.com");
    EXPECT_EQ(stored("server")->name, "Server");
}

// A setting that the run changed, or that loading put in place, is written with a type that keeps its
// text: a plain decimal that fits 32 bits as a DWORD, any other text as a text. One that the run left
// as read stays as stored: "1" stored as a text stays a text.
TEST_F(NovxTest, WritesEveryChangedSettingBackWithATypeThatKeepsItsText) {
    struct Case {
        const char* text;
        quint32 type;
    };
    const Case cases[] = {
        {"1", RegValue::Dword},       {"0", RegValue::Dword},  {"4294967295", RegValue::Dword},
        {"2.5", RegValue::Sz},        {"1.2.3", RegValue::Sz}, {"", RegValue::Sz},
        {"4294967296", RegValue::Sz}, {"-5", RegValue::Sz},    {"007", RegValue::Sz},
        {" 12", RegValue::Sz},        {"C:\\x", RegValue::Sz},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        write(QStringLiteral("v%1").arg(i), "alt");
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "high", 4, -2).stored()); // REG_DWORD with its highest bit set
    write("text1", "1");
    {
        clsTalvoProduct products;
        const auto novx = products.productInterface("novx", 0);
        ASSERT_NE(novx, nullptr);
        EXPECT_EQ(novx->setting("high"), "4294967294");
        for (int i = 0; i < int(std::size(cases)); ++i)
            novx->setSetting(QStringLiteral("v%1").arg(i), QString::fromLatin1(cases[i].text));
        novx->setSetting("neu", "1");
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto v = stored(QStringLiteral("v%1").arg(i));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, cases[i].type) << cases[i].text;
        const clsRegistry::Entry e = reg.ReadRegistryGetAll(HKLM, kKey, 2 + i);
        EXPECT_EQ(e.value, QString::fromLatin1(cases[i].text)) << cases[i].text;
    }
    EXPECT_EQ(stored("high")->bytes, QByteArray("\xfe\xff\xff\xff", 4));
    EXPECT_EQ(stored("text1"), textValue("text1", "1"));
    EXPECT_EQ(stored("neu")->type, RegValue::Dword);
    // The settings the store adds reach the registry too.
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "syspath"), "C:\\Programme\\TalvoUpdate");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "timeout"), "20000");
    EXPECT_EQ(stored("timeout")->type, RegValue::Dword);
}

TEST_F(NovxTest, AnExistingUpdatePackFolderStays) {
    root.makeDir("D:\\Packs");
    write("updpack", "D:\\Packs");
    clsTalvoProduct products;
    ASSERT_NE(products.productInterface("novx", 0), nullptr);
    EXPECT_EQ(products.productInterface("novx", 0)->setting("updpack"), "D:\\Packs");
}

TEST_F(NovxTest, FailedChecksLeaveTheStoreUndetectedButWriteBack) {
    struct Case {
        const char* what;
        const char* exename;
        const char* sysdb;
        QStringList logged;
    };
    const Case cases[] = {
        {"missing program file",
         "C:\\Nirgends\\TalvoUpdate.exe",
         "C:\\Programme\\TalvoUpdate\\system.mdw",
         {"TS - exe (C:\\Nirgends\\TalvoUpdate.exe) nicht gefunden", "TS - LoadReg = false"}},
        {"missing program file and workgroup file",
         "C:\\Nirgends\\TalvoUpdate.exe",
         "C:\\x.mdw",
         {"TS - exe (C:\\Nirgends\\TalvoUpdate.exe) nicht gefunden", "TS - sysdb (C:\\x.mdw) nicht gefunden",
          "TS - LoadReg = false"}},
        {"program file of another version",
         "C:\\Programme\\Alt\\TalvoUpdate.exe",
         "C:\\Programme\\TalvoUpdate\\system.mdw",
         {"TS - falsche Version"}},
    };
    ProductsBuilder::programFile(root, "C:\\Programme\\Alt\\TalvoUpdate.exe", 5, 5);
    for (const Case& c : cases) {
        write("exename", c.exename);
        write("sysdb", c.sysdb);
        write("timeout", "");
        auto log = std::make_shared<RecordingLog>();
        clsTalvoProduct products;
        products.setLog_obj(log);
        EXPECT_EQ(products.productInterface("novx", 0), nullptr) << c.what;
        EXPECT_EQ(products.availableInterfaces(), "\"uni0\"") << c.what;
        for (const QString& line : c.logged)
            EXPECT_TRUE(log->lines.contains(line)) << c.what << " " << line.toStdString();
        // The defaults reached the registry when the undetected store was released.
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "timeout"), "20000") << c.what;
    }
}

TEST_F(NovxTest, ASettingNameWithALineFeedLeavesTheRegistryReadable) {
    write("chunk", "4096");
    {
        clsTalvoProduct products;
        const auto novx = products.productInterface("novx", 0);
        ASSERT_NE(novx, nullptr);
        // What a pack's "chgset" does with a setting name it brings.
        novx->setSetting("neu\nname", "x");
        novx->setSetting("anders", "y");
    }
    // The settings the file can hold were written; the one it cannot hold was not.
    QFile file(root.registryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    RegistryStore::Content content;
    QString why;
    EXPECT_TRUE(RegistryStore::parse(file.readAll(), content, &why)) << why.toStdString();
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "anders"), "y");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "chunk"), "4096");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "neu\nname"), reg.notFoundVal());
    EXPECT_FALSE(stored("neu").has_value());
    // Later writes and the next start work.
    write("danach", "z");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "danach"), "z");
    clsTalvoProduct again;
    const auto novx = again.productInterface("novx", 0);
    ASSERT_NE(novx, nullptr);
    EXPECT_EQ(novx->setting("anders"), "y");
    EXPECT_EQ(novx->setting("neu\nname"), "");
}

// A value too long to be read (its data or its name), first, in the middle or last among the key's
// values, hides no other value: every other setting is loaded, and when the store is released every
// value stands in the registry as it was stored, the long one included (loading put the program
// folder or a default in its place, and that stand-in is not written over it).
TEST_F(NovxTest, AValueTooLongToReadHidesNoOtherAndOutlivesTheRun) {
    const QString program = "C:\\Programme\\TalvoUpdate";
    struct Case {
        const char* what;
        RegValue value;
        qsizetype at;
        QString setting; // what the store holds under the value's name
    };
    const Case cases[] = {
        {"updpack of 3000 characters first", textValue("updpack", QString(3000, u'u')), 0, program},
        {"updpack of 2048 characters in the middle", textValue("updpack", QString(2048, u'u')), 3, program},
        {"server of 3000 characters last", textValue("server", QString(3000, u's')), 99,
         clsNovx::defaultServer()},
        {"server of 2048 characters first", textValue("server", QString(2048, u's')), 0,
         clsNovx::defaultServer()},
        {"a name of 2048 characters first", textValue(QString(2048, u'n'), "kurz"), 0, ""},
        {"a name of 3000 characters in the middle", textValue(QString(3000, u'n'), "kurz"), 3, ""},
        {"a name of 2048 characters last", textValue(QString(2048, u'n'), "kurz"), 99, ""},
        {"a note of 2047 characters in the middle", textValue("notiz", QString(2047, u'z')), 3,
         QString(2047, u'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryStore().deleteKey(RegHive::LocalMachine, kKey);
        ProductsBuilder::installProgram(root);
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "lng", 4, 2).stored());
        write("server", "mein.example.com");
        write("eigenes", "wert");
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "timeout", 4, 5000).stored());
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, kKey, c.value, c.at));
        const QList<RegValue> before = key();
        {
            clsTalvoProduct products;
            const auto novx = products.productInterface("novx", 0);
            ASSERT_NE(novx, nullptr);
            EXPECT_EQ(novx->setting("exename"), "C:\\Programme\\TalvoUpdate\\TalvoUpdate.exe");
            EXPECT_EQ(novx->setting("sysdb"), reg.ReadRegistry(HKLM, kKey, "sysdb"));
            EXPECT_EQ(novx->setting("timeout"), "5000");
            EXPECT_EQ(novx->setting("server"), c.value.name == "server" ? c.setting : "mein.example.com");
            EXPECT_EQ(novx->setting("lng"), "2");
            EXPECT_EQ(novx->setting("eigenes"), "wert");
            EXPECT_EQ(novx->setting(c.value.name), c.setting);
        }
        EXPECT_EQ(valuesNotKept(RegHive::LocalMachine, kKey, before), QStringList());
    }
}

// The setting that stands in for a value that could not be read is written at the end only when the
// run changed it (the settings window, a pack's "chgset"); set to what it held, it is no change.
TEST_F(NovxTest, AValueThatCouldNotBeReadIsReplacedOnlyByAChangeOfItsSetting) {
    root.makeDir("C:\\Neu");
    const RegValue longPack = textValue("updpack", QString(3000, u'u'));
    struct Case {
        const char* what;
        QString set; // empty: left alone
        QString stored;
    };
    const Case cases[] = {
        {"left alone", "", longPack.text},
        {"set to what it held", "C:\\Programme\\TalvoUpdate", longPack.text},
        {"changed", "C:\\Neu", QStringLiteral("C:\\Neu") + QChar(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, kKey, longPack, 0));
        {
            clsTalvoProduct products;
            const auto novx = products.productInterface("novx", 0);
            ASSERT_NE(novx, nullptr);
            if (!c.set.isEmpty())
                novx->setSetting("UPDPACK", c.set);
        }
        ASSERT_TRUE(stored("updpack").has_value());
        EXPECT_EQ(stored("updpack")->text, c.stored);
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "avail"), "talvoupdate/v1/?action=isavailable");
    }
}

// A value of the key that holds characters the ANSI code page lacks reads as its ANSI text ("?" for
// each of them) and stays in the registry exactly as stored, text and type, unless the run changes
// its setting: set to the text it read, it is no change; a new text, or the program folder that
// loading puts in place of a stored folder it cannot find, is written as the program writes it.
// Values of the key that the program does not use are kept alike, as is a value read whole.
TEST_F(NovxTest, AValueReadOnlyInPartStaysAsStoredUnlessTheRunChangesItsSetting) {
    const auto value = [](const QString& name, quint32 type, const QString& text) {
        RegValue v = textValue(name, text);
        v.type = type;
        return v;
    };
    const QString program = "C:\\Programme\\TalvoUpdate";
    root.makeDir(QStringLiteral("C:\\\u03A9mega"));
    struct Case {
        const char* what;
        RegValue value;
        QString read;    // the setting after loading
        QString set;     // written during the run; empty: left alone
        QString written; // written at the end; empty: the value stays as stored
    };
    const Case cases[] = {
        {"an unused value", textValue("probe", QStringLiteral("\u03A9mega \u2014 \u6771\u4EAC")),
         QStringLiteral("?mega \u2014 ??"), "", ""},
        {"an unused expandable text", value("probe", RegValue::ExpandSz, QStringLiteral("%windir%\\\u03A9")),
         "%windir%\\?", "", ""},
        {"an unused multi-text", value("probe", RegValue::MultiSz, QStringLiteral("\u03A9\0b\0")),
         QStringLiteral("?\0b\0"), "", ""},
        {"an unused value whose name reads in part", textValue(QStringLiteral("\u03A9probe"), "wert"), "wert",
         "", ""},
        {"the server set to what it read", textValue("server", QStringLiteral("\u03A9.example.com")),
         "?.example.com", "?.example.com", ""},
        {"the server changed", textValue("server", QStringLiteral("\u03A9.example.com")), "?.example.com",
         "neu.example.com", "neu.example.com"},
        {"a folder in place of which loading puts the program folder",
         textValue("updpack", QStringLiteral("C:\\\u03A9mega")), program, "", program},
        {"an expandable text read whole",
         value("probe", RegValue::ExpandSz, QStringLiteral("%windir%\\\u00C4")),
         QStringLiteral("%windir%\\\u00C4"), "", ""},
        {"an expandable text changed", value("probe", RegValue::ExpandSz, QStringLiteral("%windir%\\\u00C4")),
         QStringLiteral("%windir%\\\u00C4"), "neu", "neu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryStore().deleteKey(RegHive::LocalMachine, kKey);
        ProductsBuilder::installProgram(root);
        write("eigenes", "wert");
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, kKey, c.value, 1));
        const QList<RegValue> before = key();
        const QString name = Cp1252::roundTrip(c.value.name);
        {
            clsTalvoProduct products;
            const auto novx = products.productInterface("novx", 0);
            ASSERT_NE(novx, nullptr);
            EXPECT_EQ(novx->setting(name), c.read);
            if (!c.set.isEmpty())
                novx->setSetting(name, c.set);
        }
        QStringList changed = valuesNotKept(RegHive::LocalMachine, kKey, before);
        if (c.written.isEmpty()) {
            EXPECT_EQ(changed, QStringList());
        } else {
            EXPECT_EQ(changed, QStringList{c.value.name});
            EXPECT_EQ(stored(c.value.name), textValue(c.value.name, c.written));
        }
        // Nothing else appears: no value of the name as it reads.
        QStringList names;
        for (const RegValue& v : key())
            names << v.name;
        EXPECT_EQ(names.contains(name), name == c.value.name);
    }
}

// When the registry does not take the settings at the release, the store reports those the run
// changed, with the system's cause; what loading put in place (a default, the program folder) is put
// there again by the next start and is not reported. With room nothing is reported.
TEST_F(NovxTest, TheSettingsTheRunChangedThatTheRegistryDoesNotTakeAreReported) {
    root.makeDir("C:\\Neu");
    struct Case {
        const char* what;
        bool full;
        QStringList reported;
    };
    const Case cases[] = {
        {"a full disk", true, {"lng = 2 (28)", "updpack = C:\\Neu (28)", "neu = 1 (28)"}},
        {"room", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryStore().deleteKey(RegHive::LocalMachine, kKey);
        ProductsBuilder::installProgram(root);
        write("lng", "1");
        write("chunk", "4096");
        QStringList reported;
        int reports = 0;
        {
            FullDisk disk(c.full ? 0 : std::numeric_limits<qint64>::max(), "registry.reg");
            clsTalvoProduct products;
            const auto novx = std::dynamic_pointer_cast<clsNovx>(products.productInterface("novx", 0));
            ASSERT_NE(novx, nullptr);
            novx->setLossReport([&](const QList<clsNovx::LostSetting>& lost) {
                ++reports;
                for (const clsNovx::LostSetting& setting : lost)
                    reported
                        << QStringLiteral("%1 = %2 (%3)").arg(setting.name, setting.value).arg(setting.error);
            });
            novx->setSetting("updpack", "C:\\Neu");
            novx->setSetting("neu", "1");
            novx->setSetting("lng", "2");
            // Changed and changed back: nothing of the user's to lose.
            novx->setSetting("chunk", "1");
            novx->setSetting("chunk", "4096");
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(reports, c.full ? 1 : 0);
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "updpack"), c.full ? reg.notFoundVal() : "C:\\Neu");
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "lng"), c.full ? "1" : "002");
    }
}
