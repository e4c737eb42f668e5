#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"
#include "productdb/CategoryChains.h"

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
            "(5, 4), (6, 6), (7, 9), (8, 7), (9, 8), (11, 10), (12, 10), (13, NULL), (14, 'x')");
    clsDatabase db;
    ASSERT_TRUE(db.open_db(f.productPath, f.account.user, f.account.password, DbBuilder::workgroupPath()));
    const RowSetPtr rows = db.execute(QStringLiteral("SELECT KatNr, KatNr_Previous FROM RezeptKategorien"));
    ASSERT_NE(rows, nullptr);
    CategoryChains chains(*rows);
    struct Case {
        qint32 self, first, end;
    };
    const Case cases[] = {
        {99, 1, 5},   // the whole chain
        {3, 1, 2},    // the category itself is never a successor, so what follows it is not reached
        {99, 5, 5},   // no successor
        {99, 6, 6},   // names itself
        {99, 7, 9},   // a cycle of three, entered at 7
        {99, 8, 7},   // entered at 8
        {99, 10, 11}, // of two successors the lower number
        {11, 10, 12}, {99, 42, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chains.end(c.self, c.first), c.end) << c.self << " " << c.first;
    // 4 moves after 9: the chain from 1 ends at 3, and the cycle now leads on to 4 and 5.
    chains.relink(4, qint32(3), qint32(9));
    EXPECT_EQ(chains.end(99, 1), 3);
    EXPECT_EQ(chains.end(99, 8), 5);
    // A new category links from nothing.
    chains.relink(20, Value::null(), qint32(5));
    EXPECT_EQ(chains.end(99, 1), 3);
    EXPECT_EQ(chains.end(99, 4), 20);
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

namespace {

const QStringList kSubstanceFields = {"SubNr",  "SubID",  "SubFile",         "SubBezeichnung",
                                      "Intern", "SubTyp", "HinwBezeichnung", "Flags"};

QList<Value> proSubstance(qint32 nr, const char* id) {
    return {nr,
            QString::fromLatin1(id),
            modDBextractFiles::encode("datei"),
            QStringLiteral("Neu"),
            QString(),
            qint32(1),
            QStringLiteral("Hinweis"),
            qint32(0)};
}

// The ATK elements as an update of schema 232 sends them: record 10 with contents and price,
// ingredient 100, two details of the same pair (the later one "D12"), group 12 with its number,
// a remark on recipe 20.
QList<RowSetPtr> atkElements() {
    return {
        incoming({"ATKNr", "Bezeichnung", "Beschreibung", "Dosierung", "Verpackungseinheit",
                  "Apothekenhinweis", "Bezugsquelle", "Gruppen_ATK", "ATK_Typ", "Abkuerzung", "Inhalt",
                  "Preis"},
                 {{qint32(10), QStringLiteral("ATK"), QString(), QString(), QString(), QString(), qint32(1),
                   qint32(0), qint32(1), QString(), QStringLiteral("5 ml"), qint32(4)}}),
        incoming({"InhaltNr", "Bezeichnung", "Typ", "Giftig"},
                 {{qint32(100), QStringLiteral("Wasser"), QStringLiteral("W"), qint32(0)}}),
        incoming(
            {"ATKNr", "InhaltNr", "Potenz", "Menge", "Einheit", "Typ"},
            {{qint32(10), qint32(100), QStringLiteral("D6"), qint32(1), QStringLiteral("ml"), QString()},
             {qint32(10), qint32(100), QStringLiteral("D12"), qint32(1), QStringLiteral("ml"), QString()}}),
        incoming({"ATKGrpNr", "ATKNr", "Hinweis", "ID"},
                 {{qint32(12), qint32(10), QStringLiteral("Gruppe"), qint32(1)}}),
        incoming({"ATKNr", "RezNr", "Bemerkung"}, {{qint32(10), qint32(20), QStringLiteral("passt")}})};
}

} // namespace

// Substances without files, categories or the update's own category; the ATK rows only from a
// list of six with records, found without an index.
TEST_F(ProWriterTest, SubstancesAndTheirAtkRows) {
    struct Case {
        const char* what;
        qsizetype length; // of the list: the substances and the first ATK elements
        bool recordsAbsent;
        const char* atk; // rows of ATK, ATK_Inhaltsstoff, ATK_Detail, ATK_Gruppe, ATK_BR
    };
    const Case cases[] = {
        {"substances only", 1, false, "00000"},    {"six elements", 6, false, "10111"},
        {"six without records", 6, true, "00000"}, {"seven elements", 7, false, "00000"},
        {"eight elements", 8, false, "00000"},
    };
    for (const Case& c : cases) {
        SetUp();
        RowSetList list = {
            incoming(kSubstanceFields, {proSubstance(10, "S10"), proSubstance(300001, "S300001")})};
        QList<RowSetPtr> more = atkElements();
        more << incoming({"BQID"}, {}) << incoming({"Nr"}, {});
        list += more.mid(0, c.length - 1);
        if (c.recordsAbsent)
            list[1] = nullptr;
        const RowSetPtr assignments =
            incoming({"SubNr", "katnr", "Reihenfolge"}, {{qint32(10), qint32(1), qint32(1)}});
        EXPECT_TRUE(writer->addSubstanz(list, assignments, true, true, QStringLiteral("Herbst"))) << c.what;
        EXPECT_EQ(column("SELECT SubNr || SubID FROM Substanzbeschreibung ORDER BY 1"), "10S10,300001S300001")
            << c.what;
        EXPECT_EQ(column("SELECT (SELECT count(*) FROM ATK) || (SELECT count(*) FROM ATK_Inhaltsstoff) || "
                         "(SELECT count(*) FROM ATK_Detail) || (SELECT count(*) FROM ATK_Gruppe) || "
                         "(SELECT count(*) FROM ATK_BR)"),
                  c.atk)
            << c.what;
        EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files).join(u','), "") << c.what;
        EXPECT_EQ(assignments->filter(), "") << "the assignments are not read";
    }
    // Two details of one pair leave one row: the later one's values, or the first's when stored rows
    // are kept.
    SetUp();
    RowSetList list = {incoming(kSubstanceFields, {proSubstance(10, "S10")})};
    list += atkElements();
    EXPECT_TRUE(writer->addSubstanz(list, nullptr, true, true, QString()));
    EXPECT_EQ(column("SELECT Potenz FROM ATK_Detail"), "D12");
    SetUp();
    list = {incoming(kSubstanceFields, {proSubstance(10, "S10")})};
    list += atkElements();
    EXPECT_TRUE(writer->addSubstanz(list, nullptr, false, true, QString()));
    EXPECT_EQ(column("SELECT Potenz FROM ATK_Detail"), "D6");
}

