/*
 * Tests `clsDBgeneric` from opening to writing. The schema number in Ordinationsdaten decides
 * whether the database opens, which version and type it reports and which writer it gets; the read
 * queries are checked against hand-filled tables; the language code and the runtime reset are
 * checked per schema; and `import` and `delete_` are checked for how they manage the transaction.
 * For the write paths, `ScriptedFacade` replaces the real writer with `ScriptedWriter`. Each step
 * of that writer inserts a marker category before answering, so `marks()` shows which steps a
 * commit kept and a rollback undid, and `runtimeRows()` shows whether the runtime table k1 was
 * emptied.
 */
#include "ProductDbFixture.h"

#include "productdb/ProductDBWriter.h"
#include "productdb/clsDB235.h"

#include <QFile>

#include <functional>
#include <map>

namespace {

// A writer whose members answer what a test scripts: step 1 to 5 of an import and 6 for the
// deletion. Each step first writes a category named after it, so what a rollback undoes shows.
class ScriptedWriter : public ProductDBWriter {
public:
    using Script = std::function<qint32(ScriptedWriter&)>;

    // The writer is always built with the schema 235 profile, whatever schema the facade asked
    // for.
    ScriptedWriter() : ProductDBWriter(clsDB235::schemaProfile()) {}

    // Maps a step number to its scripted reply; a step with no entry answers -1.
    std::map<int, Script> script;
    // Method names in the order the facade called them, used to check which steps ran.
    QStringList calls;
    // The strict flag of the most recent `delRezept` call.
    bool lastStrict = true;

    // The marker row goes through the writer's own connection, so it is committed or rolled back
    // together with the step that wrote it.
    void mark(int step) {
        db()->execute(
            QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung) VALUES (?, ?)"),
            {qint32(step), QStringLiteral("step%1").arg(step)});
    }
    // What a batch commit of a writer does.
    void batchCommit() {
        // Commits and immediately opens a new transaction, so the facade still finds a transaction
        // open when the step returns.
        db()->committrans();
        db()->begintrans();
    }

    // Records the call, writes the marker and then answers. The boolean steps treat any non-zero
    // answer as success, so the default -1 succeeds and 0 fails.
    qint32 run(int step, const char* name) {
        calls << QString::fromLatin1(name);
        mark(step);
        const auto it = script.find(step);
        return it == script.end() ? -1 : it->second(*this);
    }

    qint32 addSubstanzKategorie(const RowSetPtr& Kategorie, bool) override {
        EXPECT_NE(Kategorie, nullptr);
        return run(1, "addSubstanzKategorie");
    }
    // The sample update database is expected to carry at least one substance and the update name
    // "Herbst-Update".
    bool addSubstanz(const RowSetList& Substanz, const RowSetPtr&, bool, bool,
                     const QString& upd_name) override {
        EXPECT_FALSE(Substanz.isEmpty());
        EXPECT_EQ(upd_name, "Herbst-Update");
        return run(2, "addSubstanz") != 0;
    }
    qint32 addRezeptKategorie(const RowSetPtr&, bool) override { return run(3, "addRezeptKategorie"); }
    bool addRezept(const RowSetList&, const RowSetPtr&, bool, bool, const QString&) override {
        return run(4, "addRezept") != 0;
    }
    bool addSequenz(const RowSetList&, bool, const QString&) override { return run(5, "addSequenz") != 0; }
    bool delRezept(const RowSetList&, const RowSetPtr&, bool strict, const QString&) override {
        lastStrict = strict;
        return run(6, "delRezept") != 0;
    }
};

// A facade that creates the scripted writer for every schema that has a writer.
class ScriptedFacade : public clsDBgeneric {
public:
    // Mutable because `createWriter` is const. It points at the writer the facade owns and is set
    // each time a scripted writer is made.
    mutable ScriptedWriter* writer = nullptr;

protected:
    // The base class decides whether the schema has a writer at all; its writer is discarded and
    // replaced by the scripted one.
    std::unique_ptr<ProductDBWriter> createWriter(qint32 schema) const override {
        if (!clsDBgeneric::createWriter(schema))
            return nullptr;
        auto w = std::make_unique<ScriptedWriter>();
        writer = w.get();
        return w;
    }
};

