/*
 * Tests clsRegistry against a registry kept in a file under the test root. RegistryStore reads and
 * writes that file directly, so tests can lay raw values and check their stored type. Reads answer
 * a value's text form, and "###Not Found###" for anything missing or too long for the buffers.
 * ReadRegistryGetAll and enumerateValues walk a key's values in storage order, passing over those
 * that do not fit. A write answers a WriteResult whose stored() and error tell whether the file
 * took the value. A given log receives one line per call, plus a cause line when the file cannot
 * be read or written.
 */
#include "core/clsRegistry.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "platform/Cause.h"
#include "platform/RegistryStore.h"
#include "support/FullDisk.h"
#include "support/RecordingLog.h"
#include "support/RegistryValues.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
// Read calls answer this text for a missing or unreadable value. A stored value equal to it cannot
// be told apart from a missing one.
const QString kNotFound = QStringLiteral("###Not Found###");
// The hive number clsRegistry takes; log lines show it as -2147483646.
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;

class RegistryTest : public ::testing::Test {
protected:
    // Log lines carry the title, so it is reset after each test and the next test starts with the
    // default title.
    void TearDown() override { AppInfo::setTitle(QString()); }

    // Writes through RegistryStore and not through clsRegistry, so a test can lay any type and
    // bytes without clsRegistry's conversions.
    void store(const RegValue& v) { ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, v)); }
    // A value named "v" whose data is exactly the given bytes.
    static RegValue raw(quint32 type, const QByteArray& bytes) {
        RegValue v;
        v.name = "v";
        v.type = type;
        v.bytes = bytes;
        return v;
    }
    // A value named "v" holding the given text. Callers append the terminating NUL themselves
    // wherever the stored data should have one.
    static RegValue text(quint32 type, const QString& t) {
        RegValue v;
        v.name = "v";
        v.type = type;
        v.text = t;
        return v;
    }

    TestRoot root;
    clsRegistry reg;
};

} // namespace

// Each case is stored as v, read by name, and read again as the key's first value through the
// enumeration. The two forms can differ for the same data.
TEST_F(RegistryTest, TextFormOfEachTypeForReadAndEnumeration) {
    const QChar nul(0);
    struct Case {
        const char* what;
        RegValue value;
        QString read;
        QString enumerated;
    };
    // A dword read by name is zero-padded to three digits, so 42 gives "042" while 1234 is
    // unchanged, but it enumerates unpadded. Binary reads as upper-case hex, two digits per byte.
    // Text types drop one trailing NUL, so a multi sz keeps its last separator and an expand sz
    // stays unexpanded.
    const Case cases[] = {
        {"dword 1", raw(4, QByteArray("\1\0\0\0", 4)), "001", "1"},
        {"dword 42", raw(4, QByteArray("\x2a\0\0\0", 4)), "042", "42"},
        {"dword 1234", raw(4, QByteArray("\xd2\x04\0\0", 4)), "1234", "1234"},
        {"dword 0", raw(4, QByteArray(4, '\0')), "000", "0"},
        {"dword max", raw(4, QByteArray(4, '\xff')), "4294967295", "4294967295"},
        {"binary", raw(3, QByteArray("\x0a\xff", 2)), "0AFF", "\n"},
        {"binary empty", raw(3, QByteArray()), "", ""},
        {"sz", text(1, QStringLiteral("Gr\u00FC\u00DFe") + nul), QStringLiteral("Gr\u00FC\u00DFe"),
         QStringLiteral("Gr\u00FC\u00DFe")},
        {"sz empty", text(1, QString(nul)), "", ""},
        {"sz no data", text(1, QString()), "", ""},
        {"expand sz unexpanded", text(2, QStringLiteral("%windir%") + nul), "%windir%", "%windir%"},
        {"multi sz keeps one final NUL", text(7, QStringLiteral("a") + nul + "b" + nul + nul),
         QStringLiteral("a") + nul + "b" + nul, QStringLiteral("a") + nul + "b" + nul},
        {"qword as text", raw(11, QByteArray("AB\0C", 4)), QStringLiteral("AB") + nul,
         QStringLiteral("AB") + nul},
        // Characters outside the code page come back as "?", as through the ANSI functions.
        {"sz outside code page", text(1, QStringLiteral("\u0416\u20AC") + nul), QStringLiteral("?\u20AC"),
         QStringLiteral("?\u20AC")},
    };
    for (const Case& c : cases) {
        store(c.value);
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "v"), c.read) << c.what;
        const clsRegistry::Entry e = reg.ReadRegistryGetAll(HKLM, kKey, 0);
        EXPECT_EQ(e.type, static_cast<qint32>(c.value.type)) << c.what;
        EXPECT_EQ(e.name, QStringLiteral("v")) << c.what;
        EXPECT_EQ(e.value, c.enumerated) << c.what;
    }
}

