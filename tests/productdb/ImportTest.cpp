#include "ProductDbFixture.h"

#include "core/clsRegistry.h"
#include "db/SqliteHandle.h"
#include "platform/YieldHook.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/clsDB235.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A product database of a schema with its folders, and the sample update of a schema.
class ImportFixture : public ProductDbFixture {
public:
    // `change` adds to the sample update.
    ImportFixture(int productSchema, int updateSchema,
                  const std::function<void(UpdDbBuilder&)>& change = {}) {
        buildProduct(productSchema);
        root.makeDir(subPath);
        root.makeDir(rezPath);
        {
            UpdDbBuilder update(updatePath, updateSchema);
            update.sample();
            if (change)
                change(update);
        }
        EXPECT_TRUE(open(upd));
        EXPECT_TRUE(open(db));
    }
    // The rows of a statement, each as its values joined by "|", rows joined by ",".
    QString rows(const QString& sql) const {
        const RowSetPtr rs = query(sql);
        if (!rs)
            return QStringLiteral("(none)");
        QStringList out;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList values;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const Value v = rs->value(i);
                values << (v.isNull() ? QStringLiteral("Null") : v.toText());
            }
            out << values.join(u'|');
        }
        return out.join(u',');
    }

    clsUpdDBgeneric upd;
    clsDBgeneric db;
};

} // namespace

struct Expected {
    const char* sql;
    const char* rows235;
    const char* rows234;
};

// What the sample update leaves in an empty product database.
const Expected kImported[] = {
    // No positions come with the sample's categories: each is appended under its parent.
    {"SELECT KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous FROM Kategoriebeschreibung ORDER BY KatNr",
     "1|Organe|0|0,2|Allergene|0|1,3|Leber|1|0,4|Pollen|90|0", nullptr},
    {"SELECT SubNr, SubID, SubBezeichnung FROM Substanzbeschreibung ORDER BY SubNr",
     "10|S10|Birke,11|S11|Leberzelle,12|S12|Quarz,13|S13|Ohne", nullptr},
    {"SELECT Nr, KategorieNr, Reihenfolge FROM [Substanz/Kategorie] ORDER BY Nr, KategorieNr",
     "10|1|2,10|4|1,11|3|1,12|99|1", nullptr},
    {"SELECT SubNr FROM Substanz_Log ORDER BY SubNr", "10,12", nullptr},
    {"SELECT ATKNr FROM ATK ORDER BY ATKNr", "10,12", nullptr},
    {"SELECT InhaltNr FROM ATK_Inhaltsstoff ORDER BY 1", "100,101", nullptr},
    {"SELECT BQID FROM Bezugsquelle ORDER BY 1", "1,2", nullptr},
    {"SELECT KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous FROM RezeptKategorien ORDER BY KatNr",
     "5|Standard|0|0,6|Alt|0|1,8|Spezial|5|0,9|Fremd|77|0", nullptr},
    {"SELECT Nr, Bezeichnung, Nr_A, Nr_P, Therapiebezeichnung FROM Rezept ORDER BY Nr",
     "20|Basis|0|0|S1,21|Kombi|20|22|Null,22|Dritte|0|0|Null,23|Kreis|23|20|Null", nullptr},
    {"SELECT [Rez#], [Sub#], Eintrag FROM Rezeptdetails ORDER BY 1, 2",
     "20|10|0,20|11|0,21|12|0,21|20|1,22|13|0", nullptr},
    {"SELECT Nr, KategorieNr FROM RezeptKategorieDetails ORDER BY 1, 2", "20|5,21|8,22|55", nullptr},
    // The reader carries the first pair of each recipe.
    {"SELECT VersOld, VersNew FROM RezeptVersionUpdate ORDER BY 1", "15|20,17|21", nullptr},
    {"SELECT SchemaID FROM RezeptApplikatorSchema ORDER BY 1", "S1,S2", "(none)"},
    {"SELECT SqzNr, Bezeichnung FROM TherapieSequenzen ORDER BY 1", "30|Morgens,31|Abends", nullptr},
    {"SELECT SqzNr, [Rez#], Position FROM TherapieSequenzDetails ORDER BY 1, 3", "30|20|1,30|21|2", nullptr},
};

