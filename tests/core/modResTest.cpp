#include "core/modRes.h"
#include "platform/Cause.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Settings as the settings store would give them: an empty text for a setting that does not exist.
class ExpandTest : public ::testing::Test {
protected:
    void SetUp() override {
        modRes::setSettingReader([this](const QString& name) { return settings.value(name); });
    }
    void TearDown() override { modRes::setSettingReader({}); }

    QMap<QString, QString> settings;
};

QString expanded(const QString& s) {
    return modRes::expandSettings(s).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(ExpandWithoutStore, TextStaysAsItIsBeforeTheSettingsStoreExists) {
    modRes::setSettingReader({});
    EXPECT_EQ(expanded("Verbindung mit %server% herstellen"), "Verbindung mit %server% herstellen");
    EXPECT_EQ(modRes::resText(12202), "Verbindung mit %server% herstellen");
    EXPECT_EQ(modRes::resText(22202), "connecting to %server%");
}

TEST_F(ExpandTest, PlaceholdersFilledPassByPass) {
    settings = {{"server", "upd.talvo.test"}, {"a", "1"},      {"b", "2"},
                {"chain", "<%b%>"},           {"pct", "100%"}, {" ", "blank"}};
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"Verbindung mit %server% herstellen", "Verbindung mit upd.talvo.test herstellen"},
        {"Verbindung mit %nosuch% herstellen", "Verbindung mit  herstellen"},
        {"%a% und %b%", "1 und 2"},
        {"%a%-%a%-%a%", "1-1-1"},
        {"%chain% %a%", "<2> 1"},
        // "%%" as the first two signs ends the expansion, later placeholders stay.
        {"100%% von %server%", "100%% von %server%"},
        {"%%server%", "%%server%"},
        // A lone sign pairs with the next placeholder's opening sign.
        {"50% %server%", "50blankserver%"},
        {"only one % sign", "only one % sign"},
        {"no signs", "no signs"},
        {"", ""},
        // A value's own signs take part in the next pass.
        {"%pct% %a%", "100blanka%"},
        // Names are exact: %A% is another setting than %a%.
        {"%A%%a%", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expanded(c.text), c.result) << c.text;
}

TEST_F(ExpandTest, EndlessExpansionGivesNoValue) {
    struct Case {
        const char* what;
        QMap<QString, QString> settings;
        QString text;
    };
    const Case cases[] = {
        {"setting names itself", {{"x", "%x%"}}, "a %x% b"},
        {"setting doubles itself", {{"x", "%x%%x%"}}, "%x%"},
        {"two settings name each other", {{"a", "[%b%]"}, {"b", "(%a%)"}}, "%a%"},
        {"one value put in many times grows past the cap",
         {{"x", QString(1000, u'y')}},
         QStringLiteral("%x%").repeated(100)},
    };
    for (const Case& c : cases) {
        settings = c.settings;
        EXPECT_EQ(modRes::expandSettings(c.text), std::nullopt) << c.what;
    }
}

TEST_F(ExpandTest, LongValueBelowTheCapIsFilled) {
    const QString value(60000, u'v');
    settings = {{"long", value}};
    EXPECT_EQ(expanded("<%long%>"), u'<' + value + u'>');
}

TEST_F(ExpandTest, ResTextFillsSettingsAndGivesNoValueWhenEndless) {
    settings = {{"server", "upd.talvo.test"}};
    EXPECT_EQ(modRes::resText(12202), "Verbindung mit upd.talvo.test herstellen");
    EXPECT_EQ(modRes::resText(22905), "The server (upd.talvo.test) is available, but the update status could "
                                      "not be retrieved. Please try again a little later.");
    // The plain lookup leaves placeholders alone.
    EXPECT_EQ(modRes::tableText(12202), "Verbindung mit %server% herstellen");

    // Endless fillings: one that keeps its length ends only by the limit of passes, one that grows
    // by the limit of length.
    const std::pair<const char*, const char*> endless[] = {
        {"names itself", "%server%"},
        {"names a setting that names it back", "%back%"},
        {"doubles itself", "%server%%server%"},
    };
    for (const auto& [what, value] : endless) {
        settings = {{"server", value}, {"back", "%server%"}};
        EXPECT_EQ(modRes::resText(12908), std::nullopt) << what;
    }
    // A placeholder in a value that does end is filled too.
    settings = {{"server", "%host%"}, {"host", "upd.talvo.test"}};
    EXPECT_EQ(modRes::resText(12908), "Server (upd.talvo.test) ist derzeit nicht verfügbar:");
}

