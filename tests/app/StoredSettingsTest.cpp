#include "AppFixture.h"
#include "core/clsUpdLog.h"
#include "platform/Cp1252.h"
#include "platform/RegistryStore.h"
#include "products/clsProductInterface.h"
#include "support/FileIdentity.h"
#include "support/RealDialogs.h"
#include "support/RegistryValues.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modBrowseFolders.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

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
    // Starts the program with `arguments`; where `typedFolder` is given, types it into the settings
    // window's update-pack field and saves it; then ends the program.
    void runAndEnd(const QStringList& arguments, const QString& typedFolder) {
        const bool stays = modMain::Main(arguments);
        pump();
        if (!typedFolder.isEmpty()) {
            ASSERT_TRUE(stays);
            frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
            ASSERT_NE(page, nullptr);
            ModalWindows windows;
            windows.when<frmSettings>([&](frmSettings* settings) {
                WindowSystem::activate(settings);
                settings->txtUpdPack->setFocus();
                settings->txtUpdPack->clear();
                WindowSystem::type(settings, typedFolder, RealDialogs::nextTimestamp());
                WindowSystem::click(settings->picNext, RealDialogs::nextTimestamp());
            });
            WindowSystem::click(page->lblSettings, RealDialogs::nextTimestamp());
        }
        end();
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

// Every value of the program's key that a run did not change stands in the registry file after the
// run's end as it was, type and bytes, whatever its kind: texts with and without their terminating
// NUL, expandable texts, multi-texts, binary data, DWORDs of four and of other lengths, types the
// program does not know (hex(0), hex(b)), empty and non-ASCII values, a text of digits, values too
// long to read or just short enough. A value the run changed gets its new value: the language by
// "/lng2", the update-pack folder typed into the settings window.
TEST_F(StoredSettingsTest, AValueTheRunDidNotChangeKeepsItsTypeAndBytes) {
    // A value of the key: a string type holds `data` as its text, any other type as its bytes.
    const auto value = [](const QString& name, quint32 type, const QVariant& data) {
        RegValue v;
        v.name = name;
        v.type = type;
        if (RegValue::isStringType(type))
            v.text = data.toString();
        else
            v.bytes = data.toByteArray();
        return v;
    };
    using namespace Qt::Literals::StringLiterals;
    const QList<RegValue> kinds{
        value("sz", RegValue::Sz, u"wert\0"_s),
        value("sz ohne Null", RegValue::Sz, "wert"),
        value("leer", RegValue::Sz, u"\0"_s),
        value("leer ohne Null", RegValue::Sz, ""),
        value("ziffern", RegValue::Sz, u"1\0"_s),
        value("umlaute", RegValue::Sz, u"\u03A9mega \u00C4pfel \u6771\u4EAC\0"_s),
        value(u"\u03A9name"_s, RegValue::Sz, u"x\0"_s),
        value("lang", RegValue::Sz, QString(3000, u'l') + QChar(0)),
        value("knapp", RegValue::Sz, QString(2000, u'k') + QChar(0)),
        value("expand", RegValue::ExpandSz, u"%windir%\\x\0"_s),
        value("multi", RegValue::MultiSz, u"eins\0zwei\0\0"_s),
        value("multi leer", RegValue::MultiSz, u"\0"_s),
        value("bin", RegValue::Binary, QByteArray("\x01\x02\xff", 3)),
        value("bin leer", RegValue::Binary, QByteArray()),
        value("dword", RegValue::Dword, QByteArray("\x2a\0\0\0", 4)),
        value("dword hoch", RegValue::Dword, QByteArray("\xfe\xff\xff\xff", 4)),
        value("dword kurz", RegValue::Dword, QByteArray("\x01\x02", 2)),
        value("none", RegValue::None, QByteArray()),
        value("none daten", RegValue::None, QByteArray("\x01\x00", 2)),
        value("qword", 11, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)),
    };
    root.makeDir("C:\\Neu");
    // The key as a run leaves it, with every setting of the program, the language German.
    ASSERT_TRUE(modMain::Main({}));
    end();
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, 1).stored());
    for (const RegValue& v : kinds)
        ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, v, 99));
    const QList<RegValue> settled = stored();

    struct Case {
        const char* what;
        QStringList arguments;
        QString typedFolder; // typed into the settings window; empty: the window is not opened
        RegValue changed;    // the value the run changed as it is stored afterwards; no name: none
    };
    const Case cases[] = {
        {"a start and an end", {}, "", {}},
        {"the language switched by /lng2",
         {"/lng2"},
         "",
         value("lng", RegValue::Dword, QByteArray("\x02\0\0\0", 4))},
        {"the update-pack folder typed into the settings window",
         {},
         "C:\\Neu",
         textValue("updpack", "C:\\Neu")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore(settled);
        runAndEnd(c.arguments, c.typedFolder);
        if (HasFatalFailure())
            return;

        // The file as the registry's reader reads it.
        QFile file(RegistryStore().filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        RegistryStore::Content content;
        QString why;
        ASSERT_TRUE(RegistryStore::parse(bytes, content, &why)) << why.toStdString();
        const auto programKey = std::find_if(content.keys.cbegin(), content.keys.cend(), [&](const auto& k) {
            return k.hive == "HKEY_LOCAL_MACHINE" && k.path.compare(key, Qt::CaseInsensitive) == 0;
        });
        ASSERT_NE(programKey, content.keys.cend());
        const auto after = [&](const QString& name) -> std::optional<RegValue> {
            for (const RegValue& v : programKey->values) {
                if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            }
            return std::nullopt;
        };
        for (const RegValue& before : settled) {
            if (before.name.compare(c.changed.name, Qt::CaseInsensitive) == 0)
                EXPECT_EQ(after(before.name), c.changed);
            else
                EXPECT_EQ(after(before.name), before) << before.name.left(20).toStdString();
        }
        EXPECT_EQ(programKey->values.size(), settled.size());
        EXPECT_TRUE(bytes.contains("\r\n\"bin\"=hex:01,02,ff\r\n"));
        EXPECT_TRUE(
            bytes.contains("\"multi\"=hex(7):65,00,69,00,6e,00,73,00,00,00,7a,00,77,00,65,00,69,00,00,"
                           "00,00,00"));
    }
}

// Values as regedit exports them that no text holds whole (string data of an odd number of bytes,
// halves of UTF-16 pairs, texts without their final NUL, multi-texts without their final empty
// text), in the program's key and in another maker's, stand in the registry file after the
// program's end with exactly the bytes they had, in the forms they had, whichever way the run
// rewrote the file: a start and an end, the language switched by "/lng2", the update-pack folder
// typed into the settings window. The file may come as regedit exports it (UTF-16LE) or as UTF-8.
TEST_F(StoredSettingsTest, AValueNoTextHoldsWholeKeepsItsBytesInEveryKey) {
    const QString other = "SOFTWARE\\Fremdhersteller\\Werkzeug";
    const QList<ValueLine>& forms = awkwardStringValues();
    const QString file = RegistryStore().filePath();
    QString prepared;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        prepared = QString::fromUtf8(f.readAll());
    }
    QString lines;
    for (const ValueLine& v : forms)
        lines += v.line() + "\r\n";
    const QString header = "[HKEY_LOCAL_MACHINE\\" + key + "]\r\n";
    const qsizetype programKey = prepared.indexOf(header, 0, Qt::CaseInsensitive);
    ASSERT_GE(programKey, 0) << prepared.toStdString();
    prepared.insert(programKey + header.size(), lines);
    prepared += "[HKEY_LOCAL_MACHINE\\" + other + "]\r\n" + lines + "\r\n";
    root.makeDir("C:\\Neu");

    struct Case {
        const char* what;
        QStringList arguments;
        QString typedFolder; // typed into the settings window; empty: the window is not opened
    };
    const Case cases[] = {
        {"a start and an end", {}, ""},
        {"the language switched by /lng2", {"/lng2"}, ""},
        {"the update-pack folder typed into the settings window", {}, "C:\\Neu"},
    };
    for (const bool utf16 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (utf16 ? " (UTF-16 file)" : " (UTF-8 file)"));
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                if (utf16) {
                    f.write("\xFF\xFE");
                    f.write(reinterpret_cast<const char*>(prepared.utf16()), prepared.size() * 2);
                } else {
                    f.write(prepared.toUtf8());
                }
            }
            const QByteArray before = fileIdentity(file);
            runAndEnd(c.arguments, c.typedFolder);
            if (HasFatalFailure())
                return;
            EXPECT_EQ(messages, QStringList());
            // The run wrote the file, so every value in it went through the writer.
            ASSERT_NE(fileIdentity(file), before);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            const QStringList written = text.split("\r\n");
            for (const ValueLine& v : forms)
                EXPECT_EQ(written.count(v.line()), 2) << v.what << "\n" << text.toStdString();
            if (c.arguments.contains("/lng2")) {
                EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng"), "002");
            }
            if (!c.typedFolder.isEmpty()) {
                EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"), c.typedFolder);
            }
        }
    }
}