TEST(ProductDbImport, SampleUpdateIntoItsOwnSchemaAndDeletedAgain) {
    for (int schema : {235, 234}) {
        ImportFixture f(schema, schema);
        f.query(QStringLiteral("INSERT INTO r1 (Nr) VALUES (1)"));
        ASSERT_EQ(f.db.import(&f.upd), -1) << schema;
        for (const Expected& e : kImported) {
            const char* expected = schema == 234 && e.rows234 ? e.rows234 : e.rows235;
            EXPECT_EQ(f.rows(QString::fromUtf8(e.sql)), expected) << schema << ": " << e.sql;
        }
        EXPECT_EQ(f.rows("SELECT count(*) FROM r1"), "0");
        EXPECT_EQ(f.rows("SELECT Parameter FROM TherapieSequenzDetails ORDER BY Position"),
                  schema == 235 ? "P0,P1" : "(none)");
        EXPECT_EQ(QDir(f.root.native(f.subPath)).entryList(QDir::Files).join(u','), "S10.k7s");
        EXPECT_EQ(readAll(f.root.native(f.subPath + "S10.k7s")), QByteArray("K7\x80\xff\x00z", 6));
        EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','), "E20.k7r");

        // A second import of the same update changes nothing.
        ASSERT_EQ(f.db.import(&f.upd), -1) << schema;
        for (const Expected& e : kImported) {
            const char* expected = schema == 234 && e.rows234 ? e.rows234 : e.rows235;
            EXPECT_EQ(f.rows(QString::fromUtf8(e.sql)), expected) << schema << " again: " << e.sql;
        }

        // Deleting the update's recipes takes their rows; only 235 deletes the files.
        ASSERT_TRUE(f.db.delete_(&f.upd));
        EXPECT_EQ(f.rows("SELECT Nr FROM Rezept"), "");
        EXPECT_EQ(f.rows("SELECT [Rez#], [Sub#] FROM Rezeptdetails"), "");
        EXPECT_EQ(f.rows("SELECT Nr FROM RezeptKategorieDetails"), "");
        EXPECT_EQ(f.rows("SELECT VersOld FROM RezeptVersionUpdate"), "");
        EXPECT_EQ(f.rows("SELECT SqzNr FROM TherapieSequenzDetails ORDER BY Position"), "30,30")
            << "sequence steps stay";
        EXPECT_EQ(f.rows("SELECT count(*) FROM Substanzbeschreibung"), "4");
        EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','),
                  schema == 235 ? "" : "E20.k7r");
    }
}

TEST(ProductDbImport, MismatchedSchemas) {
    struct Case {
        int product;
        int update;
        int result;
    };
    const Case cases[] = {
        {235, 233, 1}, // category rows without AutoSortieren
        {234, 233, 1},
        {235, 234, 5}, // sequence steps without Parameter
        {234, 235, -1},
    };
    for (const Case& c : cases) {
        ImportFixture f(c.product, c.update);
        EXPECT_EQ(f.db.import(&f.upd), c.result) << c.product << " <- " << c.update;
        if (c.result > 0) {
            EXPECT_EQ(f.rows("SELECT count(*) FROM Rezept"), "0") << "rolled back";
            EXPECT_FALSE(f.db.db()->cn()->inTransaction());
        }
    }
}

TEST(ProductDbImport, WindowsRunOncePerIncomingRow) {
    ImportFixture f(235, 235);
    int yields = 0;
    YieldHook::set([&] { ++yields; });
    EXPECT_EQ(f.db.import(&f.upd), -1);
    YieldHook::set({});
    // 4 substance categories, 4 substances, once after the ATK part, 4 recipe categories,
    // 4 recipes, 5 entries, 3 assignments, 2 version pairs, 2 applicator schemas, 2 sequences and
    // 2 steps.
    EXPECT_EQ(yields, 4 + 4 + 1 + 4 + 4 + 5 + 3 + 2 + 2 + 2 + 2);
    // Deleting lets none run.
    yields = 0;
    YieldHook::set([&] { ++yields; });
    EXPECT_TRUE(f.db.delete_(&f.upd));
    YieldHook::set({});
    EXPECT_EQ(yields, 0);
}

namespace {

// What the profile of a schema added later would say: its steps and their rules, and nothing of
// the mended behaviour.
WriterProfile stepsOnly() {
    const WriterProfile& known = clsDB235::schemaProfile();
    WriterProfile p;
    p.schema = known.schema;
    p.recipeDetails = known.recipeDetails;
    p.applicatorSchemas = known.applicatorSchemas;
    p.sequenceSteps = known.sequenceSteps;
    p.sequenceStepFields = known.sequenceStepFields;
    p.recipeFilesDeleted = known.recipeFilesDeleted;
    p.addSubstanz = known.addSubstanz;
    p.addSubstanzKategorie = known.addSubstanzKategorie;
    p.addRezept = known.addRezept;
    p.addRezeptKategorie = known.addRezeptKategorie;
    p.addSequenz = known.addSequenz;
    p.delRezept = known.delRezept;
    return p;
}

class StepsOnlyFacade : public clsDBgeneric {
protected:
    std::unique_ptr<ProductDBWriter> createWriter(qint32) const override {
        static const WriterProfile profile = stepsOnly();
        return std::make_unique<ProductDBWriter>(profile);
    }
};

} // namespace