// Text of 2047 one-byte characters plus its NUL fills 2048 bytes and fits, while 2048 characters
// do not. A value that is too long reads as not found, and the enumeration gives its type as 0.
TEST_F(RegistryTest, DataLongerThanTheBufferReadsAsNotFound) {
    struct Case {
        int chars;
        bool fits;
    };
    for (const Case c : {Case{2047, true}, Case{2048, false}}) {
        const QString value(c.chars, u'\u00E4'); // one byte each in the code page
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "long", 1, value).stored());
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "long"), c.fits ? value : kNotFound) << c.chars;
        const clsRegistry::Entry e = reg.ReadRegistryGetAll(HKLM, kKey, 0);
        EXPECT_EQ(e.value, c.fits ? value : kNotFound) << c.chars;
        EXPECT_EQ(e.type, c.fits ? 1 : 0) << c.chars;
    }
    // A binary value of 2048 bytes fits, one of 2049 does not.
    store(raw(3, QByteArray(2048, '\x01')));
    // Each byte reads as two hex digits, so 2048 bytes give 4096 characters. Binary data has no
    // NUL, which is why 2048 bytes still fit here.
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "v").size(), 4096);
    store(raw(3, QByteArray(2049, '\x01')));
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "v"), kNotFound);
}

// The loop also covers binary (3), multi (7) and 0. Each time the path reads back exactly as
// written, and the empty text reads as an empty string, not as the not-found text.
TEST_F(RegistryTest, WrittenTextReadsBackWholeWhateverTheValType) {
    for (const qint32 valType : {1, 2, 3, 7, 0}) {
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "t", valType, QStringLiteral("C:\\Daten")).stored());
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "t"), QStringLiteral("C:\\Daten")) << valType;
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "e", valType, QString()).stored());
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "e"), QString()) << valType;
        // Always stored as REG_SZ, whatever type was asked for.
        EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, kKey, "t")->type, 1u) << valType;
    }
}

TEST_F(RegistryTest, DwordConversionOfWrittenValues) {
    struct Case {
        QVariant value;
        QString read;
    };
    // Text is trimmed and must convert as a whole, or 0 is stored; "12abc" gives 0. Halves round
    // to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Both 2147483647 and -1 fit, so the
    // range taken is the signed one. Values read back unsigned: -1 and true both read as
    // 4294967295.
    const Case cases[] = {
        {QStringLiteral("12"), "012"},
        {QStringLiteral("  7 "), "007"},
        {QStringLiteral("2.5"), "002"}, // a half goes to the even neighbour
        {QStringLiteral("3.5"), "004"},
        {QStringLiteral("-0.5"), "000"},
        {QStringLiteral("abc"), "000"}, // does not convert
        {QStringLiteral(""), "000"},
        {QStringLiteral("12abc"), "000"},
        {QStringLiteral("4294967295"), "000"}, // does not fit in 32 bits
        {QStringLiteral("2147483647"), "2147483647"},
        {QStringLiteral("-1"), "4294967295"}, // read back unsigned
        {QVariant(1234), "1234"},
        {QVariant(6.5), "006"},
        {QVariant(true), "4294967295"},
        {QVariant(false), "000"},
        {QVariant(), "000"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "n", 4, c.value).stored());
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "n"), c.read) << c.value.toString().toStdString();
        EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, kKey, "n")->type, 4u);
    }
}

