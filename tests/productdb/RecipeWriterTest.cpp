#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"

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
        writer = writerOf(schema);
        writer->setDb(facade.db());
        writer->setRezPfad(rezPath);
        query("INSERT INTO Rezept (Nr, Bezeichnung, Typ, Therapiebezeichnung, Art, Hinweise, Nr_A, Nr_P, "
              "Druck_Ignorieren, Flags, Druckbezeichnung, DruckrezeptID) "
              "VALUES (20, 'Rezept', 1, 'S1', 1, 'alt', 0, 0, 0, 0, '', '')");
        addEntry(10);
        addEntry(11);
        query("INSERT INTO RezeptKategorieDetails VALUES (20, 5, 1, 0)");
        query("INSERT INTO RezeptVersionUpdate VALUES (15, 20)");
        if (schema == 235)
            query("INSERT INTO RezeptApplikatorSchema VALUES ('s1', 'alt')");
        query("INSERT INTO TherapieSequenzen (SqzNr, Bezeichnung) VALUES (30, 'Morgens')");
        query("INSERT INTO TherapieSequenzDetails (SqzNr, [Rez#], Position) VALUES (30, 20, 1), (30, 21, 2), "
              "(30, 22, 3)");
        root.writeFile(rezPath + "E20.k7r", "alt");
    }
    // A stored entry of recipe 20, with the values of `entry`.
    void addEntry(qint32 sub, const char* potenzakkord = "0") const {
        query(QStringLiteral(
                  "INSERT INTO Rezeptdetails ([Rez#], [Sub#], Gewicht, Potenz, Potenzakkord, Nosode, "
                  "Inversion, Rezepttyp, Reihenfolge, Eintrag, Priorität, ProvDeaktiviert) "
                  "VALUES (20, %1, 1, 30, %2, 0, 0, 1, 1, 0, 0, 0)")
                  .arg(sub)
                  .arg(QLatin1String(potenzakkord)));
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
        {234, false, "10,11,12", "alt", "20"}, {233, true, "10,11,12", "neu", "21"},
        {233, false, "10,11,12", "alt", "20"}, {232, true, "10,11,12", "neu", "21"},
        {231, true, "10,11,12", "neu", "21"},  {231, false, "10,11,12", "alt", "20"},
        {229, true, "10,11,12", "neu", "20"}, // schema 229 writes no version pairs
        {230, true, "10,11,12", "neu", "21"},  {230, false, "10,11,12", "alt", "20"},
        {228, true, "10,11,12", "neu", "20"}, // nor does 228, and it names the file "20.k7r"
        {228, false, "10,11,12", "alt", "20"},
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
        EXPECT_EQ(f.file(c.schema == 228 ? "20.k7r" : "E20.k7r"), "datei") << c.schema;
        EXPECT_EQ(f.file("E20.k7r"), c.schema == 228 ? "alt" : "datei") << c.schema;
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
    for (int schema : kWriterSchemas + QList<int>{228}) {
        {
            // Present file and overwritefile false: untouched (schema 228 names its file "20.k7r").
            RecipeFixture f(schema);
            if (schema == 228)
                f.root.writeFile(f.rezPath + "20.k7r", "alt");
            EXPECT_TRUE(
                f.writer->addRezept(f.recipes({recipe(20)}, {}), f.assignments(), true, false, QString()));
            EXPECT_EQ(f.file(schema == 228 ? "20.k7r" : "E20.k7r"), "alt") << schema;
        }
        {
            // A file not written completely fails the step.
            RecipeFixture f(schema);
            QList<Value> row = recipe(21);
            QByteArray odd = modDBextractFiles::encode("abc");
            odd.append('\x01');
            row[12] = odd;
            EXPECT_FALSE(f.writer->addRezept(f.recipes({row}, {}), f.assignments(), true, true, QString()))
                << schema;
        }
        {
            // Without recipes nothing is read; without assignments the step faults.
            RecipeFixture f(schema);
            EXPECT_TRUE(f.writer->addRezept({nullptr}, nullptr, true, true, QString()));
            EXPECT_NE(ProductDbFixture::faultOf([&] {
                          f.writer->addRezept(f.recipes({recipe(21)}, {}), nullptr, true, true, QString());
                      }),
                      0)
                << schema;
        }
    }
}

