// Opening an update database through the facade: the schema number it stores picks the reader, and
// everything else is passed on to that reader.
#include "UpdDbFixture.h"

#include "support/DamagedDb.h"
#include "support/SpyFunction.h"

namespace {

class clsUpdDBgenericTest : public ::testing::Test, public UpdDbFixture {};

// Every member but open_db, version and typ needs a reader.
void expectNoReader(const clsUpdDBgeneric& upd) {
    const std::function<void()> members[] = {
        [&] { upd.db(); },
        [&] { upd.dateiname(); },
        [&] { upd.name(); },
        [&] { upd.setSprachcode(QStringLiteral("1")); },
        [&] { upd.Substanzen(0); },
        [&] { upd.SequenzDetail(1); },
        [&] { upd.exportSubstanz(); },
        [&] { upd.exportRezept(); },
        [&] { upd.exportRezeptKategorieZuordnung(); },
        [&] { upd.exportSequenz(); },
    };
    for (const auto& member : members)
        EXPECT_EQ(UpdDbFixture::faultOf(member), RuntimeError::ObjectNotSet);
}

TEST_F(clsUpdDBgenericTest, ANewFacadeHoldsNoReader) {
    clsUpdDBgeneric upd;
    EXPECT_EQ(upd.version(), 0);
    EXPECT_EQ(upd.typ(), QString());
    expectNoReader(upd);
}

struct SchemaCase {
    Value db;
    int layout;          // the schema the database is built as
    const char16_t* typ; // none: no reader
};

// The stored number picks the reader; a number without one opens like no database at all. Schema
// 227 is read as 228.
TEST_F(clsUpdDBgenericTest, TheStoredSchemaNumberPicksTheReader) {
    const SchemaCase cases[] = {
        {-235, 235, u"TalvoUpdate DB Version 235"},
        {-234, 234, u"TalvoUpdate DB Version 234"},
        {-233, 233, u"TalvoUpdate DB Version 233"},
        {-232, 232, u"TalvoUpdate DB Version 232"},
        {-231, 231, u"TalvoUpdate DB Version 231"},
        {-229, 229, u"TalvoUpdate DB Version 229"},
        {-228, 228, u"zore7z Version 228"},
        {-227, 228, u"zore7z Version 227 [geöffnet mit 228-Interface]"},
        {-230, 231, nullptr},
        {-230, 229, nullptr},
        {235, 235, nullptr}, // a product database's number
        {-226, 228, nullptr},
        {QStringLiteral("abc"), 235, nullptr},
        {Value::null(), 235, nullptr},
        {Value::null(), 228, nullptr},
    };
    for (const SchemaCase& c : cases) {
        UpdDbBuilder(dbPath, c.layout)
            .sample()
            .run(QStringLiteral("UPDATE Ordinationsdaten SET DB=?"), {c.db});
        clsUpdDBgeneric upd;
        const QString what = (c.db.isNull() ? QStringLiteral("Null") : c.db.toText()) +
                             QStringLiteral(" in a %1 layout").arg(c.layout);
        EXPECT_EQ(open(upd), c.typ != nullptr) << what.toStdString();
        if (!c.typ) {
            EXPECT_EQ(upd.version(), 0);
            EXPECT_EQ(upd.typ(), QString());
            EXPECT_EQ(faultOf([&] { upd.db(); }), RuntimeError::ObjectNotSet);
            continue;
        }
        EXPECT_EQ(upd.version(), c.db.toInt32());
        EXPECT_EQ(upd.typ(), QString::fromUtf16(c.typ));
        EXPECT_EQ(upd.name(), QStringLiteral("Herbst-Update"));
        EXPECT_EQ(upd.beschreibung(), QStringLiteral("Neue Rezepte"));
        EXPECT_EQ(upd.sprachcode(), QStringLiteral("deutsch (1)"));
        EXPECT_EQ(upd.dateiname(), dbPath);
        EXPECT_EQ(upd.db()->dbname(), dbPath);
        EXPECT_EQ(upd.db()->cn()->state(), 1);
        EXPECT_EQ(sortedColumn(upd.Substanzen(0), "SubNr"), QStringLiteral("10,11,12,13"));
    }
}

// Schemas 227 and 228 have no setters of description and language: the facade's setters raise
// the unsupported-member fault and change nothing.
TEST_F(clsUpdDBgenericTest, TheOldestSchemasSetOnlyTheirName) {
    for (const int schema : {227, 228}) {
        UpdDbBuilder(dbPath, schema).sample();
        clsUpdDBgeneric upd;
        ASSERT_TRUE(open(upd));
        EXPECT_EQ(faultOf([&] { upd.setBeschreibung(QStringLiteral("Alles neu")); }),
                  RuntimeError::MemberNotSupported);
        EXPECT_EQ(faultOf([&] { upd.setSprachcode(QStringLiteral("2")); }), RuntimeError::MemberNotSupported);
        upd.setName(QStringLiteral("Winter's"));
        clsUpdDBgeneric again;
        ASSERT_TRUE(open(again));
        EXPECT_EQ(again.name(), QStringLiteral("Winter's"));
        EXPECT_EQ(again.beschreibung(), QStringLiteral("Neue Rezepte"));
        EXPECT_EQ(again.sprachcode(), QStringLiteral("deutsch (1)"));
        EXPECT_EQ(again.version(), -schema);
    }
}

TEST_F(clsUpdDBgenericTest, OtherFilesDoNotOpen) {
    UpdDbBuilder(dbPath, 234).sample();
    clsUpdDBgeneric upd;
    EXPECT_FALSE(upd.open_db(dbPath, account.user, QStringLiteral("falsch"), DbBuilder::workgroupPath()));
    EXPECT_FALSE(open(upd, QStringLiteral("C:\\Daten\\fehlt.mdb")));
    root.writeFile(QStringLiteral("C:\\Daten\\text.mdb"), "keine Datenbank");
    EXPECT_FALSE(open(upd, QStringLiteral("C:\\Daten\\text.mdb")));
    DbBuilder::createDatabase(QStringLiteral("C:\\Daten\\leer.mdb"),
                              QStringLiteral("CREATE TABLE x (a INTEGER)"));
    EXPECT_FALSE(open(upd, QStringLiteral("C:\\Daten\\leer.mdb"))); // no Ordinationsdaten
    expectNoReader(upd);
    EXPECT_TRUE(open(upd));
}

// Two rows join their numbers into one text that is no number; a Null row does not count.
TEST_F(clsUpdDBgenericTest, TwoMetaDataRows) {
    for (const int schema : {235, 228}) {
        UpdDbBuilder builder(dbPath, schema);
        builder.insert(QStringLiteral("Ordinationsdaten"), {{QStringLiteral("DB"), Value::null()}});
        clsUpdDBgeneric upd;
        EXPECT_TRUE(open(upd));
        EXPECT_EQ(upd.version(), -schema);
        builder.run(QStringLiteral("UPDATE Ordinationsdaten SET DB=?"), {-schema});
        EXPECT_FALSE(open(upd));
        builder.run(QStringLiteral("DELETE FROM Ordinationsdaten"));
        EXPECT_FALSE(open(upd));
    }
}

// A failed open drops the reader but keeps version and typ of the last database opened.
TEST_F(clsUpdDBgenericTest, AFailedOpenDropsTheReaderAndKeepsTheSchema) {
    UpdDbBuilder(dbPath, 235).sample();
    UpdDbBuilder(QStringLiteral("C:\\Daten\\alt.mdb"), 235)
        .run(QStringLiteral("UPDATE Ordinationsdaten SET DB=-230"));
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    const std::shared_ptr<clsDatabase> held = upd.db();
    EXPECT_FALSE(open(upd, QStringLiteral("C:\\Daten\\alt.mdb")));
    EXPECT_EQ(upd.version(), -235);
    EXPECT_EQ(upd.typ(), QStringLiteral("TalvoUpdate DB Version 235"));
    expectNoReader(upd);
    EXPECT_EQ(held->cn()->state(), 1); // a caller's reference stays usable
    ASSERT_TRUE(open(upd));
    EXPECT_NE(upd.db(), held);
}

// The facade fills in its defaults and passes every argument on.
TEST_F(clsUpdDBgenericTest, DefaultsArePassedOn) {
    UpdDbBuilder(dbPath, 235).sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    EXPECT_EQ(column(upd.SubstanzKategorien(), "KatNr"), QStringLiteral("2,1")); // 0: the roots
    EXPECT_EQ(sortedColumn(upd.RezeptKategorien(), "KatNr"), QStringLiteral("5,6"));
    EXPECT_EQ(upd.exportSubstanz().size(), 2); // -1 without the ATK part
    EXPECT_EQ(upd.exportSubstanz()[0]->recordCount(), 4);
    const RowSetList recipes = upd.exportRezept(); // -1: all recipes
    ASSERT_EQ(recipes.size(), 4);
    EXPECT_EQ(recipes[0]->recordCount(), 4);
    EXPECT_EQ(upd.exportSequenz()[0]->recordCount(), 2);
    EXPECT_EQ(upd.exportSubstanzKategorie()->recordCount(), 4);
    EXPECT_EQ(upd.exportSubstanzKategorieZuordnung()->recordCount(), 4);
    EXPECT_EQ(upd.exportRezeptKategorie()->recordCount(), 4);
    EXPECT_EQ(upd.exportRezeptKategorieZuordnung()->recordCount(), 3);
}

// The setters go through the reader into the update database.
TEST_F(clsUpdDBgenericTest, SettingTheLanguageWritesTheDatabase) {
    UpdDbBuilder(dbPath, 233).sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    EXPECT_EQ(upd.sprachcode(), QStringLiteral("deutsch (1)"));
    upd.setSprachcode(QStringLiteral("2"));
    upd.setName(QStringLiteral("Winter"));
    upd.setBeschreibung(QStringLiteral("Alles neu"));

    clsUpdDBgeneric again;
    ASSERT_TRUE(open(again));
    EXPECT_EQ(again.sprachcode(), QStringLiteral("englisch (2)"));
    EXPECT_EQ(again.name(), QStringLiteral("Winter"));
    EXPECT_EQ(again.beschreibung(), QStringLiteral("Alles neu"));
}

// A read answers none or raises a fault: no rows, no crash.
bool readFails(const std::function<RowSetPtr()>& read) {
    RowSetPtr rs;
    return UpdDbFixture::faultOf([&] { rs = read(); }) != 0 || !rs;
}

// Update databases come from outside: a damaged file, or one that lacks its tables, fails to open
// or fails the read that meets the damage; the tables that are whole still read.
TEST_F(clsUpdDBgenericTest, DamagedFilesFailToOpenOrFailTheirReads) {
    for (const DamagedDb& c : DamagedDb::cases()) {
        UpdDbBuilder(dbPath, 235).sample();
        c.damage(root.native(dbPath));
        clsUpdDBgeneric upd;
        EXPECT_FALSE(open(upd)) << c.what;
        expectNoReader(upd);
    }

    const DamagedDb substances = DamagedDb::overTable(QStringLiteral("Substanzbeschreibung"));
    UpdDbBuilder(dbPath, 235).sample();
    substances.damage(root.native(dbPath));
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    EXPECT_TRUE(readFails([&] { return upd.Substanzen(0); }));
    EXPECT_FALSE(readFails([&] { return upd.Kategorien_Rezept(20); }));
    EXPECT_NE(faultOf([&] { upd.exportSubstanz(-1, true); }), 0);
    EXPECT_EQ(sortedColumn(upd.RezeptKategorien(), "KatNr"), QStringLiteral("5,6"));

    DbBuilder::createDatabase(dbPath, QStringLiteral("CREATE TABLE Ordinationsdaten (DB INTEGER);"
                                                     "INSERT INTO Ordinationsdaten VALUES (-235);"));
    clsUpdDBgeneric bare;
    ASSERT_TRUE(open(bare)); // only the schema number is there
    const std::function<RowSetPtr()> reads[] = {
        [&] { return bare.Substanzen(0); },
        [&] { return bare.Rezepte(0); },
        [&] { return bare.Sequenzen(); },
        [&] { return bare.SubstanzKategorien(); },
        [&] { return bare.RezeptDetail(20); },
        [&] { return bare.exportSubstanzKategorieZuordnung(); },
        [&] { return bare.exportRezeptKategorie(); },
    };
    for (const auto& read : reads)
        EXPECT_TRUE(readFails(read));
    EXPECT_NE(faultOf([&] { bare.exportRezept(); }), 0);
    EXPECT_NE(faultOf([&] { bare.exportSequenz(); }), 0);
}

// The facade reads through a read-only connection: a statement cannot change the file.
TEST_F(clsUpdDBgenericTest, TheUpdateDatabaseIsOpenForReadingOnly) {
    UpdDbBuilder(dbPath, 235).sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    const QString substances = sortedColumn(upd.Substanzen(0), "SubNr");
    EXPECT_EQ(upd.db()->execute(QStringLiteral("DELETE FROM Substanzbeschreibung")), nullptr);
    EXPECT_EQ(upd.db()->execute(QStringLiteral("UPDATE Ordinationsdaten SET DB = 1")), nullptr);
    clsUpdDBgeneric again;
    ASSERT_TRUE(open(again));
    EXPECT_EQ(again.version(), -235);
    EXPECT_EQ(sortedColumn(again.Substanzen(0), "SubNr"), substances);
    EXPECT_FALSE(substances.isEmpty());
}

// A crafted update database cannot make opening or reading it run a function of the program: its
// views and triggers may not call one.
TEST_F(clsUpdDBgenericTest, ACraftedUpdateDatabaseRunsNoFunctionOfTheProgram) {
    SpyFunction spy;
    struct Case {
        const char* what;
        QStringList statements;
        bool opens;
        std::function<void(clsUpdDBgeneric&)> use;
    } cases[] = {
        {"meta data as a view",
         {"ALTER TABLE Ordinationsdaten RENAME TO od",
          "CREATE VIEW Ordinationsdaten AS SELECT spy(DB) AS DB, * FROM od"},
         false,
         nullptr},
        {"substances as a view",
         {"ALTER TABLE Substanzbeschreibung RENAME TO sb",
          "CREATE VIEW Substanzbeschreibung AS SELECT * FROM sb WHERE spy(1)"},
         true,
         [](clsUpdDBgeneric& upd) { EXPECT_TRUE(readFails([&] { return upd.Substanzen(0); })); }},
        {"a trigger on the meta data",
         {"CREATE TRIGGER named AFTER UPDATE ON Ordinationsdaten BEGIN SELECT spy(new.DB); END"},
         true,
         [](clsUpdDBgeneric& upd) {
             upd.setName(QStringLiteral("Winter"));
             EXPECT_EQ(upd.name(), QStringLiteral("Herbst-Update")); // the trigger failed the change
         }},
    };
    for (const Case& c : cases) {
        UpdDbBuilder builder(dbPath, 235);
        builder.sample();
        for (const QString& statement : c.statements)
            builder.run(statement);
        clsUpdDBgeneric upd;
        EXPECT_EQ(open(upd), c.opens) << c.what;
        if (c.use)
            c.use(upd);
        EXPECT_EQ(spy.calls(), 0) << c.what;
    }
    // The function is there: the program's own statements reach it.
    clsUpdDBgeneric upd;
    ASSERT_TRUE(open(upd));
    EXPECT_EQ(upd.db()->execute(QStringLiteral("SELECT spy(1)"))->value(0).toInt32(), 1);
    EXPECT_EQ(spy.calls(), 1);
}

} // namespace