// The value exists under kKey in LocalMachine. Each not-found read therefore differs from a
// successful one only in its key, name or hive.
TEST_F(RegistryTest, MissingThingsReadAsNotFound) {
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "there", 1, "x").stored());
    EXPECT_EQ(reg.ReadRegistry(HKLM, "SOFTWARE\\Missing", "there"), kNotFound);
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "missing"), kNotFound);
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_USERS, kKey, "there"), kNotFound);
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_CLASSES_ROOT, kKey, "there"), kNotFound);
    // Names are matched without regard to case.
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey.toLower(), "THERE"), QStringLiteral("x"));
    // A write to a hive the machine does not have changes nothing.
    EXPECT_FALSE(reg.WriteRegistry(clsRegistry::HKEY_USERS, kKey, "u", 1, "x").stored());
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_USERS, kKey, "u"), kNotFound);
}

// Indexes count from 0 in the order the values were written. The first index past the last, 3 for
// three values, answers not found with type 0. The dword 1 enumerates as "1", not as the padded
// "001" a named read gives.
TEST_F(RegistryTest, EnumeratesAKeyInOrderUntilNotFound) {
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "lng", 4, 1).stored());
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "sysdb", 1, "C:\\Programme\\TalvoUpdate\\system.mdw").stored());
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "server", 1, "update.example.com").stored());
    QStringList seen;
    for (int i = 0;; ++i) {
        const clsRegistry::Entry e = reg.ReadRegistryGetAll(HKLM, kKey, i);
        if (e.value == kNotFound) {
            EXPECT_EQ(i, 3);
            EXPECT_EQ(e.type, 0);
            break;
        }
        seen << e.name + "=" + e.value;
    }
    EXPECT_EQ(seen, (QStringList{"lng=1", "sysdb=C:\\Programme\\TalvoUpdate\\system.mdw",
                                 "server=update.example.com"}));
    EXPECT_EQ(reg.ReadRegistryGetAll(HKLM, "SOFTWARE\\Missing", 0).value, kNotFound);
    EXPECT_EQ(reg.ReadRegistryGetAll(HKLM, kKey, -1).value, kNotFound);
}

// A value too long for the buffers (its data or its name) is passed over wherever it stands, and
// every value after it is read: the enumeration ends only past the last value. So is a value holding
// the not-found text, which cannot be told from a missing one. 2048 bytes of data with the
// terminating NUL and a name of 2047 characters still fit.
TEST_F(RegistryTest, EnumerationPassesOverAValueTooLongForTheBuffersAndGoesOn) {
    // Three plain values stand around the value under test. placeRegistryValue lays it at index 0,
    // 1 or 3, where 3 is after all three.
    RegValue dword;
    dword.name = "zwei";
    dword.type = RegValue::Dword;
    dword.bytes = QByteArray("\2\0\0\0", 4);
    const QList<RegValue> others = {textValue("eins", "1"), dword, textValue("drei", "C:\\Daten")};
    const QStringList othersRead = {"eins=1", "zwei=2", "drei=C:\\Daten"};
    struct Kind {
        const char* what;
        RegValue value;
        bool fits;
        QString passedOver; // the name the enumeration gives for it when it does not fit
    };
    // Data of 2048 characters needs 2049 bytes with its NUL, so it is passed over and listed by
    // its name. A name of 2048 characters or more is passed over with no name listed. A value
    // holding the not-found text is listed as passed over as well.
    const Kind kinds[] = {
        {"data of 2048 characters", textValue("lang", QString(2048, u'\u00E4')), false, "lang"},
        {"data of 3000 characters", textValue("updpack", QString(3000, u'x')), false, "updpack"},
        {"data of 2047 characters", textValue("lang", QString(2047, u'\u00E4')), true, ""},
        {"a name of 2048 characters", textValue(QString(2048, u'n'), "kurz"), false, ""},
        {"a name of 3000 characters", textValue(QString(3000, u'n'), "kurz"), false, ""},
        {"a name of 2047 characters", textValue(QString(2047, u'n'), "kurz"), true, ""},
        {"the not-found text", textValue("nichts", kNotFound), false, "nichts"},
    };
    const struct {
        const char* what;
        qsizetype at;
    } places[] = {{"first", 0}, {"in the middle", 1}, {"last", 3}};
    for (const Kind& kind : kinds) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(kind.what) + " " + place.what);
            // Each case starts from an emptied key, so the index in place.at holds.
            RegistryStore().deleteKey(RegHive::LocalMachine, kKey);
            for (const RegValue& v : others)
                store(v);
            ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, kKey, kind.value, place.at));

            QStringList expected = othersRead;
            // textValue's text ends in a NUL, which chopped(1) removes to give the text a read
            // answers.
            if (kind.fits)
                expected.insert(place.at, kind.value.name + "=" + kind.value.text.chopped(1));
            const clsRegistry::Values values = reg.enumerateValues(HKLM, kKey);
            QStringList read;
            for (const clsRegistry::Entry& e : values.read)
                read << e.name + "=" + e.value;
            EXPECT_EQ(read, expected);
            EXPECT_EQ(values.passedOver,
                      kind.passedOver.isEmpty() ? QStringList() : QStringList{kind.passedOver});

            // One by one: the value that does not fit is there but reads as not found.
            const clsRegistry::Entry at = reg.ReadRegistryGetAll(HKLM, kKey, qint32(place.at));
            EXPECT_TRUE(at.exists);
            // A value holding the not-found text fits the buffers and reads with its own type.
            // Type 0 is therefore checked only for values that are too long.
            if (!kind.fits && kind.value.text != kNotFound + QChar(0)) {
                EXPECT_EQ(at.type, 0);
                EXPECT_EQ(at.value, kNotFound);
            }
            // Index 4 is one past the four values wherever the tested one stands, so it reads as
            // not existing.
            const clsRegistry::Entry past = reg.ReadRegistryGetAll(HKLM, kKey, 4);
            EXPECT_FALSE(past.exists);
            EXPECT_EQ(past.type, 0);
            EXPECT_EQ(past.value, kNotFound);
        }
    }
    EXPECT_FALSE(reg.ReadRegistryGetAll(HKLM, "SOFTWARE\\Missing", 0).exists);
    EXPECT_TRUE(reg.enumerateValues(HKLM, "SOFTWARE\\Missing").read.isEmpty());
}