class FacadeTest : public ::testing::Test, public ProductDbFixture {
protected:
    // Opening the facade creates the scripted writer, so the tests can reach `facade.writer` right
    // after setup. The single row in k1 is the runtime data that the tests expect to be emptied or
    // kept.
    void SetUp() override {
        buildProduct(235);
        UpdDbBuilder(updatePath, 235).sample();
        ASSERT_TRUE(open(upd));
        ASSERT_TRUE(open(facade));
        // Runtime data the product built; an import that reaches the product empties it.
        query(QStringLiteral("INSERT INTO k1 (Nr) VALUES (1)"));
    }
    QString marks() const {
        return column(QStringLiteral("SELECT KatNr FROM Kategoriebeschreibung ORDER BY KatNr"));
    }
    QString runtimeRows() const { return column(QStringLiteral("SELECT count(*) FROM k1")); }
    // Every import and delete test expects this to be false afterwards, whether the call
    // succeeded, failed or threw.
    bool inTransaction() const { return facade.db()->cn()->inTransaction(); }

    clsUpdDBgeneric upd;
    ScriptedFacade facade;
};

// The fault code the scripted steps throw; the tests check that the same code comes back out of
// `faultOf`.
constexpr int kFault = RuntimeError::TypeMismatch;

} // namespace

// ---- openDB -----------------------------------------------------------------------------------

TEST(ProductDbOpen, SchemaNumberPicksTheWriter) {
    struct Case {
        const char* rows; // statements filling Ordinationsdaten
        bool opens;
        qint32 version;
        const char* typ;
    };
    // The number may be stored as padded text (' 235 ' opens as 235). It fails when it is outside
    // the known schemas (227, 236, 0), null, not a number ('elf'), missing, or when there are two
    // rows, even if both say 235. Schema 103 is the Pro database type.
    const Case cases[] = {
        {"INSERT INTO Ordinationsdaten (DB) VALUES (235)", true, 235, "Lumora 11.1"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (234)", true, 234, "Lumora 11.0"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (' 235 ')", true, 235, "Lumora 11.1"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (227)", false, 0, ""},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (236)", false, 0, ""},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (0)", false, 0, ""},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (NULL)", false, 0, ""},
        {"", false, 0, ""}, // no row
        {"INSERT INTO Ordinationsdaten (DB) VALUES (235); INSERT INTO Ordinationsdaten (DB) VALUES (235)",
         false, 0, ""},
        {"INSERT INTO Ordinationsdaten (DB) VALUES ('elf')", false, 0, ""},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (233)", true, 233, "Lumora 10.0"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (232)", true, 232, "Lumora 9.3"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (231)", true, 231, "Lumora 9.2"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (229)", true, 229, "Lumora 9.0"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (103)", true, 103, "Lumora Pro 2.0/2.1"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (230)", true, 230, "Lumora 9.1"},
        {"INSERT INTO Ordinationsdaten (DB) VALUES (228)", true, 228, "Lumora 8.0/8.1"},
    };
    for (const Case& c : cases) {
        ProductDbFixture f;
        // Each case gets a fresh database that holds only the Ordinationsdaten table, so only the
        // schema row decides the outcome.
        DbBuilder::createDatabase(f.productPath,
                                  QStringLiteral("CREATE TABLE Ordinationsdaten (DB, Sprachcode);") +
                                      QString::fromLatin1(c.rows));
        clsDBgeneric db;
        EXPECT_EQ(f.open(db), c.opens) << c.rows;
        EXPECT_EQ(db.version(), c.version) << c.rows;
        EXPECT_EQ(db.typ(), c.typ) << c.rows;
        // After a failed open, the version is 0, the type is empty and `db()` raises
        // `ObjectNotSet`.
        if (!c.opens) {
            EXPECT_EQ(ProductDbFixture::faultOf([&] { db.db(); }), RuntimeError::ObjectNotSet);
            continue;
        }
        EXPECT_EQ(db.dateiname(), f.productPath);
        EXPECT_EQ(db.subPfad(), f.subPath);
        EXPECT_EQ(db.rezPfad(), f.rezPath);
        EXPECT_TRUE(db.db()->cn()->isOpen());
    }
}

