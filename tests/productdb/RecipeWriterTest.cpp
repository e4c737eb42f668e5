#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"
#include "productdb/clsDB234.h"
#include "productdb/clsDB235.h"

#include <QDir>
#include <QFile>

namespace {

const QStringList kRecipeFields = {"RezNr",
                                   "Bezeichnung",
                                   "Typ",
                                   "Druckbezeichnung",
                                   "Therapiebezeichnung",
                                   "Art",
                                   "DruckrezeptID",
                                   "Hinweise",
                                   "Nr_A",
                                   "Nr_P",
                                   "Druck_Ignorieren",
                                   "Flags",
                                   "RezFile"};
const QStringList kEntryFields = {"RezNr",     "SubNr",           "Gewicht",    "Potenz",      "Potenzakkord",
                                  "Nosode",    "Inversion",       "Rezepttyp",  "Reihenfolge", "Eintrag",
                                  "Priorität", "ProvDeaktiviert", "Farbkennung"};
const QStringList kAssignmentFields = {"RezNr", "katnr", "Reihenfolge", "Priorität"};
const QStringList kPairFields = {"VersOld", "VersNew"};
const QStringList kSchemaFields = {"SchemaID", "Beschreibungstext"};
const QStringList kSequenceFields = {"SqzNr", "Bezeichnung", "Typ"};
const QStringList kStepFields = {"SqzNr", "Rez#", "Position", "Status", "Dauer", "Parameter"};

QList<Value> recipe(qint32 nr, const char* hinweise = "neu", const QByteArray& file = "datei") {
    return {nr,
            QStringLiteral("Rezept"),
            qint32(1),
            QString(),
            QString("S1"),
            qint32(1),
            QString(),
            QString::fromUtf8(hinweise),
            qint32(0),
            qint32(0),
            false,
            qint32(0),
            modDBextractFiles::encode(file)};
}
QList<Value> entry(qint32 rez, qint32 sub, qint32 gewicht = 1) {
    return {rez,       sub,       gewicht,   qint32(30), qint32(0), qint32(0), qint32(0),
            qint32(1), qint32(1), qint32(0), false,      false,     qint32(0)};
}

// A product database of a schema with recipe 20 (entries 10 and 11, category 5, pair 15->20,
// applicator schema "s1", a file) and sequence 30 with steps running recipes 20, 21 and 22.
class RecipeFixture : public ProductDbFixture {
public:
    explicit RecipeFixture(int schema) {
        buildProduct(schema);
        root.makeDir(rezPath);
        EXPECT_TRUE(open(facade));
        if (schema == 235)
            writer = std::make_unique<clsDB235>();
        else
            writer = std::make_unique<clsDB234>();
        writer->setDb(facade.db());
        writer->setRezPfad(rezPath);
        query("INSERT INTO Rezept (Nr, Bezeichnung, Typ, Therapiebezeichnung, Art, Hinweise, Nr_A, Nr_P, "
              "Druck_Ignorieren, Flags, Druckbezeichnung, DruckrezeptID) "
              "VALUES (20, 'Rezept', 1, 'S1', 1, 'alt', 0, 0, 0, 0, '', '')");
        query("INSERT INTO Rezeptdetails VALUES (20, 10, 1, 30, 0, 0, 0, 1, 1, 0, 0, 0, 0), "
              "(20, 11, 1, 30, 0, 0, 0, 1, 1, 0, 0, 0, 0)");
        query("INSERT INTO RezeptKategorieDetails VALUES (20, 5, 1, 0)");
        query("INSERT INTO RezeptVersionUpdate VALUES (15, 20)");
        if (schema == 235)
            query("INSERT INTO RezeptApplikatorSchema VALUES ('s1', 'alt')");
        query("INSERT INTO TherapieSequenzen VALUES (30, 'Morgens', 1)");
        query("INSERT INTO TherapieSequenzDetails (SqzNr, [Rez#], Position) VALUES (30, 20, 1), (30, 21, 2), "
              "(30, 22, 3)");
        root.writeFile(rezPath + "E20.k7r", "alt");
    }
    RowSetList recipes(const QList<QList<Value>>& recipeRows, const QList<QList<Value>>& entries) const {
        return {incoming(kRecipeFields, recipeRows), incoming(kEntryFields, entries),
                incoming(kPairFields, {{qint32(15), qint32(21)}}),
                incoming(kSchemaFields, {{QString("S1"), QString("neu")}, {QString("A\"B"), QString("q")}})};
    }
    RowSetPtr assignments() const {
        return incoming(kAssignmentFields, {{qint32(20), qint32(5), qint32(2), true}});
    }
    QString entries() const { return column("SELECT [Sub#] FROM Rezeptdetails WHERE [Rez#]=20 ORDER BY 1"); }
    QString file(const QString& name) const {
        QFile f(root.native(rezPath + name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
    }

    clsDBgeneric facade;
    std::unique_ptr<ProductDBWriter> writer;
};

} // namespace

TEST(RecipeWriter, EntriesReplacedOrMerged) {
    struct Case {
        int schema;
        bool overwritedb;
        const char* entries;
        const char* hinweise;
        const char* versNew;
    };
    const Case cases[] = {
        {235, true, "11,12", "neu", "21"},    // replaced as a whole
        {235, false, "10,11", "alt", "20"},   // stored entries untouched
        {234, true, "10,11,12", "neu", "21"}, // merged: stored ones stay
        {234, false, "10,11,12", "alt", "20"},
    };
    for (const Case& c : cases) {
        RecipeFixture f(c.schema);
        EXPECT_TRUE(f.writer->addRezept(f.recipes({recipe(20)}, {entry(20, 11, 9), entry(20, 12)}),
                                        f.assignments(), c.overwritedb, true, QString()));
        EXPECT_EQ(f.entries(), c.entries) << c.schema << c.overwritedb;
        EXPECT_EQ(f.column("SELECT Hinweise FROM Rezept"), c.hinweise);
        EXPECT_EQ(f.column("SELECT Gewicht FROM Rezeptdetails WHERE [Sub#]=11"), c.overwritedb ? "9" : "1");
        EXPECT_EQ(f.column("SELECT VersNew FROM RezeptVersionUpdate"), c.versNew);
        EXPECT_EQ(f.column("SELECT Reihenfolge FROM RezeptKategorieDetails"), c.overwritedb ? "2" : "1");
        EXPECT_EQ(f.file("E20.k7r"), "datei");
    }
}

TEST(RecipeWriter, ApplicatorSchemasAreBoundAndComparedWithoutCase) {
    RecipeFixture f(235);
    EXPECT_TRUE(f.writer->addRezept(f.recipes({recipe(20)}, {}), f.assignments(), true, true, QString()));
    EXPECT_EQ(f.column("SELECT SchemaID || '=' || Beschreibungstext FROM RezeptApplikatorSchema ORDER BY 1"),
              "A\"B=q,S1=neu");
    // With no entries in the update, a replaced recipe has none left.
    EXPECT_EQ(f.entries(), "");
}

TEST(RecipeWriter, FilesAndFaults) {
    {
        // Present file and overwritefile false: untouched.
        RecipeFixture f(235);
        EXPECT_TRUE(
            f.writer->addRezept(f.recipes({recipe(20)}, {}), f.assignments(), true, false, QString()));
        EXPECT_EQ(f.file("E20.k7r"), "alt");
    }
    {
        // A file not written completely fails the step.
        RecipeFixture f(235);
        QList<Value> row = recipe(21);
        QByteArray odd = modDBextractFiles::encode("abc");
        odd.append('\x01');
        row[12] = odd;
        EXPECT_FALSE(f.writer->addRezept(f.recipes({row}, {}), f.assignments(), true, true, QString()));
    }
    {
        // Without recipes nothing is read; without assignments the step faults.
        RecipeFixture f(235);
        EXPECT_TRUE(f.writer->addRezept({nullptr}, nullptr, true, true, QString()));
        EXPECT_NE(ProductDbFixture::faultOf([&] {
                      f.writer->addRezept(f.recipes({recipe(21)}, {}), nullptr, true, true, QString());
                  }),
                  0);
    }
}

TEST(SequenceWriter, StepsReplacedOrMerged) {
    struct Case {
        int schema;
        bool overwritedb;
        const char* steps;
    };
    const Case cases[] = {{235, true, "21,23"}, {235, false, "20,21,22"}, {234, true, "20,21,22,23"}};
    for (const Case& c : cases) {
        RecipeFixture f(c.schema);
        const RowSetList sequences = {
            incoming(kSequenceFields, {{qint32(30), QString("Neu"), qint32(2)}}),
            incoming(kStepFields, {{qint32(30), qint32(21), qint32(1), false, qint32(5), QString("p")},
                                   {qint32(30), qint32(23), qint32(2), false, qint32(5), QString("q")}})};
        EXPECT_TRUE(f.writer->addSequenz(sequences, c.overwritedb, QString()));
        EXPECT_EQ(f.column("SELECT [Rez#] FROM TherapieSequenzDetails ORDER BY 1"), c.steps) << c.schema;
        EXPECT_EQ(f.column("SELECT Bezeichnung FROM TherapieSequenzen"), c.overwritedb ? "Neu" : "Morgens");
    }
    // No sequence table: nothing to write, the step passes.
    RecipeFixture f(235);
    f.query("DROP TABLE TherapieSequenzen");
    EXPECT_TRUE(
        f.writer->addSequenz({incoming(kSequenceFields, {}), incoming(kStepFields, {})}, true, QString()));
    EXPECT_FALSE(f.writer->addSequenz({incoming(kSequenceFields, {})}, true, QString()));
}

TEST(RecipeDeletion, StrictAndFiles) {
    struct Case {
        int schema;
        bool strict;
        const char* hinweise; // of the incoming recipe
        const char* recipes;  // left
        const char* file;
    };
    const Case cases[] = {
        {235, false, "anders", "", "<missing>"},
        {235, true, "anders", "20", "<missing>"}, // strict keeps the recipe, not its file
        {235, true, "alt", "", "<missing>"},
        {234, false, "anders", "", "alt"},
    };
    for (const Case& c : cases) {
        RecipeFixture f(c.schema);
        f.query("INSERT INTO Rezeptdetails VALUES (20, 10, 1, 30, 0, 0, 0, 1, 1, 0, 0, 0, 0)");
        QList<Value> row = recipe(20, c.hinweise);
        row[4] = QString("S1");
        row[3] = QString();
        row[6] = QString();
        const RowSetList list = {incoming(kRecipeFields, {row}), incoming(kEntryFields, {entry(20, 10)}),
                                 incoming(kPairFields, {{qint32(15), qint32(20)}})};
        EXPECT_TRUE(f.writer->delRezept(list, f.assignments(), c.strict, QString()));
        EXPECT_EQ(f.column("SELECT Nr FROM Rezept"), c.recipes) << c.schema << c.strict << c.hinweise;
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0");
        EXPECT_EQ(f.entries(), "11") << "both stored entries of the pair go";
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptVersionUpdate"), "0");
        EXPECT_EQ(f.file("E20.k7r"), c.file);
        EXPECT_EQ(f.column("SELECT count(*) FROM TherapieSequenzDetails"), "3");
    }
    // Fewer than three recipe elements: the assignments go, then the deletion stops.
    RecipeFixture f(235);
    EXPECT_FALSE(f.writer->delRezept({nullptr, nullptr}, f.assignments(), false, QString()));
    EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0");
}

TEST(RecipeWriter, BatchCommitCountsRecipesAndAssignments) {
    // 1500 recipes and 600 assignments: one commit, right after the 500th assignment. Schema 234
    // counts the entries too, so its commit falls earlier, after the 500th entry.
    struct Case {
        int schema;
        const char* recipes;
        const char* assignments;
        const char* entries;
    };
    const Case cases[] = {{235, "1500", "500", "1500"}, {234, "1500", "0", "500"}};
    for (const Case& c : cases) {
        RecipeFixture f(c.schema);
        f.query("DELETE FROM Rezept");
        f.query("DELETE FROM Rezeptdetails");
        f.query("DELETE FROM RezeptKategorieDetails");
        QList<QList<Value>> recipes, entries, assignments;
        for (int i = 1; i <= 1500; ++i) {
            recipes << recipe(1000 + i, "x", QByteArray());
            entries << entry(1000 + i, 10);
        }
        for (int i = 1; i <= 600; ++i)
            assignments << QList<Value>{qint32(1000 + i), qint32(5), qint32(1), false};
        const RowSetList list = {incoming(kRecipeFields, recipes), incoming(kEntryFields, entries)};
        f.facade.db()->begintrans();
        EXPECT_TRUE(
            f.writer->addRezept(list, incoming(kAssignmentFields, assignments), true, true, QString()));
        f.facade.db()->rollbacktrans();
        EXPECT_EQ(f.column("SELECT count(*) FROM Rezept"), c.recipes) << c.schema;
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), c.assignments) << c.schema;
        EXPECT_EQ(f.column("SELECT count(*) FROM Rezeptdetails"), c.entries) << c.schema;
    }
}