// A folder whose name holds characters that the settings cannot keep (outside the ANSI code page),
// typed into the settings window or picked with its folder picker, is refused with a message, as a
// folder on no drive is: the window stays open, the text log names the folder and the cause, and
// after the program's end the registry holds the folder it held before, not the name with "?" for
// its characters. A name the code page holds (umlauts) is stored as it is.
TEST_F(StoredSettingsTest, AFolderWhoseNameTheSettingsCannotKeepIsRefusedWithAMessage) {
    const QString before = "C:\\Vorher";
    const QString cyrillic =
        QStringLiteral("C:\\\u041E\u0431\u043D\u043E\u0432\u043B\u0435\u043D\u0438\u044F");
    const QString umlauts = QStringLiteral("C:\\\u00DCberg\u00E4nge");
    root.makeDir(before);
    root.makeDir(cyrillic);
    root.makeDir(umlauts);
    const QString refused = "Der Name des folgenden Ordners enthält Zeichen, die die Einstellungen nicht "
                            "speichern können, und kann nicht verwendet werden:\r\n\r\n";
    struct Case {
        const char* what;
        QString folder;
        bool picked; // with the folder picker, else typed
        bool kept;
    };
    const Case cases[] = {
        {"typed, Cyrillic", cyrillic, false, false},
        {"picked, Cyrillic", cyrillic, true, false},
        {"typed, Greek", QStringLiteral("C:\\\u03A9mega"), false, false},
        {"typed, umlauts", umlauts, false, true},
        {"picked, umlauts", umlauts, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, before).stored());
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        modBrowseFolders::setFolderDialog([&](QWidget*, const QString&, const QString&) {
            return std::optional<QString>(root.native(c.folder));
        });
        ModalWindows windows;
        bool stayed = false;
        windows.when<frmSettings>([&](frmSettings* settings) {
            if (c.picked) {
                WindowSystem::click(settings->lblSettings, RealDialogs::nextTimestamp());
            } else {
                WindowSystem::activate(settings);
                settings->txtUpdPack->setFocus();
                settings->txtUpdPack->clear();
                WindowSystem::type(settings, c.folder, RealDialogs::nextTimestamp());
            }
            WindowSystem::click(settings->picNext, RealDialogs::nextTimestamp());
            stayed = settings->isVisible();
            if (stayed)
                WindowSystem::click(settings->picAbbrechen, RealDialogs::nextTimestamp());
        });
        WindowSystem::click(page->lblSettings, RealDialogs::nextTimestamp());
        modBrowseFolders::setFolderDialog({});
        EXPECT_EQ(messages, c.kept ? QStringList() : QStringList{refused + c.folder});
        // Typed, the window stays for another folder; picked, the field keeps its folder and Next stores it.
        EXPECT_EQ(stayed, !c.kept && !c.picked);
        end();
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"),
                  c.kept ? c.folder : before);
        const QString line = "frmSettings: updpack " + Cp1252::roundTrip(c.folder) +
                             " nicht gespeichert: " + Cause::text(Cause::kNotKeptAsWritten);
        EXPECT_EQ(logText().mid(logBefore).contains(line), !c.kept) << logText().mid(logBefore).toStdString();
    }
}

