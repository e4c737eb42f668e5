#include "ProductDbFixture.h"

namespace {

// One incoming category: number, name, parent, position (Null: none).
QList<Value> category(qint32 nr, const char* name, qint32 parent, const Value& previous = Value::null()) {
    return {nr,   QString::fromUtf8(name), qint32(0), qint32(1), qint32(0), parent, previous, true, QString(),
            false};
}

class CategoryWriterTest : public ::testing::TestWithParam<int>, public ProductDbFixture {
protected:
    int schema() const { return GetParam(); }
    // Schemas 231 and 229 place a substance category where it comes, without statements.
    bool placesAsItComes() const { return schema() <= 231; }
    bool autoSort() const { return schema() >= 234; }
    // The fields of the categories that carry a position where the writer reads it: schemas 231 and
    // 229 read it from "Index", the trees of 234 on have the sorting switch.
    QStringList fields(const char* position = nullptr) const {
        QStringList out = {"KatNr",        "KatBezeichnung", "L",         "Typ",      "C",
                           "KatNr_Parent", "KatNr_Previous", "EndKnoten", "Hinweise", "AutoSortieren"};
        out[6] = QString::fromLatin1(position ? position : schema() <= 231 ? "Index" : "KatNr_Previous");
        return out;
    }

    void SetUp() override {
        buildProduct(schema());
        ASSERT_TRUE(open(facade));
        writer = writerOf(schema());
        writer->setDb(facade.db());
        // Children of 1 at positions 1 to 5.
        query(QStringLiteral(
            "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
            "VALUES (1, 'Organe', 0, 1), (11, 'a', 1, 1), (12, 'b', 1, 2), (13, 'c', 1, 3), "
            "(14, 'd', 1, 4), (15, 'e', 1, 5)"));
    }
    qint32 add(const QList<QList<Value>>& rows, bool overwritedb = true) {
        return writer->addSubstanzKategorie(incoming(fields(), rows), overwritedb);
    }
    QString positions(qint32 parent) const {
        return column(
            QStringLiteral("SELECT KatNr || ':' || ifnull(KatNr_Previous, 'Null') FROM Kategoriebeschreibung "
                           "WHERE KatNr_Parent=%1 ORDER BY KatNr")
                .arg(parent));
    }

    clsDBgeneric facade;
    std::unique_ptr<ProductDBWriter> writer;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Schemas, CategoryWriterTest, ::testing::ValuesIn(kWriterSchemas));

TEST_P(CategoryWriterTest, PlacementAmongSiblings) {
    struct Case {
        const char* what;
        Value position;
        const char* after;
        const char* asItComes; // schemas 231 and 229
    };
    const Case cases[] = {
        {"at 3: those at 3 and after move on", qint32(3), "11:1,12:2,13:4,14:5,15:6,20:3",
         "11:1,12:2,13:3,14:4,15:5,20:3"},
        {"at 7: nothing moves", qint32(7), "11:1,12:2,13:3,14:4,15:5,20:7", "11:1,12:2,13:3,14:4,15:5,20:7"},
        {"without position: appended", Value::null(), "11:1,12:2,13:3,14:4,15:5,20:6",
         "11:1,12:2,13:3,14:4,15:5,20:0"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(add({category(20, "neu", 1, c.position)}), -1) << c.what;
        EXPECT_EQ(positions(1), placesAsItComes() ? c.asItComes : c.after) << c.what;
    }
    // Under a parent without children the first stands at 0, the next at 1.
    EXPECT_EQ(add({category(30, "x", 9), category(31, "y", 9)}), -1);
    EXPECT_EQ(positions(9), placesAsItComes() ? "30:0,31:0" : "30:0,31:1");
}

// A position comes only in the field the writer reads: schema 231 reads "Index", the others
// "KatNr_Previous". From the other field a 231 substance category stands at 0, every other
// placed category is appended.
TEST_P(CategoryWriterTest, PositionOnlyFromTheFieldTheSchemaReads) {
    const char* other = schema() <= 231 ? "KatNr_Previous" : "Index";
    const RowSetPtr rows = incoming(fields(other), {category(20, "neu", 1, qint32(3))});
    EXPECT_EQ(writer->addSubstanzKategorie(rows, true), -1);
    EXPECT_EQ(positions(1),
              placesAsItComes() ? "11:1,12:2,13:3,14:4,15:5,20:0" : "11:1,12:2,13:3,14:4,15:5,20:6");
    query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
                         "VALUES (5, 'Standard', 0, 1), (6, 'Alt', 0, 2)"));
    EXPECT_EQ(writer->addRezeptKategorie(incoming(fields(other), {category(20, "neu", 0, qint32(1))}), true),
              -1);
    EXPECT_EQ(column("SELECT KatNr || ':' || KatNr_Previous FROM RezeptKategorien ORDER BY KatNr"),
              "5:1,6:2,20:3");
}