// Entries from an update before schema 232 have no colour mark: the writers that write it fault at
// the first entry written, leaving the transaction to their caller; schemas 231 and 229 write them.
TEST(RecipeWriter, EntriesWithoutColourMark) {
    QStringList fields = kEntryFields;
    fields.removeLast();
    QList<Value> row = entry(20, 12);
    row.removeLast();
    for (int schema : {233, 232, 231, 230, 229, 228}) {
        RecipeFixture f(schema);
        RowSetList list = f.recipes({recipe(20)}, {});
        list[1] = incoming(fields, {row});
        const int fault = ProductDbFixture::faultOf(
            [&] { EXPECT_TRUE(f.writer->addRezept(list, f.assignments(), true, true, QString())); });
        EXPECT_EQ(fault != 0, schema > 231) << schema;
        EXPECT_EQ(f.entries(), schema <= 231 ? "10,11,12" : "10,11") << schema;
    }
}

TEST(SequenceWriter, StepsReplacedOrMerged) {
    struct Case {
        int schema;
        bool overwritedb;
        const char* steps;
    };
    const Case cases[] = {{235, true, "21,23"},       {235, false, "20,21,22"},   {234, true, "20,21,22,23"},
                          {233, true, "20,21,22,23"}, {232, true, "20,21,22,23"}, {231, false, "20,21,22,23"},
                          {229, true, "20,21,22,23"}, {230, true, "20,21,22,23"}, {228, true, "20,21,22,23"},
                          {228, false, "20,21,22,23"}};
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
    for (int schema : kWriterSchemas) {
        RecipeFixture f(schema);
        f.query("DROP TABLE TherapieSequenzen");
        EXPECT_TRUE(f.writer->addSequenz({incoming(kSequenceFields, {}), incoming(kStepFields, {})}, true,
                                         QString()));
        EXPECT_FALSE(f.writer->addSequenz({incoming(kSequenceFields, {})}, true, QString()));
    }
    // Schema 228's sequence step traps nothing: a list of one is a fault that passes on.
    RecipeFixture f(228);
    EXPECT_EQ(ProductDbFixture::faultOf(
                  [&] { f.writer->addSequenz({incoming(kSequenceFields, {})}, true, QString()); }),
              RuntimeError::SubscriptOutOfRange);
    EXPECT_EQ(ProductDbFixture::faultOf([&] {
                  f.writer->addSequenz({incoming(kSequenceFields, {{qint32(31), QString("x"), qint32(0)}}),
                                        incoming(kStepFields, {{Value::null(), qint32(21), qint32(1), false,
                                                                qint32(5), QString()}})},
                                       true, QString());
              }),
              RuntimeError::InvalidUseOfNull);
}

// Sequences of an update before schema 233 have no kind: only schema 233 writes one, and fails as
// soon as such a sequence is written; a sequence it keeps is not read.
TEST(SequenceWriter, SequencesWithoutKind) {
    const QStringList fields = {"SqzNr", "Bezeichnung"};
    for (int schema : {233, 232, 231}) {
        for (bool overwritedb : {true, false}) {
            RecipeFixture f(schema);
            const RowSetList sequences = {incoming(fields, {{qint32(30), QString("Neu")}}),
                                          incoming(kStepFields, {})};
            EXPECT_EQ(f.writer->addSequenz(sequences, overwritedb, QString()), schema != 233 || !overwritedb)
                << schema << overwritedb;
            EXPECT_EQ(f.column("SELECT Bezeichnung FROM TherapieSequenzen"),
                      schema != 233 && overwritedb ? "Neu" : "Morgens");
        }
    }
    // Schema 233 writes the kind it is sent.
    RecipeFixture f(233);
    EXPECT_TRUE(f.writer->addSequenz(
        {incoming(kSequenceFields, {{qint32(31), QString("Abends"), qint32(2)}}), incoming(kStepFields, {})},
        true, QString()));
    EXPECT_EQ(f.column("SELECT Typ FROM TherapieSequenzen WHERE SqzNr=31"), "2");
}