// The enumeration reads names and texts through the ANSI code page: a character that Windows-1252
// lacks reads as "?", and such a value is marked as read only in part. Characters of the code page
// (its five undefined bytes included) and values that are not text read whole.
TEST_F(RegistryTest, EnumerationMarksAValueWhoseNameOrTextReadsOnlyInPart) {
    // Like textValue, but with the given type in place of the one textValue sets.
    const auto value = [](const QString& name, quint32 type, const QString& text) {
        RegValue v = textValue(name, text);
        v.type = type;
        return v;
    };
    // Binary and dword data are not converted through the code page, so the cases below expect
    // them never to be marked as read in part.
    RegValue binary = raw(RegValue::Binary, QByteArray("\xCE\xA9\x00", 3));
    binary.name = "binaer";
    RegValue dword = raw(RegValue::Dword, QByteArray("\x2A\0\0\0", 4));
    dword.name = "zahl";
    struct Case {
        const char* what;
        RegValue value;
        QString read; // name=text
        bool inPart;
    };
    // The em dash and the euro sign belong to Windows-1252, so they read whole. U+0081 is one of
    // its undefined bytes and survives. U+0080 has no place, since byte 0x80 holds the euro sign
    // there. A character beyond the BMP reads as a single "?".
    const Case cases[] = {
        {"Greek and Japanese in the text",
         textValue("probe", QStringLiteral("\u03A9mega \u2014 \u6771\u4EAC")),
         QStringLiteral("probe=?mega \u2014 ??"), true},
        {"only characters of the code page",
         textValue("euro", QStringLiteral("\u20ACuro \u2014 Gr\u00F6\u00DFe")),
         QStringLiteral("euro=\u20ACuro \u2014 Gr\u00F6\u00DFe"), false},
        {"an undefined byte of the code page", textValue("c1", QStringLiteral("a\u0081b")),
         QStringLiteral("c1=a\u0081b"), false},
        {"a C1 control that the code page lacks", textValue("c1b", QStringLiteral("a\u0080b")), "c1b=a?b",
         true},
        {"a character beyond the BMP", textValue("gesicht", QStringLiteral("\U0001F600")), "gesicht=?", true},
        {"Greek in the name", textValue(QStringLiteral("\u03A9name"), "wert"), "?name=wert", true},
        {"an expandable text", value("pfad", RegValue::ExpandSz, QStringLiteral("%windir%\\\u03A9")),
         "pfad=%windir%\\?", true},
        {"a multi-text", value("liste", RegValue::MultiSz, QStringLiteral("a\0\u03A9\0")),
         QStringLiteral("liste=a\0?\0"), true},
        {"binary data", binary, QStringLiteral("binaer=\u00CE\u00A9"), false},
        {"a number", dword, "zahl=42", false},
    };
    for (const Case& c : cases)
        store(c.value);
    const clsRegistry::Values values = reg.enumerateValues(HKLM, kKey);
    // values.read follows storage order, so the i-th entry is compared with the i-th case.
    ASSERT_EQ(values.read.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < values.read.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(values.read[i].name + "=" + values.read[i].value, cases[i].read);
        EXPECT_EQ(values.read[i].inPart, cases[i].inPart);
    }
}