// Start-up hands the string table to the naming of causes; a test does so as start-up does, for as
// long as it runs.
class CauseTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        modRes::setSettingReader({});
        m_before = Cause::setTextLookup(&modRes::langText);
    }
    void TearDown() override {
        Cause::setTextLookup(m_before);
        modRes::setLanguage(1);
    }

private:
    Cause::TextLookup m_before = nullptr;
};

// A cause is named in the program's language, by the one function the log and the pages share: the
// program's own causes and the system's error numbers that the program meets have texts of their own
// (a link refused where the program opens no link is "a link", not a loop of links), and only the rest
// keeps text 5926 before the system's own text. The cause line puts 5920 before it.
TEST_F(CauseTextTest, ACauseIsNamedInTheProgramsLanguage) {
    const struct {
        int cause;
        const char* german;
        const char* english;
    } cases[] = {
        {Cause::kNoRegularFile, "Die Datei ist keine reguläre Datei.", "The file is not a regular file."},
        {Cause::kTooLarge, "Die Datei ist größer, als eine Datei ihrer Art sein kann.",
         "The file is larger than a file of its kind can be."},
        {Cause::kHeldByAnother, "Die Datei wird von einem anderen Programm gesperrt.",
         "The file is locked by another program."},
        {EISDIR, "Die Datei ist ein Ordner.", "The file is a folder."},
        {ELOOP, "Die Datei ist ein Verweis.", "The file is a link."},
        {ENOLCK, "Das Dateisystem kann die Datei nicht sperren.", "The file system cannot lock the file."},
        {EWOULDBLOCK, "Die Datei ist gerade nicht verfügbar.", "The file is not available at the moment."},
        {ENOSPC, "Auf dem Datenträger ist kein Speicherplatz mehr frei.",
         "There is no space left on the device."},
        {Cause::kDamagedSettings, "Die Einstellungsdatei ist beschädigt.", "The settings file is damaged."},
        {Cause::kNotKeptAsWritten, "Die Einstellungsdatei kann diesen Text nicht unverändert speichern.",
         "The settings file cannot store this text unchanged."},
        // What a CD drive and a network drive answer.
        {ENOMEDIUM, "Im Laufwerk liegt kein Datenträger.", "There is no disc in the drive."},
        {ESTALE, "Die Datei auf dem Netzlaufwerk ist nicht mehr vorhanden oder wurde ersetzt.",
         "The file on the network drive is no longer there or was replaced."},
        {ETIMEDOUT, "Das Netzlaufwerk hat nicht rechtzeitig geantwortet.",
         "The network drive did not answer in time."},
        {EHOSTDOWN, "Die Verbindung zum Netzlaufwerk ist unterbrochen.",
         "The connection to the network drive is broken."},
        {ENOTCONN, "Die Verbindung zum Netzlaufwerk ist unterbrochen.",
         "The connection to the network drive is broken."},
        {EREMOTEIO, "Beim Lesen oder Schreiben des Datenträgers ist ein Fehler aufgetreten.",
         "An error occurred while reading or writing the device."},
        {EBADF, "Die Datei ist nicht so geöffnet, wie es dieser Vorgang verlangt.",
         "The file is not open in the way this operation needs."},
        // What a damaged file system answers.
        {EUCLEAN, "Das Dateisystem des Datenträgers ist beschädigt.",
         "The file system of the device is damaged."},
        {EBADMSG, "Das Dateisystem des Datenträgers ist beschädigt.",
         "The file system of the device is damaged."},
        {EILSEQ, "Der Dateiname ist nicht zulässig.", "The file name is not valid."},
        {ECHILD, "Fehler des Systems: No child processes", "System error: No child processes"},
    };
    for (const auto& c : cases) {
        for (const qint16 language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 in language %2").arg(c.cause).arg(language).toStdString());
            modRes::setLanguage(language);
            const QString text = QString::fromUtf8(language == 1 ? c.german : c.english);
            EXPECT_EQ(Cause::text(c.cause), text);
            EXPECT_EQ(modRes::causeLine(FileFailure(c.cause)),
                      (language == 1 ? "Ursache: " : "Cause: ") + text);
        }
    }
}

