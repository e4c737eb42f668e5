// The shapes of the export row sets that an import takes by position and field name, per schema:
// list lengths, and for every element its row count and fields (in-memory sets with their defined
// size and attributes, database row sets with the types the update database gives them).
#include "UpdDbFixture.h"

namespace {

// "rows|Name:type/size/attributes ..." for an in-memory set, "rows|Name:type ..." for a database
// row set, "-" for an absent element.
QString shape(const RowSetPtr& rs) {
    // An absent element prints as "-", which the case tables use where a schema gives nothing,
    // such as both sequence elements of schemas 227 and 228.
    if (!rs)
        return QStringLiteral("-");
    QStringList fields;
    // Fields are listed in the row set's own order, so a column moved or renamed changes the
    // string even when the same names are present.
    for (int i = 0; i < rs->fieldCount(); ++i) {
        const Column& c = rs->column(i);
        QString text = QStringLiteral("%1:%2").arg(c.name).arg(c.type);
        // Only in-memory sets carry a defined size and attributes. A database row set shows just
        // "Name:type", which is why expectations such as kLog have no slashes.
        if (rs->kind() == RowSet::Kind::Memory)
            text += QStringLiteral("/%1/%2").arg(c.definedSize).arg(c.attributes);
        fields << text;
    }
    // The row count goes before the bar. A set with no fields still yields "count|" with nothing
    // after it.
    return QStringLiteral("%1|%2").arg(rs->recordCount()).arg(fields.join(u' '));
}

// Every element is kept in place, absent ones as "-", so one comparison checks the list length,
// the order and each element.
QStringList shapes(const RowSetList& list) {
    QStringList out;
    for (const RowSetPtr& rs : list)
        out << shape(rs);
    return out;
}

// Without a row count; withRows puts the count in front, giving for example "4|SubNr:20/0/32768
// ...".
const QString kSubstances = QStringLiteral(
    "SubNr:20/0/32768 SubID:200/8/-1 SubFile:205/8/192 SubBezeichnung:200/50/64 Intern:200/255/64 "
    "SubTyp:16/0/64 HinwBezeichnung:200/40/64 Flags:20/0/64");
// Schemas 227 and 228: shorter substance names.
const QString kSubstances228 =
    QString(kSubstances)
        .replace(QStringLiteral("SubBezeichnung:200/50"), QStringLiteral("SubBezeichnung:200/40"));
const QString kLog =
    QStringLiteral("2|SubNr:3 Datum:7 Bearbeiter:202 Quelle:202 Beschreibung:203 Rescan:11 PassiveAmp:11");
// These are database row sets in the order ATK records, ingredients, details, groups, remarks,
// sources of supply. Schemas 234 and 235 append them after the substances and the change log.
const QStringList kAtkDatabase = {
    QStringLiteral(
        "2|ATKNr:3 Bezeichnung:202 Beschreibung:203 Dosierung:202 Verpackungseinheit:202 "
        "Apothekenhinweis:202 Bezugsquelle:3 Gruppen_ATK:11 ATK_Typ:3 Abkuerzung:202 Inhalt:202 Preis:4"),
    QStringLiteral("2|InhaltNr:3 Bezeichnung:202 Typ:202 Giftig:11"),
    QStringLiteral("3|ATKNr:3 InhaltNr:3 Potenz:202 Menge:4 Einheit:202 Typ:202"),
    QStringLiteral("1|ATKGrpNr:3 ATKNr:3 Hinweis:202 ID:3 Dosierung_speziell:202"),
    QStringLiteral("1|ATKNr:3 RezNr:3 Bemerkung:202"),
    QStringLiteral("2|BQID:3 Bezugsquelle:203"),
};
// The ATK copy of schema 229. Schemas 231 to 233 append Inhalt and Preis to it.
const QString kAtkCopy = QStringLiteral(
    "2|ATKNr:20/0/32768 Bezeichnung:200/100/-1 Beschreibung:200/65535/64 Dosierung:200/255/64 "
    "Verpackungseinheit:200/255/64 Apothekenhinweis:200/255/64 Bezugsquelle:20/0/64 Gruppen_ATK:11/0/64 "
    "ATK_Typ:20/0/64 Abkuerzung:200/10/64");
const QString kIngredientsCopy =
    QStringLiteral("2|InhaltNr:20/0/32768 Bezeichnung:200/100/64 Typ:200/10/64 Giftig:11/0/64");
const QString kDetailsCopy = QStringLiteral(
    "3|ATKNr:20/0/32768 InhaltNr:20/0/32768 Potenz:200/10/64 Menge:4/0/64 Einheit:200/10/64 Typ:200/10/64");
const QString kGroupsCopy = QStringLiteral("1|ATKGrpNr:20/0/32768 ATKNr:20/0/32768 Hinweis:200/250/64");
const QString kRemarksCopy = QStringLiteral("1|ATKNr:20/0/32768 RezNr:20/0/32768 Bemerkung:200/255/64");
// Schemas 231 and 232: ATK records with content and price, groups with their number.
const QStringList kAtkCopies232 = {
    kAtkCopy + QStringLiteral(" Inhalt:200/50/64 Preis:4/0/64"),
    kIngredientsCopy,
    kDetailsCopy,
    kGroupsCopy + QStringLiteral(" ID:20/0/64"),
    kRemarksCopy,
};
// Schema 233 adds the special dosage of the groups and the sources of supply.
const QStringList kAtkCopies = [] {
    // Starts from the schema 232 list. Index 3 is the groups copy, the only element that gains a
    // field.
    QStringList copies = kAtkCopies232;
    copies[3] += QStringLiteral(" Dosierung_speziell:200/250/64");
    // The sources of supply become a sixth element, so schema 233 has six ATK elements where 232
    // has five.
    return copies + QStringList{QStringLiteral("2|BQID:20/0/32768 Bezugsquelle:203/1500/64")};
}();
// Schema 229 has the five copies without Inhalt, Preis or the group number.
const QStringList kAtkCopies229 = {kAtkCopy, kIngredientsCopy, kDetailsCopy, kGroupsCopy, kRemarksCopy};
// Carries the row count 4 and the fields shared by both category trees. Each case appends its
// schema's trailing fields.
const QString kCategoryHead =
    QStringLiteral("4|KatNr:3 KatBezeichnung:202 L:2 Typ:2 C:2 KatNr_Parent:3 KatNr_Previous:3 EndKnoten:11");
// Compared as-is for every schema, so it lives outside ShapeCase.
const QString kSubstanceAssignments = QStringLiteral("4|SubNr:3 KatNr:3 Reihenfolge:3");
const QString kRecipeAssignments = QStringLiteral("3|RezNr:3 KatNr:3 Reihenfolge:3 Priorität:11");
// Already counted: the database set of all four sample recipes.
const QString kRecipesDatabase = QStringLiteral(
    "4|RezNr:3 Nr:3 Bezeichnung:202 Typ:17 Druckbezeichnung:202 Therapiebezeichnung:202 Art:17 "
    "DruckrezeptID:202 Hinweise:203 Nr_A:3 Nr_P:3 Druck_Ignorieren:11 Translate:11 Flags:17 "
    "RezFile:205");
// Uncounted, because it serves both the all-recipes copy and the three-row set of recipe 21 with
// its parts.
const QString kRecipeFields = QStringLiteral(
    "RezNr:20/0/32768 Bezeichnung:200/50/64 Typ:16/0/64 Druckbezeichnung:200/100/64 MK_Schema_ID:200/100/64 "
    "Therapiebezeichnung:200/100/64 Art:16/0/64 DruckrezeptID:200/255/64 Hinweise:200/65535/64 Nr_A:20/0/64 "
    "Nr_P:20/0/64 Druck_Ignorieren:11/0/64 Translate:11/0/64 PatInfo:200/65535/64 MedInfo:200/65535/64 "
    "Flags:16/0/64 RezFile:205/8/192");
const QString kEntryFields = QStringLiteral(
    "RezNr:20/0/32768 SubNr:20/0/32768 Gewicht:16/0/64 Potenz:3/0/64 Potenzakkord:16/0/64 Nosode:3/0/64 "
    "Inversion:16/0/64 Rezepttyp:3/0/64 Reihenfolge:20/0/64 Eintrag:3/0/64 Priorität:11/0/64 "
    "ProvDeaktiviert:11/0/64 Farbkennung:20/0/64");
// Schemas 227 to 231: no colour mark.
const QString kEntryFields12 = QString(kEntryFields).remove(QStringLiteral(" Farbkennung:20/0/64"));
// Schemas 227 and 228: the recipes of the update, also all of them, are a copy without the fields
// of later schemas.
const QString kRecipeFields13 = QString(kRecipeFields)
                                    .remove(QStringLiteral(" MK_Schema_ID:200/100/64"))
                                    .remove(QStringLiteral(" PatInfo:200/65535/64 MedInfo:200/65535/64"))
                                    .remove(QStringLiteral(" RezFile:205/8/192"));
// The version pairs; schemas 231 and later append two rows of them to the recipe export.
const QString kPairFields = QStringLiteral("VersOld:20/0/32768 VersNew:20/0/32768");
// Sequences with Typ, used from schema 233 on. kSequences232 below is the same set without it.
const QString kSequences = QStringLiteral("2|SqzNr:20/0/32768 Bezeichnung:200/100/64 Typ:20/0/64");
const QString kSequences232 = QStringLiteral("2|SqzNr:20/0/32768 Bezeichnung:200/100/64");
// Step fields. Schema 235 adds Parameter to these.
const QString kStepFields =
    QStringLiteral("SqzNr:20/0/32768 Rez#:20/0/32768 Position:20/0/64 Status:11/0/64 Dauer:20/0/64");

// Each member is the expected result of one export call in the first test, written in the notation
// of shape(). A single string stands for one row set, a list for an export that returns several.
struct ShapeCase {
    int schema;
    QStringList substancesWithAtk;
    QStringList substances;
    QString substanceCategories;
    QString recipeCategories;
    QStringList recipes;  // all recipes
    QStringList recipe21; // recipe 21 with its two parts
    // Two elements: the sequences, then their steps.
    QStringList sequences;
};

// Lets a failing case print as its schema number rather than as raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << "schema " << c.schema;
}

