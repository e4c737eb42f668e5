/*
 * Tests the product registry clsTalvoProduct against a root where ProductsBuilder installs the
 * program and, per test, Fontel or Orbel editions. Detection happens once, at a registry's first
 * query; availableInterfaces then lists quoted name-and-version entries, with the system object
 * "uni0" first and each family's entry before its editions. The tests cover the family filter,
 * lookup by family and version, and logging. They also check that the registry holds its log
 * without owning it, and they check the rounding of versionKeyOf.
 */
#include "products/clsTalvoProduct.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "products/clsNovx.h"
#include "products/clsSystem.h"
#include "support/RecordingLog.h"

#include <gtest/gtest.h>

namespace {

class ProductRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ProductsBuilder::installProgram(root); }

    TestRoot root;
};

} // namespace

TEST_F(ProductRegistryTest, TheSystemObjectAppearsWithTheFirstQuery) {
    clsTalvoProduct products;
    // Before the first query nothing has been detected, so there is no system object yet.
    EXPECT_EQ(products.System(), nullptr);
    products.availableInterfaces();
    ASSERT_NE(products.System(), nullptr);
    EXPECT_EQ(products.productInterface("uni", 0), products.System());
}

TEST_F(ProductRegistryTest, ListsTheDetectedProductsEachAfterItsFamily) {
    {
        // Made before Fontel and Orbel are installed; the registry below, made after, finds them,
        // so each registry detects for itself.
        clsTalvoProduct products;
        EXPECT_EQ(products.availableInterfaces(), QStringLiteral("\"uni0\",\"novx0\",\"novx56\""));
    }
    ProductsBuilder::installFontel(root, 1, 1);
    ProductsBuilder::installOrbel3(root);
    clsTalvoProduct products;
    EXPECT_EQ(
        products.availableInterfaces(),
        QStringLiteral("\"uni0\",\"fontel0\",\"fontel11\",\"orbel0\",\"orbel30\",\"novx0\",\"novx56\""));
}

TEST_F(ProductRegistryTest, TheFamilyFilterActsOnEveryQuery) {
    ProductsBuilder::installFontel(root, 1, 2);
    clsTalvoProduct products;
    struct Case {
        QString filter;
        QString available;
        bool fontelFound;
    };
    const Case cases[] = {
        {"", "\"uni0\",\"fontel0\",\"fontel12\",\"novx0\",\"novx56\"", true},
        {"fontel", "\"uni0\",\"fontel0\",\"fontel12\"", true},
        {"lumora", "\"uni0\"", false},
        {"Fontel", "\"uni0\"", false}, // compared exactly
    };
    for (const Case& c : cases) {
        // One registry serves every case, so the filter takes effect on each query rather than at
        // detection. uni and novx stay reachable by lookup even where the list leaves novx out.
        products.setLimitToInterface(c.filter);
        EXPECT_EQ(products.availableInterfaces(), c.available) << c.filter.toStdString();
        EXPECT_EQ(products.productInterface("fontel", 0) != nullptr, c.fontelFound) << c.filter.toStdString();
        // The system object and the settings store are never filtered out.
        EXPECT_NE(products.productInterface("uni", 0), nullptr);
        EXPECT_NE(products.productInterface("novx", 0), nullptr);
    }
}