TEST_F(ProWriterTest, SubstancesWithoutHintFailOnlyWhenWritten) {
    query("INSERT INTO Substanzbeschreibung (SubNr, SubID) VALUES (10, 'ALT')");
    QStringList fields = kSubstanceFields;
    fields.removeAt(6);
    QList<Value> row = proSubstance(10, "S10");
    row.removeAt(6);
    EXPECT_TRUE(writer->addSubstanz({incoming(fields, {row})}, nullptr, false, true, QString()));
    EXPECT_FALSE(writer->addSubstanz({incoming(fields, {row})}, nullptr, true, true, QString()));
    row[0] = qint32(11);
    EXPECT_FALSE(writer->addSubstanz({incoming(fields, {row})}, nullptr, false, true, QString()));
    EXPECT_EQ(column("SELECT SubID FROM Substanzbeschreibung"), "ALT");
}

namespace {

const QStringList kRecipeFields = {
    "RezNr",         "Bezeichnung", "Typ",    "MK_Schema_ID", "Therapiebezeichnung", "Art",
    "DruckrezeptID", "Hinweise",    "Nr_A",   "Nr_P",         "Druck_Ignorieren",    "PatInfo",
    "MedInfo",       "Flags",       "RezFile"};
const QStringList kEntryFields = {"RezNr",     "SubNr",           "Gewicht",    "Potenz",      "Potenzakkord",
                                  "Nosode",    "Inversion",       "Rezepttyp",  "Reihenfolge", "Eintrag",
                                  "Priorität", "ProvDeaktiviert", "Farbkennung"};

QList<Value> proRecipe(qint32 nr) {
    return {nr,
            QStringLiteral("Rezept"),
            qint32(1),
            QStringLiteral("M1"),
            QStringLiteral("S1"),
            qint32(1),
            QString(),
            QString(),
            qint32(0),
            qint32(0),
            false,
            QStringLiteral("Patient"),
            QStringLiteral("Arzt"),
            qint32(0),
            modDBextractFiles::encode("e")};
}
QList<Value> proEntry(qint32 rez, qint32 sub, qint32 gewicht) {
    return {rez,       sub,       gewicht,   qint32(30), qint32(0), qint32(0), qint32(0),
            qint32(1), qint32(1), qint32(0), false,      false,     qint32(7)};
}

} // namespace