// A new schema's profile that names only its steps still checks what it writes and reports what it
// could not do, and so do the writers of the older schemas, each with an update of its own schema.
TEST(ProductDbImport, NewProfileHasTheMendsOn) {
    struct Case {
        const char* what;
        std::function<void(UpdDbBuilder&)> update;
        std::function<void(ProductDbFixture&)> beforeDeletion;
        int imported;      // what import answers
        const char* reset; // runtime rows after the import
        bool deleted;      // what delete_ answers afterwards
    };
    const Case cases[] = {
        {"a SubId that climbs out of the substance folder, after a committed batch",
         [](UpdDbBuilder& b) {
             b.run(QStringLiteral("BEGIN"));
             for (qint32 nr = 1000; nr < 3000; ++nr)
                 b.substance(nr, QStringLiteral("Viele"), {}, QByteArray("x"));
             b.run(QStringLiteral("UPDATE Substanzbeschreibung SET SubID='..\\x' WHERE SubNr=2999"));
             b.run(QStringLiteral("COMMIT"));
         },
         {},
         2,
         "0",
         true},
        {"a stored file that cannot be written completely",
         [](UpdDbBuilder& b) {
             b.run(QStringLiteral("UPDATE Substanzbeschreibung SET SubFile=? WHERE SubNr=10"),
                   {UpdDbBuilder::storedFile("abc") + QByteArray("\x01")});
         },
         {},
         2,
         "1",
         true},
        {"a deletion that stops part way",
         {},
         [](ProductDbFixture& f) {
             f.query(QStringLiteral("DROP TABLE RezeptVersionUpdate"));
             // Schemas 229 and 228 delete no version pairs: they stop at the recipes.
             f.query(QStringLiteral(
                 "CREATE TRIGGER kept BEFORE DELETE ON Rezept BEGIN SELECT RAISE(ABORT, 'bleibt'); END"));
         },
         -1,
         "0",
         false},
    };
    // Product schemas with an update schema each: their own, or for 230 (no update has it) 232.
    const std::pair<int, int> products[] = {{235, 235}, {233, 233}, {232, 232}, {231, 231},
                                            {230, 232}, {229, 229}, {228, 228}};
    for (const auto& [schema, updateSchema] : products)
        for (const Case& c : cases) {
            ProductDbFixture f;
            f.buildProduct(schema);
            f.root.makeDir(f.subPath);
            f.root.makeDir(f.rezPath);
            f.query(QStringLiteral("INSERT INTO k1 (Nr) VALUES (1)"));
            {
                UpdDbBuilder builder(f.updatePath, updateSchema);
                builder.sample();
                if (c.update)
                    c.update(builder);
            }
            clsUpdDBgeneric upd;
            const std::unique_ptr<clsDBgeneric> db =
                schema == 235 ? std::make_unique<StepsOnlyFacade>() : std::make_unique<clsDBgeneric>();
            ASSERT_TRUE(f.open(upd)) << c.what;
            ASSERT_TRUE(f.open(*db)) << c.what;
            EXPECT_EQ(db->import(&upd), c.imported) << schema << ": " << c.what;
            // Schema 229 resets through the registry; 230 and 228 commit no batch, so a failed
            // import leaves nothing to reset.
            const bool noBatch = schema == 230 || schema == 228;
            EXPECT_EQ(f.column(QStringLiteral("SELECT count(*) FROM k1")),
                      schema == 229 || (noBatch && c.imported != -1) ? "1" : c.reset)
                << schema << ": " << c.what;
            EXPECT_EQ(QDir(f.root.native(QStringLiteral("C:\\Lumora"))).entryList(QDir::Files).join(u','), "")
                << c.what;
            if (c.beforeDeletion)
                c.beforeDeletion(f);
            EXPECT_EQ(db->delete_(&upd), c.deleted) << schema << ": " << c.what;
        }
}

// The update's stored files are read from it only as they are written out, piece by piece; the
// files come out exactly as stored: every byte value, more than one piece, none for an empty or
// Null field.
TEST(ProductDbImport, StoredFilesAreWrittenOutExactly) {
    QByteArray large;
    for (int i = 0; i < 3 * 10000 + 7; ++i)
        large.append(char((i * 13 + i / 256) % 256));
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    for (int schema : {235, 234}) {
        ProductDbFixture f;
        f.buildProduct(schema);
        f.root.makeDir(f.subPath);
        f.root.makeDir(f.rezPath);
        {
            UpdDbBuilder b(f.updatePath, schema);
            b.sample();
            b.run(QStringLiteral("UPDATE Substanzbeschreibung SET SubFile=? WHERE SubNr=10"),
                  {UpdDbBuilder::storedFile(large)});
            b.run(QStringLiteral("UPDATE Substanzbeschreibung SET SubFile=? WHERE SubNr=11"),
                  {QByteArray("")});
            b.run(QStringLiteral("UPDATE Rezept SET RezFile=? WHERE Nr=20"),
                  {UpdDbBuilder::storedFile(everyByte)});
        }
        clsUpdDBgeneric upd;
        clsDBgeneric db;
        ASSERT_TRUE(f.open(upd)) << schema;
        ASSERT_TRUE(f.open(db)) << schema;

        // What the import takes: references to the update's rows, the bytes when read.
        const RowSetPtr substances = upd.exportSubstanz(-1, true)[0];
        ASSERT_TRUE(substances->recordCount() > 0);
        substances->find(QStringLiteral("SubNr=10"));
        EXPECT_NE(substances->value(u"SubFile").longData(), nullptr) << schema;
        EXPECT_EQ(substances->value(u"SubFile").toBytes(), UpdDbBuilder::storedFile(large)) << schema;
        const RowSetPtr recipes = upd.exportRezept(-1)[0];
        recipes->find(QStringLiteral("RezNr=20"));
        EXPECT_NE(recipes->value(u"RezFile").longData(), nullptr) << schema;
        EXPECT_EQ(upd.exportRezept(20)[0]->value(u"RezFile").toBytes(), UpdDbBuilder::storedFile(everyByte))
            << schema;

        ASSERT_EQ(db.import(&upd), -1) << schema;
        EXPECT_EQ(QDir(f.root.native(f.subPath)).entryList(QDir::Files).join(u','), "S10.k7s") << schema;
        EXPECT_EQ(readAll(f.root.native(f.subPath + "S10.k7s")), large) << schema;
        EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','), "E20.k7r") << schema;
        EXPECT_EQ(readAll(f.root.native(f.rezPath + "E20.k7r")), everyByte) << schema;
    }
}

