/*
 * Tests how `clsTalvoProduct` detects the Fontel and Orbel3 products from installed files and
 * registry values. The Fontel edition is chosen from the program file's version, and a missing
 * program file prevents detection. Orbel3 turns every value of its registry key into a setting,
 * and a value too long to read hides none of the others. Orbel3 is detected only when a value
 * named exactly "exename" exists. Each case installs onto a fresh `TestRoot`.
 */
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "platform/RegistryStore.h"
#include "products/clsTalvoProduct.h"
#include "support/RecordingLog.h"
#include "support/RegistryValues.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Editions, FontelIsDetectedByItsProgramFileVersion) {
    struct Case {
        quint16 major, minor, build, revision;
        const char* name; // nullptr: not detected
        const char* fullname;
    };
    const Case cases[] = {
        {1, 1, 0, 0, "fontel11", "Fontel 1.1"},
        {1, 2, 0, 0, "fontel12", "Fontel 1.2"},
        {1, 3, 0, 0, nullptr, nullptr},
        {1, 1, 0, 5000, "fontel12", "Fontel 1.2"}, // version key 10002
    };
    for (const Case& c : cases) {
        TestRoot root;
        ProductsBuilder::installProgram(root);
        ProductsBuilder::installFontel(root, c.major, c.minor, c.build, c.revision);
        clsTalvoProduct products;
        const auto fontel = products.productInterface("fontel", 0);
        if (!c.name) {
            EXPECT_EQ(fontel, nullptr);
            continue;
        }
        ASSERT_NE(fontel, nullptr) << c.name;
        EXPECT_EQ(fontel->name(), c.name);
        // Passing false to `name` and `fullname` gives the family name without the version.
        EXPECT_EQ(fontel->name(false), "fontel");
        EXPECT_EQ(fontel->fullname(), c.fullname);
        EXPECT_EQ(fontel->fullname(false), "Fontel");
        EXPECT_EQ(fontel->setting("SYSPATH"), "C:\\Programme\\Fontel");
        EXPECT_EQ(fontel->setting("exename"), "C:\\Programme\\Fontel\\Fontel.exe");
        EXPECT_EQ(fontel->System(), products.System());
        // Writing a key the product does not have is ignored. Existing keys are matched regardless
        // of case, so "SysPath" changes what "syspath" reads.
        fontel->setSetting("neu", "x");
        EXPECT_EQ(fontel->setting("neu"), "");
        fontel->setSetting("SysPath", "D:\\");
        EXPECT_EQ(fontel->setting("syspath"), "D:\\");
        // Fontel has no product database, so asking for one throws.
        EXPECT_THROW(fontel->db(), std::exception); // no product database
    }
}

TEST(Editions, FontelWithoutItsFilesIsNotDetected) {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    ProductsBuilder::installFontel(root, 1, 1);
    // Only the program file is removed, so the registry still names it.
    QFile::remove(root.native("C:\\Programme\\Fontel\\Fontel.exe"));
    auto log = std::make_shared<RecordingLog>();
    clsTalvoProduct products;
    products.setLog_obj(log);
    EXPECT_EQ(products.productInterface("fontel", 0), nullptr);
    // Both Fontel classes, and Orbel3 and Lumora Pro, which are not installed.
    EXPECT_EQ(log->lines.filter("LoadReg failed").size(), 4);
    // The exename value is still read and logged, so detection fails on the missing file, not on
    // the registry.
    EXPECT_TRUE(log->lines.contains("TS - Novatrix.ReadRegistry(-2147483646, SOFTWARE\\TalvoSysteme\\Fontel, "
                                    "exename)= C:\\Programme\\Fontel\\Fontel.exe"));
}

TEST(Editions, Orbel3TakesEveryValueOfItsKey) {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    ProductsBuilder::installOrbel3(root);
    clsTalvoProduct products;
    const auto orbel = products.productInterface("orbel", 30);
    ASSERT_NE(orbel, nullptr);
    // The version 30 appears as "orbel30" in the name and as "3.0" in the full version.
    EXPECT_EQ(orbel->version(), 30);
    EXPECT_EQ(orbel->name(), "orbel30");
    EXPECT_EQ(orbel->fullname(), "Orbel3 3.0");
    EXPECT_EQ(orbel->fullversion(), "3.0");
    EXPECT_EQ(orbel->setting("DataPath"), "C:\\Orbel3\\Daten");
}

// A value of the Orbel3 key too long to be read (its data or its name) hides none of the others,
// wherever it stands: the program file is found and every other value is a setting.
TEST(Editions, Orbel3ReadsEveryValuePastOneTooLongToRead) {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\Orbel3");
    const struct {
        const char* what;
        RegValue value;
    } kinds[] = {{"data of 2048 characters", textValue("notiz", QString(2048, u'z'))},
                 {"a name of 2048 characters", textValue(QString(2048, u'n'), "kurz")}};
    for (const auto& kind : kinds) {
        // The oversized value is placed first, second and third among the key's values. The key is
        // deleted and reinstalled each time, so exactly one oversized value is present.
        for (const qsizetype at : {0, 1, 2}) {
            SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(at));
            RegistryStore().deleteKey(RegHive::LocalMachine, key);
            ProductsBuilder::installOrbel3(root);
            ASSERT_TRUE(placeRegistryValue(RegHive::LocalMachine, key, kind.value, at));
            clsTalvoProduct products;
            const auto orbel = products.productInterface("orbel", 30);
            ASSERT_NE(orbel, nullptr);
            EXPECT_EQ(orbel->setting("datapath"), "C:\\Orbel3\\Daten");
            // The value too long to read becomes no setting; it reads as empty.
            EXPECT_EQ(orbel->setting(kind.value.name), "");
        }
    }
}

TEST(Editions, Orbel3NeedsExactlyTheValueExename) {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    // The value is installed as "ExeName". Setting lookups ignore case, but this required value
    // must be named exactly "exename", so Orbel3 is not detected.
    ProductsBuilder::installOrbel3(root, "ExeName");
    auto log = std::make_shared<RecordingLog>();
    clsTalvoProduct products;
    products.setLog_obj(log);
    EXPECT_EQ(products.productInterface("orbel", 0), nullptr);
    EXPECT_TRUE(log->lines.contains("TS - clsOrbel3.Init()"));
    EXPECT_EQ(log->lines.filter("LoadReg failed").size(), 4); // two Fontel classes, Orbel3, Lumora Pro
}