// No cause that has a text of its own lacks it in either language, and every cause of the program's
// own has one: read from the list of causes, not counted.
TEST_F(CauseTextTest, EveryNamedCauseHasItsTextInBothLanguages) {
    for (const int own : Cause::kOwn)
        EXPECT_NE(Cause::textId(own), 0) << own;
    for (int cause = 1; cause <= Cause::kOwn[std::size(Cause::kOwn) - 1]; ++cause) {
        const int id = Cause::textId(cause);
        if (id == 0)
            continue;
        for (const int language : {1, 2}) {
            const std::optional<QString> text = modRes::tableText(language * 10000 + id);
            EXPECT_TRUE(text && !text->isEmpty())
                << "cause " << cause << ", text " << id << ", language " << language;
        }
    }
}

TEST(StringTable, TextsInBothLanguages) {
    modRes::setSettingReader({});
    const std::pair<int, const char*> cases[] = {
        {10100, "Talvo Update"},
        {20100, "Talvo Update"},
        {10103, "Abbrechen"},
        {20103, "cancel"},
        {10102, "Zur\u00FCck"},
        {10020, "Eine erforderliche Komponente (\"MS Scripting Host\") wurde nicht gefunden!"},
        {20020, "A required component (\"MS Scripting Host\") was not found on your system!"},
        {11008, "Willkomen beim Talvo Novatrix"},
        {12914, "Fertig in ca. "},
        {22914, "time remaining: approx. "},
        {12915, " Minuten"},
        {22915, " minutes"},
        {24901, "Talvo update pack files (*.vrk;*.zip)|*.vrk;*.zip|Talvo database update files "
                "(*.k7d)|*.k7d|All files|*.*"},
        {15206, "keine installierten Updates gefunden"},
        {25207, "error occured on requesting update list"},
        {17901, "Ordner f\u00FCr Update-Packs ausw\u00E4hlen:"},
        // Install result texts: language * 1000 + code.
        {1000, "Es ist ein unerwarteter Fehler aufgetreten."},
        {2001, "The user cancelled the process."},
        {1400, "\u00D6ffnen - Das \u00D6ffnen von einer oder meherer Dateien war nicht m\u00F6glich."},
        {2620, "file deletion - Deletion of one or more files failed (content differs)."},
    };
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(modRes::tableText(id), QString::fromUtf8(text)) << id;
        EXPECT_EQ(modRes::resText(id), QString::fromUtf8(text)) << id;
    }
}

// A file read whole that is larger than its kind allows has a cause of its own, told in the language
// of the messages.
TEST(StringTable, AFileTooLargeIsACauseInEachLanguage) {
    const std::pair<qint16, const char*> languages[] = {
        {1, "Ursache: Die Datei ist gr\u00F6\u00DFer, als eine Datei ihrer Art sein kann."},
        {2, "Cause: The file is larger than a file of its kind can be."},
    };
    const Cause::TextLookup before = Cause::setTextLookup(&modRes::langText);
    for (const auto& [language, line] : languages) {
        modRes::setLanguage(language);
        EXPECT_EQ(modRes::causeLine(FileFailure(Cause::kTooLarge)), QString::fromUtf8(line));
    }
    modRes::setLanguage(1);
    Cause::setTextLookup(before);
}

TEST(StringTable, NumbersWithoutText) {
    modRes::setSettingReader({});
    // 27901: the folder picker has no English title. 999/1999: success has no text. 1105/2105:
    // import step 5 falls back to the engine's own text. 30100: no third language.
    for (int id : {27901, 20000, 10000, 999, 1999, 1105, 2105, 30100, -10100, 0}) {
        EXPECT_EQ(modRes::tableText(id), std::nullopt) << id;
        EXPECT_EQ(modRes::resText(id), std::nullopt) << id;
    }
}

