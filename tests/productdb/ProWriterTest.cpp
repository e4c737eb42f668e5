#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"
#include "productdb/modCategoryWriter.h"

#include <QDir>
#include <QFile>

// The writer of the professional line (schema 103).

namespace {

const QStringList kCategoryFields = {"katnr",          "katbezeichnung", "l",        "typ",      "c",
                                     "katnr_previous", "katnr_parent",   "Hinweise", "endknoten"};

// One incoming recipe category.
QList<Value> category(qint32 nr, const Value& parent, const Value& previous, const char* name = "neu") {
    return {nr, QString::fromUtf8(name), qint32(0), qint32(1), qint32(0), previous, parent, QString(), true};
}

class ProWriterTest : public ::testing::Test, public ProductDbFixture {
protected:
    void SetUp() override {
        buildProduct(103);
        root.makeDir(subPath);
        root.makeDir(rezPath);
        ASSERT_TRUE(open(facade));
        writer = writerOf(103);
        writer->setDb(facade.db());
        writer->setSubPfad(subPath);
        writer->setRezPfad(rezPath);
    }
    // The stored categories: 10 with the chain 11 -> 12 -> 13 below it; 20 followed by 21, which
    // hangs under another parent; 30 that names itself; 40 and 41 that name each other.
    void storeCategories() const {
        query("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
              "(10, 'Wurzel', 0, 0), (11, 'a', 10, 0), (12, 'b', 10, 11), (13, 'c', 10, 12), "
              "(20, 'd', 0, 10), (21, 'e', 99, 20), (30, 'f', 0, 30), (40, 'g', 0, 41), (41, 'h', 0, 40)");
    }
    qint32 addCategories(const QList<QList<Value>>& rows, bool overwritedb = true,
                         const QStringList& fields = kCategoryFields) {
        return writer->addRezeptKategorie(incoming(fields, rows), overwritedb);
    }
    QString previousOf(qint32 nr) const {
        return column(
            QStringLiteral("SELECT ifnull(KatNr_Previous, 'Null') FROM RezeptKategorien WHERE KatNr=%1")
                .arg(nr));
    }

    clsDBgeneric facade;
    std::unique_ptr<ProductDBWriter> writer;
};

} // namespace

// A placed category is appended to the chain that begins at the predecessor it names.
TEST_F(ProWriterTest, ChainWalk) {
    struct Case {
        const char* what;
        QList<Value> row;
        qint32 nr;
        const char* previous; // stored afterwards
    };
    const Case cases[] = {
        {"no successor", category(50, 10, qint32(13)), 50, "13"},
        {"chain of three", category(50, 10, qint32(11)), 50, "13"},
        {"across parents", category(50, 0, qint32(20)), 50, "21"},
        {"already right after its predecessor", category(12, 77, qint32(11)), 12, "11"},
        {"unchanged parent keeps its link", category(13, 10, qint32(11)), 13, "12"},
        {"unchanged parent given as text", category(13, QStringLiteral("10"), qint32(11)), 13, "12"},
        {"moved parent", category(13, 20, qint32(20)), 13, "21"},
        {"predecessor 0 as it comes", category(50, 10, qint32(0)), 50, "0"},
        {"negative predecessor as it comes", category(50, 10, qint32(-3)), 50, "-3"},
        {"predecessor as text", category(50, 10, QStringLiteral("11")), 50, "13"},
        {"katnr 0 is a key", category(0, 10, qint32(12)), 0, "13"},
        {"a self-link ends the walk", category(50, 0, qint32(30)), 50, "30"},
        {"a cycle of two ends the walk", category(50, 0, qint32(40)), 50, "41"},
    };
    for (const Case& c : cases) {
        SetUp();
        storeCategories();
        EXPECT_EQ(addCategories({c.row}), -1) << c.what;
        EXPECT_EQ(previousOf(c.nr), c.previous) << c.what;
        EXPECT_EQ(
            column(QStringLiteral("SELECT KatBezeichnung FROM RezeptKategorien WHERE KatNr=%1").arg(c.nr)),
            "neu")
            << c.what;
        // No other category changes.
        EXPECT_EQ(column("SELECT group_concat(KatNr || ':' || KatNr_Previous) FROM RezeptKategorien WHERE "
                         "KatNr IN (11, 21, 41)"),
                  "11:0,21:20,41:40")
            << c.what;
    }
}