// A pack's settings action whose name or value holds characters that the settings cannot keep
// (outside the ANSI code page, a line break in a name) fails its item with error 700 and the cause on
// the error page, naming the settings file that cannot keep it by its path, in the run's language, and
// in the text log; nothing of it is stored. A byte of the pack's text that is no UTF-8 is that byte's
// character of the code page, as the pack was made on Windows: stored as it reads, in a name as in a
// value.
TEST_F(StoredSettingsTest, APacksSettingIsStoredAsItReadsOrFailsWithItsCause) {
    const QString greek = QStringLiteral("\u03A9mega");
    const QString germanPage =
        "Einstellungen ändern - Eine Einstellung konnte nicht auf den vorgesehenen Wert gesetzt werden."
        "\r\n\r\nUrsache: \"" +
        root.registryFile() + "\": Die Einstellungsdatei kann diesen Text nicht unverändert speichern.";
    const QString englishPage = "changing preferences - Setting a preference failed.\r\n\r\nCause: \"" +
                                root.registryFile() +
                                "\": The settings file cannot store this text unchanged.";
    const struct Case {
        const char* what;
        qint16 language;
        QByteArray value;         // the bytes of the pack's text
        QString stored;           // empty: the item fails and nothing is stored
        QString page;             // the error page's text
        QByteArray name = "demo"; // the bytes of the setting's name in the pack
        QString named = "demo";   // the name as the settings hold it
    } cases[] = {
        {"Greek", 1, greek.toUtf8(), "", germanPage},
        {"Greek, in English", 2, greek.toUtf8(), "", englishPage},
        {"a Greek name", 1, "WERT", "", germanPage, QStringLiteral("\u03A9demo").toUtf8(),
         QStringLiteral("\u03A9demo")},
        {"a name with a line break", 1, "WERT", "", germanPage, "tb\nname", "tb\nname"},
        {"a name with a line break, in English", 2, "WERT", "", englishPage, "tb\r\nname", "tb\r\nname"},
        {"a byte that is no UTF-8", 1, "caf\xE9", QStringLiteral("caf\u00E9"), ""},
        {"the code page's own bytes", 1, "\x80\x9F\x81 \xE4\xC3",
         QStringLiteral("\u20AC\u0178\u0081 \u00E4\u00C3"), ""},
        {"a name's byte that is no UTF-8", 1, "WERT", "WERT", "", "tb_name\xE9",
         QStringLiteral("tb_name\u00E9")},
    };
    const auto bytesOf = [](const QByteArray& bytes) {
        return "CAST(X'" + QString::fromLatin1(bytes.toHex()) + "' AS TEXT)";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        RegistryStore().deleteValue(RegHive::LocalMachine, key, c.named);
        PackBuilder()
            .info("Einstellung")
            .item({1,
                   "Einstellung",
                   "",
                   QByteArray(),
                   9,
                   "",
                   {"novx56"},
                   {{"chgset",
                     {{"name", "NAME"}, {"value", "WERT"}, {"overwrite", "True"}, {"create", "True"}}}}})
            .sql("UPDATE aktion_parameter SET wert = " + bytesOf(c.value) + " WHERE wert = 'WERT';" +
                 "UPDATE aktion_parameter SET wert = " + bytesOf(c.name) + " WHERE wert = 'NAME';")
            .writeVrk("C:\\u\\einstellung.vrk");
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\einstellung.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        pump();
        const QString log = logText().mid(logBefore);
        if (c.stored.isEmpty()) {
            ASSERT_EQ(install->currentFrame(), 4);
            EXPECT_EQ(install->lblErrNr->text(), "700:");
            EXPECT_EQ(install->lblErrTxt->text(), c.page);
            EXPECT_TRUE(log.contains("ERR700: chgset fehlgeschlagen\r\n"));
            EXPECT_TRUE(log.contains("chgset() \"" + clsUpdLog::shown(Cp1252::roundTrip(c.named)) +
                                     "\": " + Cause::text(Cause::kNotKeptAsWritten) + "\r\n"))
                << log.toStdString();
        } else {
            EXPECT_EQ(install->currentFrame(), 3);
            EXPECT_TRUE(
                log.contains("parameter = setting=" + QString::fromLatin1(Cp1252::fromUnicode(c.named)) +
                             ", value=" + QString::fromLatin1(Cp1252::fromUnicode(c.stored)) + "\r\n"))
                << log.toStdString();
        }
        end();
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, c.named),
                  c.stored.isEmpty() ? "###Not Found###" : c.stored);
    }
}