// The title is read when each line is written: the first two lines carry the default title, and
// the later ones the title set by setTitle. A read logs its answer after "= ", and the enumeration
// logs Array(type, name, value). The call past the last value logs nothing.
TEST_F(RegistryTest, LogLinesCarryTheTitleOfTheMoment) {
    RecordingLog log;
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "lng", 4, "2", &log).stored());
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "lng", &log), "002");
    AppInfo::setTitle("Talvo Update");
    reg.ReadRegistry(HKLM, kKey, "missing", &log);
    reg.ReadRegistryGetAll(HKLM, kKey, 0, &log);
    reg.ReadRegistryGetAll(HKLM, kKey, 1, &log); // past the last value: no line
    const QStringList expected = {
        "TS - Novatrix.WriteRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, lng, 4, 2)",
        "TS - Novatrix.ReadRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, lng)= 002",
        "TS - Talvo Update.ReadRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, missing)= ###Not "
        "Found###",
        "TS - Talvo Update.ReadRegistryGetAll(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, 0)= Array(4, "
        "lng, 2)",
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_TRUE(log.pending().isEmpty());
    // One read is one line, composed first and written in one piece: a full disk takes it whole or
    // not at all.
    RecordingLog one;
    reg.ReadRegistry(HKLM, kKey, "lng", &one);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(one.lines.size(), 1);
}

// A setting's name and value far longer than a line can show are cut to a hundred characters with "…"
// in every line the settings' reads and writes log, a name as its value; what is stored and read stays
// whole.
TEST_F(RegistryTest, ALongNameAndValueAreCutInEveryLogLine) {
    // The cut keeps the first 100 characters, so the final z never reaches a line, while the
    // stored and read values keep it.
    const QString name = QString(1500, u'n') + u'z';
    const QString value = QString(1500, u'v') + u'z';
    const QString cutName = QString(100, u'n') + QChar(u'\u2026');
    const QString cutValue = QString(100, u'v') + QChar(u'\u2026');
    const struct Case {
        const char* what;
        std::function<void(RecordingLog&)> call;
        QString line; // the end of the logged line
    } cases[] = {
        {"a write",
         [&](RecordingLog& log) {
             EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, name, 1, value, &log).stored());
         },
         ".WriteRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, " + cutName + ", 1, " + cutValue +
             ")"},
        {"a write of a value as read",
         [&](RecordingLog& log) {
             // WriteRegistryValue takes a value in the form a read gives it, data with its NUL. It
             // logs in the same WriteRegistry form, with type 1 for Sz.
             EXPECT_TRUE(
                 reg.WriteRegistryValue(HKLM, kKey, {name, RegValue::Sz, value + QChar(u'\0'), {}}, &log)
                     .stored());
         },
         ".WriteRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, " + cutName + ", 1, " + cutValue +
             ")"},
        {"a read", [&](RecordingLog& log) { EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, name, &log), value); },
         ".ReadRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, " + cutName + ")= " + cutValue},
        {"an enumeration",
         [&](RecordingLog& log) { EXPECT_EQ(reg.ReadRegistryGetAll(HKLM, kKey, 0, &log).name, name); },
         ".ReadRegistryGetAll(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, 0)= Array(1, " + cutName +
             ", " + cutValue + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLog log;
        c.call(log);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].endsWith(c.line)) << log.lines[0].toStdString();
    }
}