TEST_F(ProWriterTest, ChainWalkSeesCategoriesOfTheSameStep) {
    storeCategories();
    // The second new category follows the first; a later one placed after 12 follows it too, since
    // the chain goes on from 12 to 13 to 50 to 51.
    EXPECT_EQ(addCategories(
                  {category(50, 10, qint32(13)), category(51, 10, qint32(13)), category(52, 10, qint32(12))}),
              -1);
    EXPECT_EQ(
        column("SELECT group_concat(KatNr || ':' || KatNr_Previous) FROM RezeptKategorien WHERE KatNr >= 50"),
        "50:13,51:50,52:51");
    // Kept with overwritedb false: neither written nor placed.
    EXPECT_EQ(addCategories({category(13, 20, qint32(20), "anders")}, false), -1);
    EXPECT_EQ(column("SELECT KatBezeichnung || KatNr_Parent || ':' || KatNr_Previous FROM RezeptKategorien "
                     "WHERE KatNr=13"),
              "c10:12");
}

TEST(CategoryChain, EndsAtTheLastCategoryReached) {
    ProductDbFixture f;
    f.buildProduct(103);
    f.query("INSERT INTO RezeptKategorien (KatNr, KatNr_Previous) VALUES (1, 0), (2, 1), (3, 2), (4, 3), "
            "(5, 4), (6, 6), (7, 9), (8, 7), (9, 8)");
    clsDatabase db;
    ASSERT_TRUE(db.open_db(f.productPath, f.account.user, f.account.password, DbBuilder::workgroupPath()));
    const QString table = QStringLiteral("RezeptKategorien");
    struct Case {
        qint32 self, first, end;
    };
    const Case cases[] = {
        {99, 1, 5}, // the whole chain
        {3, 1, 2},  // the category itself is never a successor, so what follows it is not reached
        {99, 5, 5}, // no successor
        {99, 6, 6}, // names itself
        {99, 7, 9}, // a cycle of three, entered at 7
        {99, 8, 7}, // entered at 8
        {99, 42, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modCategoryWriter::chainEnd(db, table, c.self, c.first), c.end) << c.self << " " << c.first;
}

TEST_F(ProWriterTest, CategoryFaultsPassOn) {
    storeCategories();
    EXPECT_EQ(writer->addRezeptKategorie(nullptr, true), -1);
    // An update that names the position "Index" faults at the first category placed, not at one
    // that keeps its place.
    QStringList withIndex = kCategoryFields;
    withIndex[5] = QStringLiteral("Index");
    EXPECT_EQ(addCategories({category(13, 10, qint32(1), "x")}, true, withIndex), -1);
    EXPECT_EQ(faultOf([&] { addCategories({category(13, 20, qint32(1))}, true, withIndex); }),
              RuntimeError::ItemNotFound);
    // A predecessor that is no number, or none, faults.
    EXPECT_EQ(faultOf([&] { addCategories({category(60, 10, QStringLiteral("elf"))}); }),
              RuntimeError::TypeMismatch);
    EXPECT_EQ(faultOf([&] { addCategories({category(61, 10, Value::null())}); }),
              RuntimeError::InvalidUseOfNull);
    // A key that is no number is never joined into a search.
    QList<Value> bad = category(0, 10, qint32(1));
    bad[0] = QStringLiteral("1 OR 1=1");
    EXPECT_NE(faultOf([&] { addCategories({bad}); }), 0);
    EXPECT_EQ(column("SELECT count(*) FROM RezeptKategorien WHERE KatNr >= 60"), "0");
}