TEST(RecipeDeletion, StrictAndFiles) {
    struct Case {
        bool strict;
        const char* hinweise; // of the incoming recipe
        const char* recipes;  // left
    };
    const Case cases[] = {
        {false, "anders", ""},
        {true, "anders", "20"}, // strict keeps the recipe, and with it its file
        {true, "alt", ""},
    };
    for (int schema : kWriterSchemas + QList<int>{228}) {
        for (const Case& c : cases) {
            RecipeFixture f(schema);
            f.addEntry(10);
            QList<Value> row = recipe(20, c.hinweise);
            row[4] = QString("S1");
            row[3] = QString();
            row[6] = QString();
            const RowSetList list = {incoming(kRecipeFields, {row}), incoming(kEntryFields, {entry(20, 10)}),
                                     incoming(kPairFields, {{qint32(15), qint32(20)}})};
            EXPECT_TRUE(f.writer->delRezept(list, f.assignments(), c.strict, QString()));
            EXPECT_EQ(f.column("SELECT Nr FROM Rezept"), c.recipes) << schema << c.strict << c.hinweise;
            EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0");
            // Both stored entries of the pair go; schemas 229 and 228 delete the first alone, and
            // leave the version pairs.
            const bool oneEach = schema == 229 || schema == 228;
            EXPECT_EQ(f.entries(), oneEach ? "10,11" : "11") << schema;
            EXPECT_EQ(f.column("SELECT count(*) FROM RezeptVersionUpdate"), oneEach ? "1" : "0");
            // Only schema 235 deletes the files, also of a recipe that stays.
            EXPECT_EQ(f.file("E20.k7r"), schema == 235 ? "<missing>" : "alt") << schema;
            EXPECT_EQ(f.column("SELECT count(*) FROM TherapieSequenzDetails"), "3");
        }
    }
}

// The updates before schema 230 send two elements, without version pairs: their entries and
// recipes go with their assignments all the same, in every schema.
TEST(RecipeDeletion, ListsOfTwoAndThreeElements) {
    for (int schema : kWriterSchemas + QList<int>{228}) {
        for (bool withPairs : {false, true}) {
            RecipeFixture f(schema);
            QList<Value> row = recipe(20, "alt");
            row[3] = QString();
            row[6] = QString();
            RowSetList list = {incoming(kRecipeFields, {row}), incoming(kEntryFields, {entry(20, 10)})};
            if (withPairs)
                list << incoming(kPairFields, {{qint32(15), qint32(20)}});
            EXPECT_TRUE(f.writer->delRezept(list, f.assignments(), true, QString())) << schema;
            EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0");
            EXPECT_EQ(f.entries(), "11") << schema;
            EXPECT_EQ(f.column("SELECT Nr FROM Rezept"), "") << schema;
            EXPECT_EQ(f.column("SELECT count(*) FROM RezeptVersionUpdate"),
                      withPairs && schema != 229 && schema != 228 ? "0" : "1")
                << schema;
        }
        // Nothing but assignments: those go.
        RecipeFixture f(schema);
        EXPECT_TRUE(f.writer->delRezept({nullptr, nullptr}, f.assignments(), false, QString()));
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0");
        EXPECT_EQ(f.column("SELECT count(*) FROM Rezept"), "1");
    }
}