// Recipes with the line's fields, entries without colour mark, assignments; further elements of
// the list (version pairs, applicator schemas) are not read, and a fault is not caught.
TEST_F(ProWriterTest, Recipes) {
    const RowSetPtr assignments =
        incoming({"RezNr", "katnr", "Reihenfolge", "Priorität"}, {{qint32(20), qint32(5), qint32(2), true}});
    const RowSetList list = {
        incoming(kRecipeFields, {proRecipe(20)}),
        incoming(kEntryFields, {proEntry(20, 10, 1), proEntry(20, 10, 2), proEntry(20, 11, 1)}),
        incoming({"VersOld", "VersNew"}, {{qint32(15), qint32(20)}}),
        incoming({"SchemaID", "Beschreibungstext"}, {{QString("S1"), QString("neu")}})};
    EXPECT_TRUE(writer->addRezept(list, assignments, true, true, QString()));
    EXPECT_EQ(column("SELECT Nr || MK_Schema_ID || PatInfo || MedInfo FROM Rezept"), "20M1PatientArzt");
    EXPECT_EQ(column("SELECT [Sub#] || ':' || Gewicht FROM Rezeptdetails ORDER BY 1"), "10:2,11:1");
    EXPECT_EQ(column("SELECT Nr || ':' || KategorieNr || ':' || Reihenfolge FROM RezeptKategorieDetails"),
              "20:5:2");
    EXPECT_TRUE(QFile::exists(root.native(rezPath + "E20.k7r")));
    EXPECT_EQ(list[2]->eof(), false) << "the version pairs are not read";

    // Recipes without the line's fields fault at the first one written, not at one kept.
    QStringList fields = kRecipeFields;
    fields.removeAt(3);
    QList<Value> row = proRecipe(20);
    row.removeAt(3);
    EXPECT_TRUE(writer->addRezept({incoming(fields, {row}), incoming(kEntryFields, {})}, assignments, false,
                                  true, QString()));
    row[0] = qint32(21);
    EXPECT_EQ(faultOf([&] {
                  writer->addRezept({incoming(fields, {row}), incoming(kEntryFields, {})}, assignments, false,
                                    true, QString());
              }),
              RuntimeError::ItemNotFound);
}

// What the line lacks: substance categories, sequences and the recipe deletion.
TEST_F(ProWriterTest, MembersOfTheLine) {
    query("INSERT INTO Substanzbeschreibung (SubNr, SubBezeichnung) VALUES (10, 'Birke'), (11, 'Quarz')");
    EXPECT_EQ(facade.SubstanzKategorien(), nullptr);
    EXPECT_EQ(facade.Kategorien_Substanz(10), nullptr);
    const RowSetPtr all = facade.Substanzen(4711);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getString(2, -1, QStringLiteral(":"), QStringLiteral(","), QString()),
              "10:Birke,11:Quarz,");
    EXPECT_EQ(faultOf([&] { facade.Sequenzen(); }), RuntimeError::MemberNotSupported);
    EXPECT_EQ(faultOf([&] { facade.SequenzDetail(1); }), RuntimeError::MemberNotSupported);
    EXPECT_EQ(faultOf([&] { facade.delRezept({}, nullptr); }), RuntimeError::MemberNotSupported);
    // The substance-category and sequence steps pass at once, reading nothing.
    const RowSetPtr categories = incoming({"KatNr"}, {{Value::null()}});
    EXPECT_EQ(writer->addSubstanzKategorie(categories, true), -1);
    EXPECT_FALSE(categories->eof());
    EXPECT_TRUE(writer->addSequenz({nullptr}, true, QString()));
}