// The shape with another row count.
QString withCount(const QString& shape, int rows) {
    // Keeps everything from the bar on and replaces the count, e.g. withCount("4|KatNr:3", 0)
    // gives "0|KatNr:3".
    return QString::number(rows) + shape.mid(shape.indexOf(u'|'));
}

// Wrapped in a one-element list so it can be joined to other expectations with +.
QStringList withRows(int rows, const QString& fields) {
    return {QStringLiteral("%1|%2").arg(rows).arg(fields)};
}

const ShapeCase kCases[] = {
    {235, withRows(4, kSubstances) + QStringList{kLog} + kAtkDatabase,
     withRows(4, kSubstances) + QStringList{kLog},
     kCategoryHead + QStringLiteral(" Hinweise:203 Translate:11 AutoSortieren:11"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203 AutoSortieren:11"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields) + withRows(2, kPairFields) +
         QStringList{QStringLiteral("2|SchemaID:202 Beschreibungstext:203")},
     withRows(3, kRecipeFields) + withRows(5, kEntryFields) + withRows(2, kPairFields) +
         QStringList{QStringLiteral("0|SchemaID:202 Beschreibungstext:203")},
     QStringList{kSequences} + withRows(2, kStepFields + QStringLiteral(" Parameter:200/50/64"))},
    {234, withRows(4, kSubstances) + QStringList{kLog} + kAtkDatabase,
     withRows(4, kSubstances) + QStringList{kLog},
     kCategoryHead + QStringLiteral(" Hinweise:203 Translate:11 AutoSortieren:11"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203 AutoSortieren:11"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields) + withRows(2, kPairFields),
     withRows(3, kRecipeFields) + withRows(5, kEntryFields) + withRows(2, kPairFields),
     QStringList{kSequences} + withRows(2, kStepFields)},
    {233, withRows(4, kSubstances) + kAtkCopies, withRows(4, kSubstances),
     kCategoryHead + QStringLiteral(" Hinweise:203"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields) + withRows(2, kPairFields),
     withRows(3, kRecipeFields) + withRows(5, kEntryFields) + withRows(2, kPairFields),
     QStringList{kSequences} + withRows(2, kStepFields)},
    {232, withRows(4, kSubstances) + kAtkCopies232, withRows(4, kSubstances),
     kCategoryHead + QStringLiteral(" Hinweise:203"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields) + withRows(2, kPairFields),
     withRows(3, kRecipeFields) + withRows(5, kEntryFields) + withRows(2, kPairFields),
     QStringList{kSequences232} + withRows(2, kStepFields)},
    // The position of both category trees as Index.
    {231, withRows(4, kSubstances) + kAtkCopies232, withRows(4, kSubstances),
     QString(kCategoryHead).replace(QStringLiteral("KatNr_Previous"), QStringLiteral("Index")) +
         QStringLiteral(" Hinweise:203"),
     QString(kCategoryHead).replace(QStringLiteral("KatNr_Previous"), QStringLiteral("Index")) +
         QStringLiteral(" Installiert:11 Hinweise:203"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields12) + withRows(2, kPairFields),
     withRows(3, kRecipeFields) + withRows(5, kEntryFields12) + withRows(2, kPairFields),
     QStringList{kSequences232} + withRows(2, kStepFields)},
    // Recipe categories with every column of their table, which are those of the later schemas.
    {229, withRows(4, kSubstances) + kAtkCopies229, withRows(4, kSubstances),
     kCategoryHead + QStringLiteral(" Hinweise:203"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203"),
     QStringList{kRecipesDatabase} + withRows(5, kEntryFields12),
     withRows(3, kRecipeFields) + withRows(5, kEntryFields12),
     QStringList{kSequences232} + withRows(2, kStepFields)},
    // The substances alone, with or without the ATK part; no sequences.
    {228, withRows(4, kSubstances228), withRows(4, kSubstances228),
     kCategoryHead + QStringLiteral(" Hinweise:203"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203"),
     withRows(4, kRecipeFields13) + withRows(5, kEntryFields12),
     withRows(3, kRecipeFields13) + withRows(5, kEntryFields12), QStringList{"-", "-"}},
    {227, withRows(4, kSubstances228), withRows(4, kSubstances228),
     kCategoryHead + QStringLiteral(" Hinweise:203"),
     kCategoryHead + QStringLiteral(" Installiert:11 Hinweise:203"),
     withRows(4, kRecipeFields13) + withRows(5, kEntryFields12),
     withRows(3, kRecipeFields13) + withRows(5, kEntryFields12), QStringList{"-", "-"}},
};

// The fixture supplies dbPath and open(); the parameter supplies the case.
class ExportShapeTest : public ::testing::TestWithParam<ShapeCase>, public UpdDbFixture {};

TEST_P(ExportShapeTest, EveryExportHasTheShapeOfItsSchema) {
    const ShapeCase& c = GetParam();
    // Writes the sample update with this schema's layout at dbPath before the reader opens it.
    UpdDbBuilder(dbPath, c.schema).sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    // The reader reports the schema negated, the same value the last test writes into
    // Ordinationsdaten.DB to mark a database.
    EXPECT_EQ(upd.version(), -c.schema);
    EXPECT_EQ(upd.name(), QStringLiteral("Herbst-Update"));

    // With true the ATK part is appended. The change log of schemas 234 and 235 comes either way,
    // as the next line's expectation shows.
    EXPECT_EQ(shapes(upd.exportSubstanz(-1, true)), c.substancesWithAtk);
    EXPECT_EQ(shapes(upd.exportSubstanz(-1, false)), c.substances);
    // -1 for both arguments means neither is given, so every row comes back.
    EXPECT_EQ(shape(upd.exportSubstanzKategorie(-1, -1)), c.substanceCategories);
    EXPECT_EQ(shape(upd.exportRezeptKategorie(-1, -1)), c.recipeCategories);
    EXPECT_EQ(shape(upd.exportSubstanzKategorieZuordnung(-1, -1)), kSubstanceAssignments);
    EXPECT_EQ(shape(upd.exportRezeptKategorieZuordnung(-1, -1)), kRecipeAssignments);
    EXPECT_EQ(shapes(upd.exportRezept(-1)), c.recipes);
    // One recipe: the row sets hold recipe 21 together with its parts, hence the counts 3 and 5.
    EXPECT_EQ(shapes(upd.exportRezept(21)), c.recipe21);
    EXPECT_EQ(shapes(upd.exportSequenz(-1)), c.sequences);
}

// Without recipes every element of the recipe export is absent; without sequences the sequence
// set is empty and the steps are absent. Recipes without entries and sequences without steps
// give empty sets.
TEST_P(ExportShapeTest, EmptyTablesGiveAbsentOrEmptyElements) {
    const ShapeCase& c = GetParam();
    // No sample() call, so the tables exist but hold no rows.
    UpdDbBuilder(dbPath, c.schema);
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    const RowSetList recipes = upd.exportRezept(-1);
    // The recipe export keeps its schema's length even when every element is absent.
    EXPECT_EQ(recipes.size(), c.recipes.size());
    for (const RowSetPtr& rs : recipes)
        EXPECT_EQ(rs, nullptr);
    const RowSetList sequences = upd.exportSequenz(-1);
    ASSERT_EQ(sequences.size(), 2);
    // The sequence set is present but empty, except in schemas without sequences, where it is
    // absent and prints as "-".
    EXPECT_EQ(shape(sequences[0]),
              c.sequences[0] == QStringLiteral("-") ? c.sequences[0] : withCount(c.sequences[0], 0));
    EXPECT_EQ(sequences[1], nullptr);

    // The builder rewrites the file: one recipe with no entries and one sequence with no steps.
    UpdDbBuilder(dbPath, c.schema)
        .recipe(20, QStringLiteral("Basis"))
        .sequence(30, QStringLiteral("Morgens"));
    // Reopens the same reader object on the rebuilt file.
    ASSERT_TRUE(open(upd));
    QStringList expected;
    for (const QString& element : c.recipes)
        expected << withCount(element, expected.isEmpty() ? 1 : 0);
    EXPECT_EQ(shapes(upd.exportRezept(-1)), expected);
    // With a sequence present, its steps become an empty set instead of an absent element.
    EXPECT_EQ(shape(upd.exportSequenz(-1)[1]),
              c.sequences[1] == QStringLiteral("-") ? c.sequences[1] : withCount(c.sequences[1], 0));
}

// Columns that a schema does not read change nothing: a database laid out as schema 235, but
// marked with this schema's number, gives this schema's shapes.
TEST_P(ExportShapeTest, ColumnsOfNewerSchemasAreIgnored) {
    const ShapeCase& c = GetParam();
    // Schemas 227 and 228 name their columns differently from 235, so relabelling a 235 layout
    // cannot stand in for them.
    if (c.schema <= 228)
        GTEST_SKIP() << "schemas 227 and 228 name their meta data and entry columns otherwise";
    // Builds the newest layout, then overwrites the DB marker so the reader treats the file as
    // this case's schema.
    UpdDbBuilder(dbPath, 235).sample().run(QStringLiteral("UPDATE Ordinationsdaten SET DB=?"), {-c.schema});
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    // Only these three exports are checked here; the extra columns of schema 235 must leave their
    // shapes unchanged.
    EXPECT_EQ(shapes(upd.exportSequenz(-1)), c.sequences);
    EXPECT_EQ(shape(upd.exportSubstanzKategorie(-1, -1)), c.substanceCategories);
    EXPECT_EQ(shapes(upd.exportRezept(21)), c.recipe21);
}

// Each kCases entry instantiates all three tests above.
INSTANTIATE_TEST_SUITE_P(Schemas, ExportShapeTest, ::testing::ValuesIn(kCases));

} // namespace