TEST_P(CategoryWriterTest, StoredCategories) {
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
    EXPECT_EQ(positions(0), placesAsItComes() ? "1:1,13:1" : "1:2,13:1");
    EXPECT_EQ(positions(1), "11:1,12:2,14:4,15:5");
}

TEST_P(CategoryWriterTest, UnnumberedCategories) {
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

TEST_P(CategoryWriterTest, FailuresAndTheirExceptions) {
    EXPECT_EQ(writer->addSubstanzKategorie(nullptr, true), 0);
    EXPECT_EQ(writer->addRezeptKategorie(nullptr, true), -1);
    EXPECT_EQ(writer->addSubstanzKategorie(incoming(fields(), {}), true), -1);
    // Rows without AutoSortieren fail at the first category written, not at one passed over, where
    // the trees have the switch; the older trees do not read it.
    QStringList without = fields();
    without.removeLast();
    const auto withoutSwitch = [&](qint32 nr) {
        QList<Value> row = category(nr, "x", 1);
        row.removeLast();
        return incoming(without, {row});
    };
    const qint32 written = autoSort() ? 0 : -1;
    EXPECT_EQ(writer->addSubstanzKategorie(withoutSwitch(13), false), -1);
    EXPECT_EQ(writer->addSubstanzKategorie(withoutSwitch(40), false), written);
    EXPECT_EQ(writer->addRezeptKategorie(withoutSwitch(40), true), written);
    // A key value that is not a number fails the call; nothing is joined into a statement.
    EXPECT_EQ(add({category(0, "ohne Nummer", 0)}), 300000);
    QList<Value> bad = category(0, "y", 0);
    bad[0] = Value("1 OR 1=1");
    EXPECT_EQ(writer->addSubstanzKategorie(incoming(fields(), {bad}), true), 0);
}

// The recipe tree runs the placement statements in every schema, on the field the schema reads.
TEST_P(CategoryWriterTest, RecipeTreeIsTheSame) {
    query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
                         "VALUES (5, 'Standard', 0, 1)"));
    EXPECT_EQ(writer->addRezeptKategorie(incoming(fields(), {category(0, "Neu", 0, qint32(1))}), true), -1);
    EXPECT_EQ(column("SELECT KatNr || ':' || KatNr_Previous FROM RezeptKategorien ORDER BY KatNr"),
              "5:2,300000:1");
}

// Within one call each placement sees the ones before it: appended after the last one placed,
// after siblings moved on, and after the category holding the highest place left its parent.
TEST_P(CategoryWriterTest, PlacementsOfOneCallFollowEachOther) {
    query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
                         "VALUES (11, 'a', 1, 1), (12, 'b', 1, 2), (13, 'c', 1, 3)"));
    const QList<QList<Value>> rows = {
        category(20, "appended", 1),         // 4
        category(21, "appended too", 1),     // 5
        category(22, "at 2", 1, qint32(2)),  // 12, 13, 20, 21 move on to 3, 4, 5, 6
        category(26, "after the shift", 1),  // 7
        category(23, "after that", 1),       // 8
        category(23, "leaves", 2),           // 0 under 2; 1's highest is 7 again
        category(24, "after the leaver", 1), // 8
        category(25, "second under 2", 2),   // 1
    };
    EXPECT_EQ(writer->addRezeptKategorie(incoming(fields(), rows), true), -1);
    EXPECT_EQ(column("SELECT KatNr || ':' || KatNr_Parent || ':' || KatNr_Previous FROM RezeptKategorien "
                     "ORDER BY KatNr"),
              "11:1:1,12:1:3,13:1:4,20:1:5,21:1:6,22:1:2,23:2:0,24:1:8,25:2:1,26:1:7");
}

// A tree that keeps a place that is no number is answered as the highest-place statement answers:
// its highest value is the text, which is no place, so the recipe category keeps the position 0.
TEST_P(CategoryWriterTest, PlaceThatIsNoNumber) {
    query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) "
                         "VALUES (11, 'a', 1, 1), (31, 'x', 3, 'x'), (32, 'y', 3, 5)"));
    EXPECT_EQ(
        writer->addRezeptKategorie(incoming(fields(), {category(20, "u", 1), category(33, "v", 3)}), true),
        -1);
    EXPECT_EQ(column("SELECT KatNr || ':' || KatNr_Previous FROM RezeptKategorien WHERE KatNr IN (20, 33) "
                     "ORDER BY KatNr"),
              "20:2,33:0");
}