TEST(ProductDbOpen, FailsWithoutADatabaseOrTheRightAccount) {
    ProductDbFixture f;
    f.buildProduct(235);
    clsDBgeneric db;
    // A wrong password, an unknown user, a file that is not a database and a missing file all make
    // `openDB` return false.
    EXPECT_FALSE(db.openDB(f.productPath, f.account.user, "falsch", DbBuilder::workgroupPath()));
    EXPECT_FALSE(db.openDB(f.productPath, "niemand", f.account.password, DbBuilder::workgroupPath()));
    f.root.writeFile("C:\\Lumora\\Daten\\text.mdb", "kein Datenbankinhalt");
    EXPECT_FALSE(f.open(db, "C:\\Lumora\\Daten\\text.mdb"));
    EXPECT_FALSE(f.open(db, "C:\\Lumora\\Daten\\fehlt.mdb"));
    EXPECT_EQ(db.version(), 0);
    EXPECT_EQ(db.typ(), "");
    // A failed second open keeps what the first one found.
    ASSERT_TRUE(f.open(db));
    EXPECT_FALSE(f.open(db, "C:\\Lumora\\Daten\\fehlt.mdb"));
    EXPECT_EQ(db.version(), 235);
    EXPECT_EQ(db.dateiname(), f.productPath);
}

TEST(ProductDbOpen, ReadsOfTheWriter) {
    ProductDbFixture f;
    f.buildProduct(235);
    f.query(QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, KatNr_Parent) VALUES "
                           "(1, 'Organe', 0), (2, 'Leber', 1), (3, 'Allergene', 0)"));
    f.query(QStringLiteral("INSERT INTO Substanzbeschreibung (SubNr, SubBezeichnung) VALUES (10, 'Birke'), "
                           "(11, 'Quarz')"));
    f.query(QStringLiteral(
        "INSERT INTO [Substanz/Kategorie] (Nr, KategorieNr) VALUES (10, 2), (11, 3), (10, 3)"));
    f.query(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, KatNr_Parent) VALUES "
                           "(5, 'Standard', 0), (8, 'Spezial', 5)"));
    f.query(QStringLiteral(
        "INSERT INTO Rezept (Nr, Bezeichnung, Nr_A) VALUES (20, 'Basis', 0), (21, 'Kombi', 20)"));
    f.query(QStringLiteral("INSERT INTO RezeptKategorieDetails (Nr, KategorieNr) VALUES (21, 8), (21, 5)"));
    f.query(
        QStringLiteral("INSERT INTO Rezeptdetails ([Rez#], [Sub#], Eintrag) VALUES (20, 10, 0), (20, 11, 0), "
                       "(21, 20, 1)"));
    f.query(QStringLiteral("INSERT INTO TherapieSequenzen (SqzNr, Bezeichnung) VALUES (30, 'Morgens')"));
    f.query(QStringLiteral("INSERT INTO TherapieSequenzDetails (SqzNr, [Rez#], Position) VALUES (30, 20, 1), "
                           "(31, 21, 1)"));
    clsDBgeneric db;
    ASSERT_TRUE(f.open(db));
    // Reads from the current position to the end and sorts the values, so row order does not
    // matter; a null row set yields an empty string.
    const auto values = [](const RowSetPtr& rs, const char* field) {
        QStringList out;
        for (; rs && !rs->eof(); rs->moveNext())
            out << rs->value(field).toText();
        out.sort();
        return out.join(u',');
    };
    // With no argument, only the categories with parent 0 come back (Organe, Allergene). With
    // argument 1, the children of category 1 come back, which is Leber with number 2.
    EXPECT_EQ(values(db.SubstanzKategorien(), "KatBezeichnung"), "Allergene,Organe");
    EXPECT_EQ(values(db.SubstanzKategorien(1), "KatNr"), "2");
    // Category 3 is linked to both substance 11 and substance 10.
    EXPECT_EQ(values(db.Substanzen(3), "SubBezeichnung"), "Birke,Quarz");
    EXPECT_EQ(values(db.Kategorien_Substanz(10), "KatNr"), "2,3");
    EXPECT_EQ(values(db.RezeptKategorien(5), "KatBezeichnung"), "Spezial");
    EXPECT_EQ(values(db.Rezepte(8), "Bezeichnung"), "Kombi");
    EXPECT_EQ(values(db.Kategorien_Rezept(21), "KatNr"), "5,8");
    // The entries of recipe 21 and of its part 20, named after the recipe or substance they name.
    EXPECT_EQ(values(db.RezeptDetail(21), "Bezeichnung"), "Basis,Birke,Quarz");
    EXPECT_EQ(values(db.Sequenzen(), "Bezeichnung"), "Morgens");
    // The argument does not narrow the result here: numbers 5 and 7 return the same rows. Both
    // sequence 30 and sequence 31 appear, although only 30 has a row in TherapieSequenzen.
    EXPECT_EQ(values(db.SequenzDetail(5), "RezNr"), values(db.SequenzDetail(7), "RezNr"));
    EXPECT_EQ(values(db.SequenzDetail(5), "SqzNr"), "30,31");
}