// A Null in a compared field of a strict deletion: schemas 229 to 233 fault only while every field
// before it was equal, so after a difference the entry stays and the deletion goes on; 234 and
// 235 fault on every Null. What was deleted before the fault stays deleted.
TEST(RecipeDeletion, StrictNullAfterEqualOrDifferentFields) {
    struct Case {
        int schema;
        qint32 gewicht; // of the incoming entry; the stored one has 1
        bool answer;
        const char* entries; // left
    };
    const Case cases[] = {
        {233, 1, false, "10,11"}, {233, 2, true, "10"},     {232, 2, true, "10"},
        {231, 1, false, "10,11"}, {231, 2, true, "10"},     {234, 2, false, "10,11"},
        {235, 2, false, "10,11"}, {235, 1, false, "10,11"}, {229, 1, false, "10,11"},
        {229, 2, true, "10"},     {230, 1, false, "10,11"}, {230, 2, true, "10"},
        {228, 1, false, "10,11"}, {228, 2, true, "10"},
    };
    for (const Case& c : cases) {
        RecipeFixture f(c.schema);
        f.query("UPDATE Rezeptdetails SET Potenzakkord=NULL WHERE [Sub#]=10");
        QList<Value> incomingEntry = entry(20, 10, c.gewicht);
        incomingEntry[4] = Value::null();
        const RowSetList list = {nullptr, incoming(kEntryFields, {incomingEntry, entry(20, 11)}),
                                 incoming(kPairFields, {{qint32(15), qint32(20)}})};
        EXPECT_EQ(f.writer->delRezept(list, f.assignments(), true, QString()), c.answer)
            << c.schema << " gewicht " << c.gewicht;
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptKategorieDetails"), "0") << "deleted before";
        EXPECT_EQ(f.column("SELECT count(*) FROM RezeptVersionUpdate"), c.schema <= 229 ? "1" : "0")
            << "deleted before, where the schema deletes them";
        // After a kept entry the next one is compared and goes.
        EXPECT_EQ(f.entries(), c.entries) << c.schema << " gewicht " << c.gewicht;
    }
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
    const Case cases[] = {
        {235, "1500", "500", "1500"}, {234, "1500", "0", "500"},
        {233, "1500", "0", "500"},    {232, "1500", "0", "500"},
        {231, "1500", "0", "500"},    {230, "0", "0", "0"}, // one transaction, nothing committed
        {229, "0", "0", "0"},         {228, "0", "0", "0"}};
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

// Schemas 229 and 228 delete the first stored entry of a pair for each incoming one: with three
// stored entries of (20, 10), one incoming entry leaves the others, two leave the third; strict
// tests the first alone each time.
TEST(RecipeDeletion, OlderSchemasDeleteOneStoredEntryPerIncomingOne) {
    struct Case {
        int incoming;
        bool strict;
        qint32 gewicht; // of the incoming entries; the stored ones have 1
        const char* left;
    };
    const Case cases[] = {{1, false, 1, "10,10,11"},
                          {2, false, 1, "10,11"},
                          {1, true, 1, "10,10,11"},
                          {2, true, 1, "10,11"},
                          {2, true, 2, "10,10,10,11"}};
    for (int schema : {229, 228}) {
        for (const Case& c : cases) {
            RecipeFixture f(schema);
            f.addEntry(10);
            f.addEntry(10);
            QList<QList<Value>> entries;
            for (int i = 0; i < c.incoming; ++i)
                entries << entry(20, 10, c.gewicht);
            EXPECT_TRUE(f.writer->delRezept({nullptr, incoming(kEntryFields, entries)}, nullptr, c.strict,
                                            QString()));
            EXPECT_EQ(f.column("SELECT [Sub#] FROM Rezeptdetails WHERE [Rez#]=20 ORDER BY 1"), c.left)
                << schema << ": " << c.incoming << " incoming, strict " << c.strict << ", gewicht "
                << c.gewicht;
        }
    }
}

// Where entries are merged, a recipe without stored entries gets each (recipe, substance) pair
// once: a later incoming entry of the same pair, also after entries of other recipes, is found
// and written over, or kept.
TEST(RecipeWriter, MergedEntriesOfANewRecipeFindEachOther) {
    for (const int schema : {234, 233, 232, 231, 230, 229, 228}) {
        for (const bool overwritedb : {true, false}) {
            RecipeFixture f(schema);
            const QList<QList<Value>> entries = {entry(21, 10, 1), entry(21, 11, 1), entry(22, 10, 3),
                                                 entry(21, 10, 2), entry(20, 10, 5)};
            EXPECT_TRUE(f.writer->addRezept(f.recipes({recipe(21), recipe(22)}, entries), f.assignments(),
                                            overwritedb, true, QString()));
            EXPECT_EQ(
                f.column("SELECT [Rez#] || ':' || [Sub#] || ':' || Gewicht FROM Rezeptdetails ORDER BY 1"),
                overwritedb ? "20:10:5,20:11:1,21:10:2,21:11:1,22:10:3"
                            : "20:10:1,20:11:1,21:10:1,21:11:1,22:10:3")
                << schema << " " << overwritedb;
        }
    }
}

// Of several stored pairs with one VersOld only the first is written over, and only with
// overwritedb; a new VersOld is added.
TEST(RecipeWriter, FirstStoredVersionPairOnly) {
    for (const int schema : {233, 232, 231, 230}) {
        for (const bool overwritedb : {true, false}) {
            RecipeFixture f(schema);
            f.query("INSERT INTO RezeptVersionUpdate VALUES (15, 30)");
            RowSetList list = f.recipes({recipe(20)}, {});
            list[2] = incoming(kPairFields, {{qint32(15), qint32(21)}, {qint32(17), qint32(18)}});
            EXPECT_TRUE(f.writer->addRezept(list, f.assignments(), overwritedb, true, QString()));
            EXPECT_EQ(f.column("SELECT VersOld || ':' || VersNew FROM RezeptVersionUpdate ORDER BY rowid"),
                      overwritedb ? "15:21,15:30,17:18" : "15:20,15:30,17:18")
                << schema << " " << overwritedb;
        }
    }
}
