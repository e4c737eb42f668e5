#include "platform/PathNames.h"

#include <gtest/gtest.h>

TEST(PathNames, NamesFromOutside) {
    struct Case {
        QString name;
        bool fileName;     // one entry of the folder
        bool relativePath; // something below the folder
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
        {"CON", false, false},
        {"aux.txt", false, false},
        {"docs\\Lpt1.log", false, false},
        {"CONSOLE", true, true},
        {"COM0", true, true},
        {"docs\\nulpunkt.txt", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathNames::isSafeFileName(c.name), c.fileName) << c.name.toStdString();
        EXPECT_EQ(PathNames::isSafeRelativePath(c.name), c.relativePath) << c.name.toStdString();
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
        // Names that only look like them.
        {"CONSOLE", true},
        {"xCON", true},
        {"CON_1.txt", true},
        {" CON", true},
        {"COM0", true},
        {"COM10", true},
        {"LPT", true},
        {"a.CON", true},
        {"AUXILIAR.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathNames::isWindowsName(c.name), c.windows) << c.name.toStdString();
}