// Schema 229: an update of its own schema or a later one imports in one transaction and sets
// "Reset" instead of emptying the runtime tables; its recipes go again, each stored entry of a pair
// with one incoming entry.
TEST(ProductDbImport, Schema229TakesUpdatesOfItsOwnAndLaterSchemas) {
    for (int update : {229, 232}) {
        ImportFixture f(229, update);
        f.query(QStringLiteral("INSERT INTO r1 (Nr) VALUES (1)"));
        ASSERT_EQ(f.db.import(&f.upd), -1) << update;
        EXPECT_EQ(f.rows("SELECT SubNr FROM Substanzbeschreibung ORDER BY 1"), "10,11,12,13") << update;
        EXPECT_EQ(f.rows("SELECT Nr, KategorieNr FROM [Substanz/Kategorie] ORDER BY 1, 2"),
                  "10|1,10|4,11|3,12|99")
            << update;
        EXPECT_EQ(f.rows("SELECT ATKNr FROM ATK ORDER BY 1"), "10,12") << update;
        EXPECT_EQ(f.rows("SELECT count(*) FROM ATK_Inhaltsstoff"), "0") << update;
        EXPECT_EQ(f.rows("SELECT ATKGrpNr, ATKNr FROM ATK_Gruppe"), "12|10") << update;
        EXPECT_EQ(f.rows("SELECT Nr FROM Rezept ORDER BY 1"), "20,21,22,23") << update;
        EXPECT_EQ(f.rows("SELECT [Rez#], [Sub#] FROM Rezeptdetails ORDER BY 1, 2"),
                  "20|10,20|11,21|12,21|20,22|13")
            << update;
        EXPECT_EQ(f.rows("SELECT count(*) FROM RezeptVersionUpdate"), "0") << update;
        EXPECT_EQ(f.rows("SELECT SqzNr FROM TherapieSequenzen ORDER BY 1"), "30,31") << update;
        EXPECT_EQ(clsRegistry().ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                             "Software\\TalvoSysteme\\Lumora\\General", "Reset"),
                  "1");
        EXPECT_EQ(f.rows("SELECT count(*) FROM r1"), "1") << "the registry tells the product";
        EXPECT_EQ(QDir(f.root.native(f.subPath)).entryList(QDir::Files).join(u','), "S10.k7s");

        // A second stored entry of a pair stays when one comes.
        f.query("INSERT INTO Rezeptdetails ([Rez#], [Sub#], Eintrag) VALUES (20, 10, 0)");
        ASSERT_TRUE(f.db.delete_(&f.upd)) << update;
        EXPECT_EQ(f.rows("SELECT Nr FROM Rezept"), "") << update;
        EXPECT_EQ(f.rows("SELECT [Rez#], [Sub#] FROM Rezeptdetails"), "20|10") << update;
        EXPECT_EQ(f.rows("SELECT Nr FROM RezeptKategorieDetails"), "") << update;
    }
}

// Schema 229 commits nothing on the way: a failing last step takes back thousands of substances;
// only the files written stay.
TEST(ProductDbImport, Schema229RollsBackTheWholeImport) {
    ProductDbFixture f;
    f.buildProduct(229);
    f.root.makeDir(f.subPath);
    f.root.makeDir(f.rezPath);
    {
        UpdDbBuilder b(f.updatePath, 229);
        b.sample();
        b.run(QStringLiteral("BEGIN"));
        for (qint32 nr = 1000; nr < 3500; ++nr)
            b.substance(nr, QStringLiteral("Viele"));
        b.run(QStringLiteral("COMMIT"));
    }
    f.query("CREATE TRIGGER locked BEFORE INSERT ON TherapieSequenzen BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
            "END");
    clsUpdDBgeneric upd;
    clsDBgeneric db;
    ASSERT_TRUE(f.open(upd));
    ASSERT_TRUE(f.open(db));
    const quint64 commits = db.db()->cn()->commitCount();
    EXPECT_EQ(db.import(&upd), 5);
    EXPECT_EQ(db.db()->cn()->commitCount(), commits);
    EXPECT_FALSE(db.db()->cn()->inTransaction());
    for (const char* table : {"Substanzbeschreibung", "[Substanz/Kategorie]", "Kategoriebeschreibung", "ATK",
                              "Rezept", "Rezeptdetails", "RezeptKategorien"})
        EXPECT_EQ(f.column(QStringLiteral("SELECT count(*) FROM ") + table), "0") << table;
    EXPECT_TRUE(QFile::exists(f.root.native(f.subPath + "S10.k7s")));
}