// A registry that cannot be read as a whole reads as one without the value, and a read given a log
// says why in a second line that names the file: one that is damaged, one beyond the bound.
TEST_F(RegistryTest, AReadOfARegistryThatCannotBeReadLogsTheCause) {
    // Both causes are laid in the registry file itself. Afterwards the read answers not found and
    // the enumeration reads nothing.
    const QString file = root.registryFile();
    const struct Case {
        const char* what;
        std::function<bool()> make;
        QString cause;
    } cases[] = {
        {"a damaged file",
         [&] {
             QFile f(file);
             return f.open(QIODevice::WriteOnly) && f.write("kein Registry-Export\n") > 0;
         },
         QStringLiteral("Einstellungsdatei \"%1\" nicht lesbar: %2 (Zeile 1: keine Registrierungsdatei)")
             .arg(file, Cause::text(Cause::kDamagedSettings))},
        {"a file beyond the bound",
         [&] {
             QFile f(file);
             // One byte past RegistryStore::kMaxFileBytes.
             return f.open(QIODevice::WriteOnly) && f.resize(RegistryStore::kMaxFileBytes + 1);
         },
         QStringLiteral("Einstellungsdatei \"%1\" nicht lesbar: %2")
             .arg(file, Cause::text(Cause::kTooLarge))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        ASSERT_TRUE(c.make());
        RecordingLog log;
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "lng", &log), kNotFound);
        EXPECT_FALSE(reg.enumerateValues(HKLM, kKey, &log).read.size());
        const QString read =
            "TS - Novatrix.ReadRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, lng)";
        const QString all =
            "TS - Novatrix.ReadRegistryGetAll(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, 0)";
        // First the read's own line with its not-found answer, then a cause line for the read and
        // one for the enumeration. enumerateValues logs under ReadRegistryGetAll with index 0 and
        // writes no answer line of its own.
        ASSERT_EQ(log.lines.size(), 3);
        EXPECT_EQ(log.lines[0], read + "= " + kNotFound);
        EXPECT_TRUE(log.lines[1].startsWith(read + " fehlgeschlagen: ")) << log.lines[1].toStdString();
        EXPECT_TRUE(log.lines[2].startsWith(all + " fehlgeschlagen: ")) << log.lines[2].toStdString();
        // Both cause lines name the file and end in the cause text.
        for (const QString& line : log.lines.mid(1)) {
            EXPECT_TRUE(line.contains(file)) << line.toStdString();
            EXPECT_TRUE(line.endsWith(c.cause)) << line.toStdString();
        }
    }
}

// A write answers whether the registry took the value. One that the disk does not take answers the
// system's cause, says so in a second log line naming the value, and leaves the file as it was.
TEST_F(RegistryTest, AWriteAnswersWhetherItWasStoredAndLogsWhyNot) {
    // Reads the file raw, or answers empty bytes if it cannot be opened, so the file can be
    // compared before and after.
    const auto fileBytes = [this] {
        QFile f(root.registryFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "updpack", 1, "C:\\Alt").stored());
    const QByteArray before = fileBytes();
    {
        // Within this block, writes to registry.reg meet a disk that takes no more bytes.
        FullDisk disk(0, "registry.reg");
        RecordingLog log;
        const clsRegistry::WriteResult written = reg.WriteRegistry(HKLM, kKey, "updpack", 1, "C:\\Neu", &log);
        EXPECT_FALSE(written.stored());
        // error carries the system's errno, here ENOSPC.
        EXPECT_EQ(written.error, ENOSPC);
        const QString call = "TS - Novatrix.WriteRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\TalvoUpdate, "
                             "updpack, 1, C:\\Neu)";
        EXPECT_EQ(log.lines,
                  (QStringList{call, call + " fehlgeschlagen: Einstellungsdatei \"" + root.registryFile() +
                                         "\" nicht geschrieben: No space left on device"}));
        // A value the registry holds already needs no room.
        EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "updpack", 1, "C:\\Alt").stored());
    }
    // The failed write left the file byte for byte as it was. Only the lock file stands beside it,
    // so no temporary copy was left.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(QDir(root.dir()).entryList({"registry.reg.*", ".registry.reg.*"}, QDir::Files | QDir::Hidden),
              QStringList{"registry.reg.lock"});
    RecordingLog log;
    // With room again the same write succeeds and logs only its call line.
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "updpack", 1, "C:\\Neu", &log).stored());
    EXPECT_EQ(log.lines.size(), 1);
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "updpack"), "C:\\Neu");
}