TEST_F(ProductRegistryTest, LooksUpProductsByFamilyAndVersion) {
    ProductsBuilder::installFontel(root, 1, 1);
    ProductsBuilder::installOrbel3(root);
    clsTalvoProduct products;
    struct Case {
        const char* family;
        qint32 version;
        const char* answer; // name() of the object found, or nullptr for nothing
    };
    // Families match regardless of case, unlike the filter. uni answers any version, and version 0
    // finds the installed edition. In these cases a version at or below the installed one finds it
    // (novx 3 gives novx56, orbel 10 gives orbel30), while one above it does not (fontel 12, orbel
    // 31).
    const Case cases[] = {
        {"uni", 0, "uni0"},       {"uni", 7, "uni0"},        {"UNI", 0, "uni0"},
        {"novx", 3, "novx56"},    {"fontel", 0, "fontel11"}, {"FONTEL", 11, "fontel11"},
        {"fontel", 12, nullptr},  {"fontel", 13, nullptr},   {"orbel", 0, "orbel30"},
        {"orbel", 10, "orbel30"}, {"orbel", 30, "orbel30"},  {"orbel", 31, nullptr},
        {"lumora", 0, nullptr},   {"lumora", 95, nullptr},   {"lumorapro", 21, nullptr},
        {"other", 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto product = products.productInterface(c.family, c.version);
        const std::string what = std::string(c.family) + " " + std::to_string(c.version);
        if (!c.answer) {
            EXPECT_EQ(product, nullptr) << what;
            EXPECT_FALSE(products.isInstalled(c.family, c.version)) << what;
        } else {
            ASSERT_NE(product, nullptr) << what;
            EXPECT_EQ(product->name(), QString::fromLatin1(c.answer)) << what;
            // produktInterface answers the same object as productInterface.
            EXPECT_EQ(products.produktInterface(c.family, c.version), product) << what;
            EXPECT_TRUE(products.isInstalled(c.family, c.version)) << what;
        }
    }
}

TEST_F(ProductRegistryTest, DetectsOnceAndLogsIt) {
    auto log = std::make_shared<RecordingLog>();
    clsTalvoProduct products;
    products.setLog_obj(log);
    products.availableInterfaces();
    ProductsBuilder::installFontel(root, 1, 1); // installed after the first query: stays unknown
    // Fontel was installed after the first query, so it is neither listed nor found.
    EXPECT_EQ(products.availableInterfaces(), QStringLiteral("\"uni0\",\"novx0\",\"novx56\""));
    EXPECT_EQ(products.productInterface("fontel", 0), nullptr);
    // A single Novatrix.Init() line after two queries shows detection ran once.
    EXPECT_EQ(log->lines.filter("Novatrix.Init()").size(), 1);
    ASSERT_FALSE(log->lines.isEmpty());
    EXPECT_EQ(log->lines.first(), "TS - Novatrix.Init()");
    EXPECT_EQ(log->lines.last(), "TS - availableInterfaces = \"uni0\",\"novx0\",\"novx56\"");
    EXPECT_TRUE(log->lines.contains("TS - clsSystem.Init()"));
    EXPECT_TRUE(log->lines.contains("TS - clsFontel11.Init()"));
    EXPECT_TRUE(log->lines.contains("TS - LoadReg failed"));
}

TEST_F(ProductRegistryTest, TheProductObjectsDoNotKeepTheLogAlive) {
    auto log = std::make_shared<RecordingLog>();
    // The weak pointer watches the log without keeping it alive.
    const std::weak_ptr<RecordingLog> watch = log;
    clsTalvoProduct products;
    products.setLog_obj(log);
    products.availableInterfaces();
    ASSERT_NE(products.productInterface("novx", 0), nullptr);
    // The log's owner releases it: it goes at once, though the registry and its editions live on.
    log.reset();
    EXPECT_TRUE(watch.expired());
    // Once the log is gone, log_obj answers null rather than a dangling pointer.
    EXPECT_EQ(products.log_obj(), nullptr);
}

TEST(VersionKey, DividesByTenThousandHalvesToEven) {
    struct Case {
        qint64 number;
        qint64 key;
    };
    // The key is the number divided by 10000, a half going to the even neighbour: 100015000 is
    // 10001.5 and gives 10002, and 100025000 is 10002.5 and stays 10002. 2200000000 lies beyond 32
    // bits, hence qint64.
    const Case cases[] = {
        {100010000, 10001}, // 1.1.0.0
        {100015000, 10002}, // 1.1.0.5000: a half, to the even neighbour
        {100025000, 10002}, // a half below an even number stays
        {100025001, 10003},
        {100014999, 10001},
        {300000000, 30000}, // 3.0.0.0
        {500060000, 50006}, // 5.6.0.0
        {0, 0},
        {2200000000LL, 220000}, // 22.0.0.0 does not overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(clsTalvoProduct::versionKeyOf(c.number), c.key) << c.number;
}