// Schemas 235 and 230 know three languages, 228 two; two rows join their codes into one number.
TEST(ProductDbOpen, LanguageAndRuntimeReset) {
    struct Case {
        const char* rows;
        const char* text;
        const char* twoLanguages;
    };
    // The text "1), (2" closes the VALUES list and so inserts two rows, which yields "keiner".
    // Code 3 is known to schemas 235 and 230 but not to 228.
    const Case cases[] = {{"1", "deutsch (1)", "deutsch (1)"}, {"2", "englisch (2)", "englisch (2)"},
                          {"3", "holländisch (3)", "keiner"},  {"4", "keiner", "keiner"},
                          {"NULL", "keiner", "keiner"},        {"1), (2", "keiner", "keiner"}};
    for (int schema : {235, 230, 228}) {
        for (const Case& c : cases) {
            ProductDbFixture f;
            f.buildProduct(schema);
            // The rows are replaced first and then only the first row gets the schema number, so
            // in the two-row case the second row has no DB value.
            f.query(QStringLiteral("DELETE FROM Ordinationsdaten"));
            f.query(QStringLiteral("INSERT INTO Ordinationsdaten (Sprachcode) VALUES (%1)")
                        .arg(QString::fromLatin1(c.rows)));
            // The schema number stands in the first row alone.
            f.query(QStringLiteral("UPDATE Ordinationsdaten SET DB=%1 WHERE rowid=(SELECT min(rowid) FROM "
                                   "Ordinationsdaten)")
                        .arg(schema));
            clsDBgeneric db;
            ASSERT_TRUE(f.open(db)) << schema;
            EXPECT_EQ(db.sprachcode(), QString::fromUtf8(schema == 228 ? c.twoLanguages : c.text))
                << schema << " " << c.rows;
        }
        // A missing runtime table does not keep the others from being emptied.
        ProductDbFixture f;
        f.buildProduct(schema);
        f.query(QStringLiteral("DROP TABLE rk1"));
        for (const char* t : {"k1", "s1", "r1"})
            f.query(QStringLiteral("INSERT INTO %1 (Nr) VALUES (1)").arg(QLatin1String(t)));
        clsDBgeneric db;
        ASSERT_TRUE(f.open(db));
        db.resetRuntime();
        // The three remaining runtime tables must all be empty, even though rk1 was dropped.
        EXPECT_EQ(
            f.column(
                "SELECT (SELECT count(*) FROM k1) + (SELECT count(*) FROM s1) + (SELECT count(*) FROM r1)"),
            "0")
            << schema;
    }
}

// ---- import -----------------------------------------------------------------------------------

TEST_F(FacadeTest, FullImportResetsRuntimeAndCommits) {
    // A category number counts as success for step 1.
    facade.writer->script[1] = [](ScriptedWriter&) { return 300000; };
    // A full success returns -1 after running the five steps in order. All markers are committed,
    // k1 is emptied and no transaction is left open.
    EXPECT_EQ(facade.import(&upd), -1);
    EXPECT_EQ(facade.writer->calls.join(u','),
              "addSubstanzKategorie,addSubstanz,addRezeptKategorie,addRezept,addSequenz");
    EXPECT_EQ(marks(), "1,2,3,4,5");
    EXPECT_EQ(runtimeRows(), "0");
    EXPECT_FALSE(inTransaction());
}

// The result is the number of the step that answered 0. With nothing committed, all markers
// disappear and the runtime row in k1 survives.
TEST_F(FacadeTest, FailedStepIsRolledBackAndReportedByItsNumber) {
    for (int failing = 1; failing <= 5; ++failing) {
        // The script and the call list are cleared on each pass, so only one step fails at a time.
        facade.writer->script.clear();
        facade.writer->calls.clear();
        facade.writer->script[failing] = [](ScriptedWriter&) { return 0; };
        EXPECT_EQ(facade.import(&upd), failing);
        EXPECT_EQ(facade.writer->calls.size(), failing) << "later steps do not run";
        EXPECT_EQ(marks(), "") << failing;
        EXPECT_EQ(runtimeRows(), "1") << "nothing was committed, the runtime data stays";
        EXPECT_FALSE(inTransaction());
    }
}

// A thrown fault is rolled back and rethrown unchanged, and the next import on the same database
// succeeds.
TEST_F(FacadeTest, FaultIsRolledBackAndPassedOn) {
    facade.writer->script[4] = [](ScriptedWriter&) -> qint32 { throw RuntimeError(kFault); };
    EXPECT_EQ(faultOf([&] { facade.import(&upd); }), kFault);
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(marks(), "");
    // The next import on the same database is not hindered.
    facade.writer->script.clear();
    EXPECT_EQ(facade.import(&upd), -1);
    EXPECT_EQ(marks(), "1,2,3,4,5");
}