// "A" comes before "b" although it was written after it. A delete answers an empty text when it
// succeeds, and also for a key that does not exist.
TEST_F(RegistryTest, SubkeysAndDeletes) {
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey + "\\b", "x", 1, "1").stored());
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey + "\\A", "x", 1, "1").stored());
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, kKey, 0), "A");
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, kKey, 1), "b");
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, kKey, 2), kNotFound);
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, "SOFTWARE\\Missing", 0), kNotFound);
    EXPECT_EQ(reg.DeleteValue(HKLM, kKey + "\\b", "x"), QString());
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey + "\\b", "x"), kNotFound);
    EXPECT_EQ(reg.DeleteSubkey(HKLM, kKey + "\\b"), QString());
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, kKey, 1), kNotFound);
    EXPECT_EQ(reg.DeleteSubkey(HKLM, "SOFTWARE\\Missing"), QString());
}

// A dword from the export reads padded, like a written one. A multi sz given as hex text loses one
// trailing NUL, as stored text does.
TEST_F(RegistryTest, ReadsWhatRegeditExported) {
    RegFileBuilder()
        .key("HKEY_LOCAL_MACHINE\\" + kKey)
        .sz("sysdb", "C:\\Programme\\TalvoUpdate\\system.mdw")
        .dword("lng", 2)
        .hexText("paths", 7, QStringLiteral("a") + QChar(0) + "b" + QChar(0) + QChar(0))
        .writeTo(root.registryFile(), true);
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "sysdb"), "C:\\Programme\\TalvoUpdate\\system.mdw");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "lng"), "002");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "paths"), QStringLiteral("a") + QChar(0) + "b" + QChar(0));
    // A write keeps what was there and rewrites the file as UTF-8.
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "installog", 1, "C:\\x.log").stored());
    // lng still reads after the rewrite, so the exported values survived it.
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "lng"), "002");
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "installog"), "C:\\x.log");
}

// A name or subkey path containing \n, \r\n or a trailing \n is refused, and nothing is stored for
// it. The value written earlier stays readable.
TEST_F(RegistryTest, ANameWithALineBreakIsNotWrittenAndTheRegistryStaysUsable) {
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "vorher", 1, "1").stored());
    for (const QString& name : {QStringLiteral("a\nb"), QStringLiteral("a\r\nb"), QStringLiteral("ende\n")}) {
        EXPECT_FALSE(reg.WriteRegistry(HKLM, kKey, name, 1, "x").stored());
        EXPECT_FALSE(reg.WriteRegistry(HKLM, kKey + "\\" + name, "v", 4, 1).stored());
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, name), kNotFound);
        EXPECT_EQ(reg.ReadRegistry(HKLM, kKey + "\\" + name, "v"), kNotFound);
    }
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "vorher"), "1");
    // Line breaks in the data are written as the format allows and read back whole.
    EXPECT_TRUE(reg.WriteRegistry(HKLM, kKey, "nachher", 1, "zwei\r\nZeilen\n").stored());
    EXPECT_EQ(reg.ReadRegistry(HKLM, kKey, "nachher"), "zwei\r\nZeilen\n");
    // The refused writes left no entry: nachher is the second value after vorher, nothing follows
    // it, and no subkey was created.
    const clsRegistry::Entry second = reg.ReadRegistryGetAll(HKLM, kKey, 1);
    EXPECT_EQ(second.name, "nachher");
    EXPECT_EQ(reg.ReadRegistryGetAll(HKLM, kKey, 2).value, kNotFound);
    EXPECT_EQ(reg.ReadRegistryGetSubkey(HKLM, kKey, 0), kNotFound);
}
