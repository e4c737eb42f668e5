#include "platform/PathNames.h"

#include <QFile>

#include <gtest/gtest.h>

#include <climits>

TEST(PathNames, NamesFromOutside) {
    struct Case {
        QString name;
        bool fileName;       // one entry of the folder
        bool relativePath;   // something below the folder
        bool device = false; // below the folder but for a device name in it
    };
    const Case cases[] = {
        {"readme.txt", true, true},
        {"mit blank.txt", true, true},
        {"Ärger€.txt", true, true},
        {".hidden", true, true},
        {"a..b", true, true},
        {"docs\\readme.txt", false, true},
        {"docs/readme.txt", false, true},
        {"docs\\sub\\", false, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {". .", false, false},
        {" ", false, false},
        {"..\\x", false, false},
        {"../x", false, false},
        {"docs\\..\\x", false, false},
        {"docs\\..", false, false},
        {"docs\\\\x", false, false},
        {"C:\\x", false, false},
        {"C:x", false, false},
        {"x:stream", false, false},
        {"\\\\srv\\s\\x", false, false},
        {"//srv/s/x", false, false},
        {"\\x", false, false},
        {"/x", false, false},
        {"a\tb", false, false},
        {"docs\\a\nb", false, false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false, false},
        {QStringLiteral("a") + QChar(0x1f), false, false},
        {"CON", false, false, true},
        {"aux.txt", false, false, true},
        {"docs\\Lpt1.log", false, false, true},
        {"docs\\CON\\readme.txt", false, false, true},
        {"CON\\..\\x", false, false},
        {"aux.txt:stream", false, false},
        {"CONSOLE", true, true},
        {"COM0", true, true},
        {"COM\u00B9.txt", false, false, true},
        {"docs\\lpt\u00B3", false, false, true},
        {"COM\u2074.txt", true, true},
        {"docs\\nulpunkt.txt", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathNames::isSafeFileName(c.name), c.fileName) << c.name.toStdString();
        EXPECT_EQ(PathNames::isSafeRelativePath(c.name), c.relativePath) << c.name.toStdString();
        EXPECT_EQ(PathNames::namesADevice(c.name), c.device) << c.name.toStdString();
    }
}

// The names that Windows can give a new file or folder: it drops blanks and dots at the end of a
// name, and some characters it holds in no name.
TEST(PathNames, NamesThatWindowsCanGiveANewEntry) {
    struct Case {
        QString name;
        bool windows;
    };
    const Case cases[] = {
        {"Update", true},
        {"mit blank.txt", true},
        {" vorn", true},
        {".hidden", true},
        {"a..b", true},
        {"Ärger€.txt", true},
        {"Ωmega", true},
        {"Update   ", false},
        {"Update.", false},
        {"a. ", false},
        {".", false},
        {"..", false},
        {" ", false},
        {"", false},
        {"?mega", false},
        {"a<b", false},
        {"a>b", false},
        {"a:b", false},
        {"a\"b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a|b", false},
        {"a*b", false},
        {"a\tb", false},
        {QStringLiteral("a") + QChar(0x1f), false},
        // Device names, in any case, also with an extension or blanks before it.
        {"CON", false},
        {"con", false},
        {"Prn", false},
        {"AUX.txt", false},
        {"nul.tar.gz", false},
        {"CON .txt", false},
        {"LPT1", false},
        {"COM1.log", false},
        {"com9", false},
        {"lpt9.vrk", false},
        // Windows takes the superscripts one to three for digits; a pack's byte that was no UTF-8 (its
        // stand-in) counts as the character Windows reads it as.
        {"COM\u00B9", false},
        {"com\u00B2.txt", false},
        {"LPT\u00B3.vrk", false},
        {"LPT\u00B9 .log", false},
        {QStringLiteral("COM") + QChar(0xDCB9) + QStringLiteral(".txt"), false},
        {QStringLiteral("lpt") + QChar(0xDCB2), false},
        // Names that only look like them.
        {"CONSOLE", true},
        {"xCON", true},
        {"CON_1.txt", true},
        {" CON", true},
        {"COM0", true},
        {"COM10", true},
        {"LPT", true},
        {"COM\u2074", true},
        {"LPT\u2070", true},
        {"COM\u00B9\u00B9", true},
        {QStringLiteral("COM") + QChar(0xDCB4), true},
        {QStringLiteral("COM") + QChar(0xD83D) + QChar(0xDCB9), true},
        {"a.CON", true},
        {"AUXILIAR.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathNames::isWindowsName(c.name), c.windows) << c.name.toStdString();
}

// A name cut for a temporary name that adds to it: cut at its end by the bytes of its encoded
// form, never inside a character, and only as far as needed.
TEST(PathNames, ANameIsCutToFitTheLimitWithWhatIsAdded) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, two UTF-16 units
    const QChar euro(0x20AC);                                    // 3 bytes
    struct Case {
        const char* what;
        QString name;
        qsizetype added;
        QString cut;
    };
    const Case cases[] = {
        {"fits", "rnv_4711.vrk", 4, "rnv_4711.vrk"},
        {"fits exactly", QString(251, u'p'), 4, QString(251, u'p')},
        {"one letter too long", QString(252, u'p'), 4, QString(251, u'p')},
        {"letters", QString(255, u'p'), 7, QString(248, u'p')},
        {"characters of two bytes", QString(127, QChar(0xDF)) + u'x', 4, QString(125, QChar(0xDF))},
        {"characters of three bytes", QString(84, euro) + u'x', 4, QString(83, euro)},
        {"three bytes, the limit after the first", "a" + QString(84, euro), 4, "a" + QString(83, euro)},
        {"a character of four bytes", QString(251, u'a') + smile, 4, QString(251, u'a')},
        {"the limit before the last byte of four", QString(248, u'a') + smile, 4, QString(248, u'a')},
        {"the limit after the first byte of four", QString(250, u'a') + smile, 4, QString(250, u'a')},
        {"four bytes, room for it", QString(247, u'a') + smile, 4, QString(247, u'a') + smile},
        {"far too long, mixed", QString(400, u'x') + (QString(QChar(0xDF)) + euro + smile).repeated(200), 0,
         QString(255, u'x')},
        {"mixed at the cut", "ab" + (QString(QChar(0xDF)) + euro + smile).repeated(40), 7,
         "ab" + (QString(QChar(0xDF)) + euro + smile).repeated(27) + QChar(0xDF)},
        {"nothing to keep", "abc", 300, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString cut = PathNames::cutToFit(c.name, c.added);
        EXPECT_EQ(cut, c.cut);
        EXPECT_TRUE(c.name.startsWith(cut));
        EXPECT_TRUE(cut.isEmpty() || QFile::encodeName(cut).size() + c.added <= NAME_MAX);
    }
}

// The names of the program's temporary files carry a mark (a leading dot and a fixed ending), fit the
// file system's limit whatever the name of the file they stand for, and are told apart from every
// name that only looks alike: a user's file beside the settings file is never taken for one.
TEST(PathNames, TemporaryNamesAreMarkedAndToldApartFromTheUsersNames) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const QString& name : {QStringLiteral("registry.reg"), QString(255, u'r'), smile.repeated(63),
                                QString(127, QChar(0xDF)) + u'x'}) {
        SCOPED_TRACE(name.toStdString());
        const QString temporary = PathNames::temporaryName(name);
        EXPECT_TRUE(temporary.startsWith(u'.'));
        EXPECT_TRUE(temporary.endsWith(".talvo-new"));
        EXPECT_LE(QFile::encodeName(temporary).size(), NAME_MAX);
        EXPECT_EQ(QFile::decodeName(QFile::encodeName(temporary)), temporary); // no character cut
        EXPECT_TRUE(PathNames::isTemporaryName(temporary, name));
        EXPECT_NE(PathNames::temporaryName(name), temporary);
    }
    EXPECT_TRUE(
        PathNames::temporaryName(QString(255, u'r')).startsWith(u'.' + QString(255 - 18, u'r') + u'.'));

    const struct Case {
        QString entry;
        bool temporary;
    } cases[] = {
        {".registry.reg.Ab12Cd.talvo-new", true},
        {".registry.reg.000000.talvo-new", true},
        {"registry.reg.backup", false},
        {"registry.reg.2026q4", false},
        {"registry.reg.Ab12Cd", false},
        {".registry.reg.Ab12Cd", false},
        {"registry.reg.Ab12Cd.talvo-new", false},
        {".registry.reg.Ab12C.talvo-new", false},
        {".registry.reg.Ab12Cde.talvo-new", false},
        {".registry.reg.Ab-2Cd.talvo-new", false},
        {".registry.reg.Ab12C\u00e4.talvo-new", false},
        {".registry.reg.Ab12Cd.talvo-new.bak", false},
        {".registry.reg.Ab12Cd.Talvo-New", false},
        {".Registry.reg.Ab12Cd.talvo-new", false},
        {".registry.regx.Ab12Cd.talvo-new", false},
        {".andere.reg.Ab12Cd.talvo-new", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathNames::isTemporaryName(c.entry, "registry.reg"), c.temporary) << c.entry.toStdString();
}