// Schema 103: substances without files or categories, the recipe tree as chains, recipes with the
// fields of the line; a deletion is refused before anything happens.
TEST(ProductDbImport, Schema103TakesALaterUpdateAndRefusesDeletion) {
    ImportFixture f(103, 232, [](UpdDbBuilder& b) { b.proRecipeColumns(); });
    f.query(QStringLiteral("INSERT INTO r1 (Nr) VALUES (1)"));
    f.query(QStringLiteral(
        "INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) VALUES (3, 0, 0)"));
    // The update's category 8 follows 3.
    SqliteHandle::open(f.root.native(f.updatePath))
        ->run("UPDATE RezeptKategorien SET KatNr_Previous=3 WHERE KatNr=8");
    ASSERT_EQ(f.db.import(&f.upd), -1);
    EXPECT_EQ(f.rows("SELECT SubNr, SubID FROM Substanzbeschreibung ORDER BY 1"),
              "10|S10,11|S11,12|S12,13|S13");
    EXPECT_EQ(QDir(f.root.native(f.subPath)).entryList(QDir::Files).join(u','), "");
    EXPECT_EQ(f.rows("SELECT ATKNr FROM ATK ORDER BY 1"), "10,12");
    EXPECT_EQ(f.rows("SELECT count(*) FROM ATK_Inhaltsstoff"), "0");
    EXPECT_EQ(f.rows("SELECT KatNr, KatNr_Parent, KatNr_Previous FROM RezeptKategorien ORDER BY 1"),
              "3|0|0,5|0|0,6|0|0,8|5|3,9|77|0");
    EXPECT_EQ(f.rows("SELECT Nr, Bezeichnung, MK_Schema_ID, PatInfo, MedInfo FROM Rezept ORDER BY 1"),
              "20|Basis|M20|P20|I20,21|Kombi|M21|P21|I21,22|Dritte|M22|P22|I22,23|Kreis|M23|P23|I23");
    EXPECT_EQ(f.rows("SELECT [Rez#], [Sub#] FROM Rezeptdetails ORDER BY 1, 2"),
              "20|10,20|11,21|12,21|20,22|13");
    EXPECT_EQ(f.rows("SELECT Nr, KategorieNr FROM RezeptKategorieDetails ORDER BY 1, 2"), "20|5,21|8,22|55");
    EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','), "E20.k7r");
    EXPECT_EQ(clsRegistry().ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                         "Software\\TalvoSysteme\\Lumora_Pro\\General", "Reset"),
              "1");
    EXPECT_EQ(f.rows("SELECT count(*) FROM r1"), "1");

    const quint64 commits = f.db.db()->cn()->commitCount();
    EXPECT_EQ(ProductDbFixture::faultOf([&] { f.db.delete_(&f.upd); }), RuntimeError::MemberNotSupported);
    EXPECT_EQ(f.db.db()->cn()->commitCount(), commits);
    EXPECT_FALSE(f.db.db()->cn()->inTransaction());
    EXPECT_EQ(f.rows("SELECT count(*) FROM Rezept"), "4");
    // Refused before the update database is read: an update that cannot be read changes nothing.
    clsUpdDBgeneric unopened;
    EXPECT_EQ(ProductDbFixture::faultOf([&] { f.db.delete_(&unopened); }), RuntimeError::MemberNotSupported);
}

// Updates that schema 103 cannot take fault: one of schema 231 at the first placed category (its
// position is named "Index"), one of schema 228 at the first recipe written (it has no
// MK_Schema_ID, as has none an update of another line). The import is rolled back and the fault
// passed on.
TEST(ProductDbImport, Schema103FaultsOnUpdatesItCannotTake) {
    struct Case {
        int update;
        int fault;
    };
    for (const Case& c : {Case{231, RuntimeError::ItemNotFound}, Case{228, RuntimeError::ItemNotFound},
                          Case{232, RuntimeError::ItemNotFound}}) {
        ImportFixture f(103, c.update);
        EXPECT_EQ(ProductDbFixture::faultOf([&] { f.db.import(&f.upd); }), c.fault) << c.update;
        EXPECT_FALSE(f.db.db()->cn()->inTransaction());
        for (const char* table : {"Substanzbeschreibung", "RezeptKategorien", "Rezept"})
            EXPECT_EQ(f.column(QStringLiteral("SELECT count(*) FROM ") + table), "0") << c.update << table;
    }
}

namespace {

// What an update of one schema does to a product of another. Nothing checks that they suit each
// other: the outcome follows from the row sets the update's reader gives and the fields the
// product's writer reads.
struct Pairing {
    int update;
    int product;
    int result;       // what import answers; 0: a fault, rolled back and passed on
    bool atk;         // ATK rows written
    bool recipeParts; // version pairs and sequences written
    bool recipeFile;  // the recipe file written, which stays also after a later failure
};

const Pairing kPairings[] = {
    {235, 233, -1, false, true, true},
    {235, 232, -1, false, true, true},
    {235, 231, -1, false, true, true},
    {234, 233, -1, false, true, true},
    {234, 232, -1, false, true, true},
    {234, 231, -1, false, true, true},
    {233, 233, -1, true, true, true},
    {233, 232, -1, false, true, true},
    {233, 231, -1, false, true, true},
    // Sequences without a kind.
    {232, 233, 5, false, false, true},
    {232, 232, -1, true, true, true},
    {232, 231, -1, true, true, true},
    // Entries without a colour mark.
    {231, 233, 0, false, false, true},
    {231, 232, 0, false, false, true},
    {231, 231, -1, true, true, true},
    // ATK records without content, which 232 and 231 take from a list of six.
    {229, 233, 0, false, false, true},
    {229, 232, 2, false, false, false},
    {229, 231, 2, false, false, false},
    // No ATK rows, recipe files, version pairs or sequences come from these.
    {228, 233, 0, false, false, false},
    {228, 232, 0, false, false, false},
    {228, 231, -1, false, false, false},
    {227, 233, 0, false, false, false},
    {227, 232, 0, false, false, false},
    {227, 231, -1, false, false, false},
    // Schema 229 takes every reader's updates: ATK rows from a list of six, whatever the records
    // carry, and never version pairs.
    {235, 229, -1, false, true, true},
    {234, 229, -1, false, true, true},
    {233, 229, -1, false, true, true},
    {232, 229, -1, true, true, true},
    {231, 229, -1, true, true, true},
    {229, 229, -1, true, true, true},
    {228, 229, -1, false, false, false},
    {227, 229, -1, false, false, false},
    // Schema 230 takes the updates that 231 takes, but for ATK records without content from a list
    // of six, which fail its substance step.
    {235, 230, -1, false, true, true},
    {234, 230, -1, false, true, true},
    {233, 230, -1, false, true, true},
    {232, 230, -1, true, true, true},
    {231, 230, -1, true, true, true},
    {229, 230, 2, false, false, false},
    {228, 230, -1, false, false, false},
    {227, 230, -1, false, false, false},
    // Schema 228 takes the newer updates' place numbers as the categories before, and an update
    // without the field (231 names it "Index") fails at its first new substance category.
    {235, 228, -1, false, true, true},
    {234, 228, -1, false, true, true},
    {233, 228, -1, false, true, true},
    {232, 228, -1, true, true, true},
    {231, 228, 1, false, false, false},
    {229, 228, -1, true, true, true},
    {228, 228, -1, false, false, false},
    {227, 228, -1, false, false, false},
};

} // namespace

