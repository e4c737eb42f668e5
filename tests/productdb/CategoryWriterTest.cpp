#include "ProductDbFixture.h"

#include "productdb/clsDB234.h"
#include "productdb/clsDB235.h"

namespace {

const QStringList kCategoryFields = {
    "KatNr",        "KatBezeichnung", "L",         "Typ",      "C",
    "KatNr_Parent", "KatNr_Previous", "EndKnoten", "Hinweise", "AutoSortieren"};

// One incoming category: number, name, parent, position (Empty: none).
QList<Value> category(qint32 nr, const char* name, qint32 parent, const Value& previous = Value::null()) {
    return {nr,   QString::fromUtf8(name), qint32(0), qint32(1), qint32(0), parent, previous, true, QString(),
            false};
}

class CategoryWriterTest : public ::testing::Test, public ProductDbFixture {
protected:
    void SetUp() override {
        buildProduct(235);
        ASSERT_TRUE(open(facade));
        writer.setDb(facade.db());
        // Children of 1 at positions 1 to 5.
        query(QStringLiteral(
            "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
            "VALUES (1, 'Organe', 0, 1), (11, 'a', 1, 1), (12, 'b', 1, 2), (13, 'c', 1, 3), "
            "(14, 'd', 1, 4), (15, 'e', 1, 5)"));
    }
    qint32 add(const QList<QList<Value>>& rows, bool overwritedb = true) {
        return writer.addSubstanzKategorie(incoming(kCategoryFields, rows), overwritedb);
    }
    QString positions(qint32 parent) const {
        return column(
            QStringLiteral("SELECT KatNr || ':' || ifnull(KatNr_Previous, 'Null') FROM Kategoriebeschreibung "
                           "WHERE KatNr_Parent=%1 ORDER BY KatNr")
                .arg(parent));
    }

    clsDBgeneric facade;
    clsDB235 writer;
};

} // namespace

TEST_F(CategoryWriterTest, PlacementAmongSiblings) {
    struct Case {
        const char* what;
        Value position;
        const char* after;
    };
    const Case cases[] = {
        {"at 3: those at 3 and after move on", qint32(3), "11:1,12:2,13:4,14:5,15:6,20:3"},
        {"at 7: nothing moves", qint32(7), "11:1,12:2,13:3,14:4,15:5,20:7"},
        {"without position: appended", Value::null(), "11:1,12:2,13:3,14:4,15:5,20:6"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(add({category(20, "neu", 1, c.position)}), -1) << c.what;
        EXPECT_EQ(positions(1), c.after) << c.what;
    }
    // Under a parent without children the first stands at 0, the next at 1.
    EXPECT_EQ(add({category(30, "x", 9), category(31, "y", 9)}), -1);
    EXPECT_EQ(positions(9), "30:0,31:1");
}

TEST_F(CategoryWriterTest, StoredCategories) {
    // Not written over: nothing changes, not even with another parent.
    EXPECT_EQ(add({category(13, "neu", 2, qint32(1))}, false), -1);
    EXPECT_EQ(column("SELECT KatBezeichnung || KatNr_Parent || KatNr_Previous FROM Kategoriebeschreibung "
                     "WHERE KatNr=13"),
              "c13");
    // Same parent: fields rewritten, position kept.
    EXPECT_EQ(add({category(13, "neu", 1, qint32(1))}), -1);
    EXPECT_EQ(column("SELECT KatBezeichnung || KatNr_Previous FROM Kategoriebeschreibung WHERE KatNr=13"),
              "neu3");
    EXPECT_EQ(positions(1), "11:1,12:2,13:3,14:4,15:5");
    // Another parent: placed there; the former siblings keep their positions.
    EXPECT_EQ(add({category(13, "neu", 0, qint32(1))}), -1);
    EXPECT_EQ(positions(0), "1:2,13:1");
    EXPECT_EQ(positions(1), "11:1,12:2,14:4,15:5");
}

TEST_F(CategoryWriterTest, UnnumberedCategories) {
    // New names are numbered from 300000; the answer is the last one's number.
    EXPECT_EQ(add({category(0, "Neu", 0), category(-1, "Neu2", 0)}), 300001);
    EXPECT_EQ(column("SELECT KatNr FROM Kategoriebeschreibung WHERE KatNr >= 300000 ORDER BY 1"),
              "300000,300001");
    // A name that is there, in another case, is that category.
    EXPECT_EQ(add({category(0, "ORGANE", 0)}), 1);
    EXPECT_EQ(column("SELECT count(*) FROM Kategoriebeschreibung WHERE KatBezeichnung='Organe'"), "1");
    // Above 300000 the next number follows the highest.
    query(QStringLiteral(
        "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, KatNr_Parent) VALUES (300500, 'h', 0)"));
    EXPECT_EQ(add({category(0, "Neu3", 0)}), 300501);
    // An empty table starts at 300000.
    query(QStringLiteral("DELETE FROM Kategoriebeschreibung"));
    EXPECT_EQ(add({category(0, "Erste", 0)}), 300000);
}

TEST_F(CategoryWriterTest, FailuresAndTheirExceptions) {
    EXPECT_EQ(writer.addSubstanzKategorie(nullptr, true), 0);
    EXPECT_EQ(writer.addRezeptKategorie(nullptr, true), -1);
    EXPECT_EQ(writer.addSubstanzKategorie(incoming(kCategoryFields, {}), true), -1);
    // Rows without AutoSortieren fail at the first category written, not at one passed over.
    QStringList fields = kCategoryFields;
    fields.removeLast();
    const auto without = [&](qint32 nr) {
        QList<Value> row = category(nr, "x", 1);
        row.removeLast();
        return incoming(fields, {row});
    };
    EXPECT_EQ(writer.addSubstanzKategorie(without(13), false), -1);
    EXPECT_EQ(writer.addSubstanzKategorie(without(40), false), 0);
    EXPECT_EQ(writer.addRezeptKategorie(without(40), true), 0);
    // A key value that is not a number fails the call; nothing is joined into a statement.
    EXPECT_EQ(add({category(0, "x", 0)}), 300000);
    QList<Value> bad = category(0, "y", 0);
    bad[0] = Value("1 OR 1=1");
    EXPECT_EQ(writer.addSubstanzKategorie(incoming(kCategoryFields, {bad}), true), 0);
}

TEST_F(CategoryWriterTest, RecipeTreeIsTheSame) {
    query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
                         "VALUES (5, 'Standard', 0, 1)"));
    EXPECT_EQ(writer.addRezeptKategorie(incoming(kCategoryFields, {category(0, "Neu", 0, qint32(1))}), true),
              -1);
    EXPECT_EQ(column("SELECT KatNr || ':' || KatNr_Previous FROM RezeptKategorien ORDER BY KatNr"),
              "5:2,300000:1");
}