TEST(StringTable, EveryNumberOfEveryWindowRoleHasBothLanguages) {
    const std::pair<int, int> ranges[] = {
        {20, 21},     {100, 103},   {901, 902},   {1002, 1012}, {2001, 2005}, {2202, 2204}, {2300, 2306},
        {2400, 2401}, {2501, 2501}, {2901, 2918}, {5003, 5003}, {4001, 4006}, {4901, 4901}, {5200, 5201},
        {5206, 5207}, {5001, 5002}, {5101, 5101}, {5203, 5205}, {5301, 5301}, {5401, 5401}, {5501, 5501},
        {5901, 5906}, {5911, 5913}, {5920, 5926}, {7001, 7001}, {7302, 7305}, {7901, 7901},
    };
    for (const auto& [first, last] : ranges) {
        for (int n = first; n <= last; ++n) {
            const auto german = modRes::tableText(10000 + n);
            EXPECT_TRUE(german && !german->isEmpty()) << n;
            if (n != 7901) {
                const auto english = modRes::tableText(20000 + n);
                EXPECT_TRUE(english && !english->isEmpty()) << n;
            }
        }
    }
}

TEST(StringTable, EveryInstallResultCodeHasBothLanguages) {
    for (int code :
         {0, 1, 10, 50, 100, 101, 102, 103, 104, 151, 152, 200, 251, 252, 300, 400, 500, 600, 620, 700}) {
        EXPECT_TRUE(modRes::tableText(1000 + code).has_value()) << code;
        EXPECT_TRUE(modRes::tableText(2000 + code).has_value()) << code;
    }
}

TEST(StringTable, CompiledInFilesAreWellFormedAndInTheirLanguagesRanges) {
    modRes::tableText(0); // makes sure the resources are registered
    const std::pair<const char*, int> files[] = {{":/strings/de.txt", 1}, {":/strings/en.txt", 2}};
    for (const auto& [path, language] : files) {
        QFile file(QString::fromLatin1(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const modRes::ParsedTable parsed = modRes::parseTable(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(parsed.problems.isEmpty()) << path << ": " << parsed.problems.join("; ").toStdString();
        EXPECT_GT(parsed.texts.size(), 90) << path;
        for (auto it = parsed.texts.cbegin(); it != parsed.texts.cend(); ++it) {
            const int n = it.key();
            const bool windowText = n >= language * 10000 && n < (language + 1) * 10000;
            const bool resultText = n >= language * 1000 && n < (language + 1) * 1000;
            EXPECT_TRUE(windowText || resultText) << path << ": " << n;
        }
    }
}

TEST(StringTableFile, LinesParsedOrReported) {
    const QString file = QStringLiteral("# comment\n"
                                        "\n"
                                        "10001\t\"plain\"\n"
                                        "10002\t\" blanks kept \"\r\n"
                                        "10003\t\"say \"hi\" \\\\ two\\r\\nlines\"\n"
                                        "10004\t\"\"\n"
                                        "10005 \"no tab\"\n"
                                        "x\t\"no number\"\n"
                                        "10006\tno quotes\n"
                                        "10007\t\"bad \\q escape\"\n"
                                        "10001\t\"again\"\n");
    const modRes::ParsedTable parsed = modRes::parseTable(file);
    const QMap<int, QString> expected = {
        {10001, "plain"}, {10002, " blanks kept "}, {10003, "say \"hi\" \\ two\r\nlines"}, {10004, ""}};
    QMap<int, QString> texts;
    for (auto it = parsed.texts.cbegin(); it != parsed.texts.cend(); ++it)
        texts.insert(it.key(), it.value());
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(parsed.problems,
              QStringList({"line 7: no number before a tab", "line 8: no number before a tab",
                           "line 9: text not in double quotes", "line 10: unknown escape",
                           "line 11: number given twice"}));
}