TEST(ProductDbImport, EveryReaderSchemaIntoTheOlderProducts) {
    for (const Pairing& p : kPairings) {
        const QString what = QStringLiteral("%1 -> %2").arg(p.update).arg(p.product);
        ImportFixture f(p.product, p.update);
        f.query(QStringLiteral("INSERT INTO k1 (Nr) VALUES (1)"));
        int fault = 0;
        qint16 result = 0;
        fault = ProductDbFixture::faultOf([&] { result = f.db.import(&f.upd); });
        EXPECT_EQ(fault == 0 ? result : 0, p.result) << what.toStdString();
        EXPECT_EQ(fault != 0, p.result == 0) << what.toStdString();
        EXPECT_FALSE(f.db.db()->cn()->inTransaction()) << what.toStdString();
        const bool imported = p.result == -1;
        // Schema 229 has its product rebuild the runtime data through the registry.
        EXPECT_EQ(f.rows("SELECT count(*) FROM k1"), imported && p.product != 229 ? "0" : "1")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT SubNr FROM Substanzbeschreibung ORDER BY 1"), imported ? "10,11,12,13" : "")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT Nr FROM Rezept ORDER BY 1"), imported ? "20,21,22,23" : "")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT [Rez#], [Sub#] FROM Rezeptdetails ORDER BY 1, 2"),
                  imported ? "20|10,20|11,21|12,21|20,22|13" : "")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT Nr, KategorieNr FROM RezeptKategorieDetails ORDER BY 1, 2"),
                  imported ? "20|5,21|8,22|55" : "")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT ATKNr FROM ATK ORDER BY 1"), p.atk ? "10,12" : "") << what.toStdString();
        // Schemas 229 and 228 write no version pairs.
        EXPECT_EQ(f.rows("SELECT VersOld FROM RezeptVersionUpdate ORDER BY 1"),
                  p.recipeParts && p.product != 229 && p.product != 228 ? "15,17" : "")
            << what.toStdString();
        EXPECT_EQ(f.rows("SELECT SqzNr FROM TherapieSequenzen ORDER BY 1"), p.recipeParts ? "30,31" : "")
            << what.toStdString();
        // Schema 228 names a recipe file by the number alone.
        const char* recipeFile = p.product == 228 ? "20.k7r" : "E20.k7r";
        EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','),
                  p.recipeFile ? recipeFile : "")
            << what.toStdString();
        if (!imported)
            continue;
        EXPECT_EQ(f.rows("SELECT count(*) FROM Kategoriebeschreibung"), "4") << what.toStdString();
        EXPECT_EQ(f.rows("SELECT count(*) FROM RezeptKategorien"), "4") << what.toStdString();
        EXPECT_EQ(QDir(f.root.native(f.subPath)).entryList(QDir::Files).join(u','), "S10.k7s")
            << what.toStdString();

        // Deleted again: the recipes with their entries, assignments and pairs; the files stay.
        EXPECT_TRUE(f.db.delete_(&f.upd)) << what.toStdString();
        EXPECT_EQ(f.rows("SELECT count(*) FROM Rezept") + f.rows("SELECT count(*) FROM Rezeptdetails") +
                      f.rows("SELECT count(*) FROM RezeptKategorieDetails") +
                      f.rows("SELECT count(*) FROM RezeptVersionUpdate"),
                  "0000")
            << what.toStdString();
        EXPECT_EQ(QDir(f.root.native(f.rezPath)).entryList(QDir::Files).join(u','),
                  p.recipeFile ? recipeFile : "")
            << what.toStdString();
    }
}