// The commit inside step 2 lands after markers 1 and 2, so those stay while markers 3 and 4 are
// rolled back. Because something was committed, k1 ends up empty even though the import failed.
TEST_F(FacadeTest, CommittedBatchBeforeAFailureResetsTheRuntimeData) {
    // Step 2 commits a batch after its own mark; step 4 fails (by answer, then by fault).
    const auto batch = [](ScriptedWriter& w) {
        w.batchCommit();
        return -1;
    };
    facade.writer->script[2] = batch;
    facade.writer->script[4] = [](ScriptedWriter&) { return 0; };
    EXPECT_EQ(facade.import(&upd), 4);
    EXPECT_EQ(marks(), "1,2") << "the committed batch stays";
    EXPECT_EQ(runtimeRows(), "0");
    EXPECT_FALSE(inTransaction());

    // Restores the starting state (no markers, one runtime row) before the second half repeats the
    // test with a thrown fault.
    query(QStringLiteral("DELETE FROM Kategoriebeschreibung"));
    query(QStringLiteral("INSERT INTO k1 (Nr) VALUES (1)"));
    facade.writer->script[4] = [](ScriptedWriter&) -> qint32 { throw RuntimeError(kFault); };
    EXPECT_EQ(faultOf([&] { facade.import(&upd); }), kFault);
    EXPECT_EQ(marks(), "1,2");
    EXPECT_EQ(runtimeRows(), "0");
    EXPECT_FALSE(inTransaction());
}

TEST_F(FacadeTest, WithoutUpdateDatabaseNothingHappens) {
    // Without an update database, `import` returns 0 and `delete_` returns false; the writer is
    // never called and no transaction is opened.
    EXPECT_EQ(facade.import(nullptr), 0);
    EXPECT_FALSE(facade.delete_(nullptr));
    EXPECT_TRUE(facade.writer->calls.isEmpty());
    EXPECT_FALSE(inTransaction());
}

TEST(ProductDbImport, MembersRaiseBeforeOpenDB) {
    ProductDbFixture f;
    UpdDbBuilder(f.updatePath, 235).sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(f.open(upd));
    clsDBgeneric db;
    // Before `openDB`, these members raise `ObjectNotSet`, even when a valid update database is
    // passed.
    EXPECT_EQ(ProductDbFixture::faultOf([&] { db.import(&upd); }), RuntimeError::ObjectNotSet);
    EXPECT_EQ(ProductDbFixture::faultOf([&] { db.delete_(&upd); }), RuntimeError::ObjectNotSet);
    EXPECT_EQ(ProductDbFixture::faultOf([&] { db.Sequenzen(); }), RuntimeError::ObjectNotSet);
}

// ---- delete -----------------------------------------------------------------------------------

TEST_F(FacadeTest, DeleteCommitsWhatWasDeletedAndReportsTheOutcome) {
    // `delete_` passes strict as false unless true is given. Its marker 6 is committed on success.
    EXPECT_TRUE(facade.delete_(&upd));
    EXPECT_FALSE(facade.writer->lastStrict) << "strict is off unless asked for";
    EXPECT_EQ(marks(), "6");
    EXPECT_TRUE(facade.delete_(&upd, true));
    EXPECT_TRUE(facade.writer->lastStrict);

    // A deletion that stopped part way keeps what it did, and says it failed.
    query(QStringLiteral("DELETE FROM Kategoriebeschreibung"));
    facade.writer->script[6] = [](ScriptedWriter&) { return 0; };
    // A failed deletion still commits what it did, so marker 6 stays, but it reports false.
    EXPECT_FALSE(facade.delete_(&upd));
    EXPECT_EQ(marks(), "6");
    EXPECT_FALSE(inTransaction());
}

TEST_F(FacadeTest, DeleteFaultIsRolledBackAndPassedOn) {
    facade.writer->script[6] = [](ScriptedWriter&) -> qint32 { throw RuntimeError(kFault); };
    // Unlike an answer of 0, a thrown fault rolls the deletion back entirely, leaving no marker.
    EXPECT_EQ(faultOf([&] { facade.delete_(&upd); }), kFault);
    EXPECT_EQ(marks(), "");
    EXPECT_FALSE(inTransaction());
}