namespace {

// Whether another connection could change the update database now: a read held on it keeps the
// change from being committed. Busy at once, without waiting.
bool updateWritable(const ProductDbFixture& f) {
    sqlite3* db = nullptr;
    const QByteArray path = f.root.native(f.updatePath).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_exec(db, "CREATE TABLE probe (x); DROP TABLE probe;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace

// The update is read in one read transaction over the whole import, which ends with it however the
// import ends: imported, failed at a step and rolled back, or ended by a fault.
TEST(ProductDbImport, UpdateIsReadInOneTransactionThatEndsWithTheImport) {
    struct Case {
        const char* what;
        int product;
        int update;
        const char* trigger; // on the product database
        qint16 answer;       // 0: a fault
    };
    const Case cases[] = {
        {"imported", 235, 235, nullptr, -1},
        {"failed at the substance step", 230, 229, nullptr, 2},
        {"fault in the recipe step", 230, 232,
         "CREATE TRIGGER locked BEFORE INSERT ON Rezept BEGIN SELECT RAISE(ABORT, 'gesperrt'); END", 0},
    };
    for (const Case& c : cases) {
        ImportFixture f(c.product, c.update);
        if (c.trigger)
            f.query(QString::fromUtf8(c.trigger));
        ASSERT_TRUE(updateWritable(f)) << c.what;
        int yields = 0;
        int writableWhileImporting = 0;
        YieldHook::set([&] {
            ++yields;
            writableWhileImporting += updateWritable(f) ? 1 : 0;
        });
        qint16 answer = 0;
        try {
            answer = f.db.import(&f.upd);
        } catch (const RuntimeError&) {
            answer = 0;
        }
        YieldHook::set({});
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_GT(yields, 0) << c.what;
        EXPECT_EQ(writableWhileImporting, 0) << c.what;
        EXPECT_FALSE(f.upd.db()->cn()->inTransaction()) << c.what;
        EXPECT_TRUE(updateWritable(f)) << c.what;
    }
}

namespace {

// Product schemas with an update schema that brings category positions where the product's writer
// reads them (schemas 231 to 229 read "Index", which only update schema 231 gives).
const std::pair<int, int> kPlacingPairs[] = {{235, 235}, {234, 234}, {233, 233}, {232, 232},
                                             {231, 231}, {230, 231}, {229, 231}, {228, 228}};

// What an import answers and leaves: the answer (0: a fault, with its number) and the rows of a
// statement on the product.
struct CategoryOutcome {
    qint16 answer;
    int fault;
    const char* rows;
};

struct CategoryCase {
    const char* what;
    const char* product; // statements run on the product before the import
    std::function<void(UpdDbBuilder&)> update;
    const char* sql; // what the import leaves
    std::function<CategoryOutcome(int schema)> outcome;
};

// The places under a parent, "KatNr:KatNr_Parent:KatNr_Previous" by number.
const char* const kRecipePlaces = "SELECT KatNr || ':' || KatNr_Parent || ':' || KatNr_Previous FROM "
                                  "RezeptKategorien WHERE KatNr_Parent IN (0, 5) ORDER BY KatNr";
const char* const kSubstancePlaces = "SELECT KatNr || ':' || KatNr_Parent || ':' || KatNr_Previous FROM "
                                     "Kategoriebeschreibung WHERE KatNr_Parent=0 ORDER BY KatNr";

// The same outcome in every schema.
std::function<CategoryOutcome(int)> all(CategoryOutcome o) {
    return [o](int) { return o; };
}

const CategoryCase kCategoryCases[] = {
    {"a new substance category numbered past the largest number, for an unassigned substance", "",
     [](UpdDbBuilder& b) {
         b.substanceCategory(2147483647, QStringLiteral("Letzte"), 0);
         b.substance(400000, QStringLiteral("Neu"));
     },
     "SELECT count(*) FROM Kategoriebeschreibung", all({2, 0, "0"})},
    {"a new recipe category numbered past the largest number",
     "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(2147483647, 'Letzte', 0, 5)",
     [](UpdDbBuilder& b) { b.recipeCategory(0, QStringLiteral("Neu"), 0); },
     "SELECT count(*) FROM RezeptKategorien",
     // Schema 228's recipe step traps nothing: the fault passes on.
     [](int schema) {
         return schema == 228 ? CategoryOutcome{0, RuntimeError::Overflow, "1"} : CategoryOutcome{3, 0, "1"};
     }},
    {"substance categories appended after the largest place",
     "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(50, 'Letzte', 0, 2147483647)",
     {},
     kSubstancePlaces,
     // Schemas 231 to 228 place substance categories as they come.
     [](int schema) {
         return schema >= 232 ? CategoryOutcome{1, 0, "50:0:2147483647"}
                              : CategoryOutcome{-1, 0, "1:0:0,2:0:0,50:0:2147483647"};
     }},
    {"recipe categories appended after the largest place",
     "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(50, 'Letzte', 0, 2147483647)",
     {},
     kRecipePlaces,
     all({-1, 0, "5:0:0,6:0:0,8:5:0,50:0:2147483647"})},
    {"siblings that would move past the largest place",
     "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(50, 'A', 0, 1), (51, 'Letzte', 0, 2147483647)",
     [](UpdDbBuilder& b) {
         b.run(QStringLiteral("UPDATE RezeptKategorien SET KatNr_Previous=1 WHERE KatNr=6"));
     },
     kRecipePlaces,
     // Schema 228 takes the position as the category before, and goes after the run that follows it.
     [](int schema) {
         return CategoryOutcome{-1, 0,
                                schema == 228 ? "5:0:0,6:0:50,8:5:0,50:0:1,51:0:2147483647"
                                              : "5:0:0,6:0:1,8:5:0,50:0:1,51:0:2147483647"};
     }},
    {"a recipe category whose position is no number",
     "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(50, 'A', 0, 1), (51, 'B', 0, 2)",
     [](UpdDbBuilder& b) {
         b.run(QStringLiteral("UPDATE RezeptKategorien SET KatNr_Previous='abc' WHERE KatNr=6"));
     },
     kRecipePlaces,
     // Schema 228 reads it as the number of the category before, which it is not: a fault.
     [](int schema) {
         return schema == 228 ? CategoryOutcome{0, RuntimeError::TypeMismatch, "50:0:1,51:0:2"}
                              : CategoryOutcome{-1, 0, "5:0:3,6:0:4,8:5:0,50:0:1,51:0:2"};
     }},
    {"a substance category whose position is no number", "",
     [](UpdDbBuilder& b) {
         b.run(QStringLiteral("UPDATE Kategoriebeschreibung SET KatNr_Previous='abc' WHERE KatNr=2"));
     },
     "SELECT count(*) FROM Kategoriebeschreibung", all({1, 0, "0"})},
    {"a recipe category under a parent in text, with a space SQLite does not read",
     "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
     "(11, 'a', 5, 1), (12, 'b', 5, 2), (13, 'c', 5, 3), (14, 'd', 5, 4)",
     [](UpdDbBuilder& b) {
         b.recipeCategory(7, QStringLiteral("Neu"), 0);
         b.run(QStringLiteral("UPDATE RezeptKategorien SET KatNr_Parent=? WHERE KatNr=7"),
               {QStringLiteral("\u00a05")});
     },
     "SELECT KatNr || ':' || KatNr_Previous FROM RezeptKategorien WHERE KatNr_Parent=5 ORDER BY KatNr",
     // The statement finds no sibling under the text: 0; category 8 then goes after 4, the
     // highest place under 5. Schema 228 keeps the positions as they come.
     [](int schema) {
         return CategoryOutcome{
             -1, 0, schema == 228 ? "7:0,8:0,11:1,12:2,13:3,14:4" : "7:0,8:5,11:1,12:2,13:3,14:4"};
     }},
};

} // namespace

class CategoryImportTest : public ::testing::TestWithParam<std::pair<int, int>> {};

INSTANTIATE_TEST_SUITE_P(Schemas, CategoryImportTest, ::testing::ValuesIn(kPlacingPairs),
                         [](const auto& info) { return std::to_string(info.param.first); });

// How the category steps number and place categories, through the import, for every product schema:
// numbers and places are 32-bit, so past the largest there is none to give (numbering fails its
// step, and so does appending where the substance tree places; the recipe tree passes over every
// failure of its placement and keeps the position 0; siblings that would move past it do not
// move); a recipe category whose position is no number is appended; a parent in text is placed
// among the siblings the statement finds for it.
TEST_P(CategoryImportTest, NumbersAndPlaces) {
    const auto [product, update] = GetParam();
    for (const CategoryCase& c : kCategoryCases) {
        const std::string what = std::to_string(product) + ": " + c.what;
        ImportFixture f(product, update, c.update);
        if (*c.product)
            f.query(QString::fromUtf8(c.product));
        const CategoryOutcome expected = c.outcome(product);
        qint16 answer = 0;
        EXPECT_EQ(ProductDbFixture::faultOf([&] { answer = f.db.import(&f.upd); }), expected.fault) << what;
        EXPECT_EQ(answer, expected.answer) << what;
        EXPECT_FALSE(f.db.db()->cn()->inTransaction()) << what;
        EXPECT_EQ(f.rows(QString::fromUtf8(c.sql)), QString::fromUtf8(expected.rows)) << what;
        // A failed import is rolled back as a whole.
        EXPECT_EQ(f.rows("SELECT count(*) FROM Substanzbeschreibung"),
                  QString::fromUtf8(expected.answer == -1 ? "4" : "0"))
            << what;
    }
}

// A SubId that is empty or blank still names a file of the substance folder: the substance is
// stored, with its file where it has one. A SubId that names something outside the folder fails
// the step only where a file would be written.
TEST(ProductDbImport, EmptyAndBlankSubIds) {
    for (const auto& [product, update] : {std::pair{235, 235}, std::pair{232, 232}, std::pair{229, 229}}) {
        ImportFixture f(product, update, [](UpdDbBuilder& b) {
            b.substance(14, QStringLiteral("Mit Datei"), {}, QByteArray("blank"));
            b.run(QStringLiteral("UPDATE Substanzbeschreibung SET SubID = CASE SubNr WHEN 10 THEN '' WHEN 11 "
                                 "THEN '' WHEN 12 THEN '  ' WHEN 13 THEN '..\\x' ELSE '  ' END"));
        });
        ASSERT_EQ(f.db.import(&f.upd), -1) << product;
        EXPECT_EQ(f.rows("SELECT SubNr, '[' || SubID || ']' FROM Substanzbeschreibung ORDER BY 1"),
                  "10|[],11|[],12|[  ],13|[..\\x],14|[  ]")
            << product;
        const QDir folder(f.root.native(f.subPath));
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u','), "  .k7s,.k7s")
            << product;
        EXPECT_EQ(readAll(folder.filePath(".k7s")), QByteArray("K7\x80\xff\x00z", 6)) << product;
        EXPECT_EQ(readAll(folder.filePath("  .k7s")), QByteArray("blank")) << product;
        EXPECT_EQ(QDir(f.root.native(QStringLiteral("C:\\Lumora")))
                      .entryList(QDir::Files | QDir::Hidden)
                      .join(u','),
                  "")
            << product;
    }
}
