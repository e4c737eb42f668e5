// What the readers of schemas 227 to 235 answer on the sample update (see UpdDbBuilder::sample)
// and on broken ones: the queries of the contents tree, the argument rules of the exports, the
// meta data, the single-recipe path and the faults.
#include "UpdDbFixture.h"

#include "updatedb/clsUpdDB235.h"

#include <optional>

namespace {

// What sets the schemas apart in the tests below.
struct Schema {
    int number;
    bool changeLog;     // the substance export carries the change log
    bool atk;           // the ATK part comes when asked for
    bool sources;       // ... with the sources of supply
    bool versionPairs;  // the recipe export carries them
    bool sequences;     // the update carries therapy sequences
    bool entryNames;    // RezeptDetail reads the entry columns the update has
    int recipeElements; // length of the recipe export
    const char* unknownLanguage;
};

Schema schemaOf(int number) {
    const bool old = number <= 228;
    return {number,
            number >= 234,
            !old,
            number >= 233,
            number >= 231,
            !old,
            old || number >= 233,
            number == 235   ? 4
            : number >= 231 ? 3
                            : 2,
            number >= 231 ? "keiner / unbekannt" : "keiner"};
}

class UpdDBReaderTest : public ::testing::TestWithParam<int>, public UpdDbFixture {
protected:
    void SetUp() override {
        builder = std::make_unique<UpdDbBuilder>(dbPath, schema());
        builder->sample();
    }

    int schema() const { return GetParam(); }
    Schema traits() const { return schemaOf(GetParam()); }
    // The columns of Rezeptdetails that name the recipe and the entry.
    QString recipeColumn() const {
        return schema() <= 228 ? QStringLiteral("[Rez#]") : QStringLiteral("RezNr");
    }

    // Opens the update built so far.
    clsUpdDBgeneric& upd() {
        if (!m_open) {
            EXPECT_TRUE(open(m_upd));
            m_open = true;
        }
        return m_upd;
    }

    std::unique_ptr<UpdDbBuilder> builder;

private:
    clsUpdDBgeneric m_upd;
    bool m_open = false;
};

struct QueryCase {
    const char* what;
    std::function<RowSetPtr(clsUpdDBgeneric&)> query;
    const char* field;
    const char* rows; // in the row set's order
};

TEST_P(UpdDBReaderTest, QueriesOfTheContentsTree) {
    const QueryCase cases[] = {
        // Categories: 0 the roots (substances by name), -1 the update's top categories.
        {"SubstanzKategorien()", [](auto& u) { return u.SubstanzKategorien(); }, "KatBezeichnung",
         "Allergene,Organe"},
        {"SubstanzKategorien(-1)", [](auto& u) { return u.SubstanzKategorien(-1); }, "KatNr", "4"},
        {"SubstanzKategorien(1)", [](auto& u) { return u.SubstanzKategorien(1); }, "KatNr", "3"},
        {"RezeptKategorien(-1)", [](auto& u) { return u.RezeptKategorien(-1); }, "KatNr", "9"},
        {"RezeptKategorien(5)", [](auto& u) { return u.RezeptKategorien(5); }, "KatNr", "8"},
        // Substances and recipes: -1 those of categories the update lacks, any other number not
        // above 0 all of them (by name), above 0 those of the category.
        {"Substanzen(-1)", [](auto& u) { return u.Substanzen(-1); }, "SubNr", "12"},
        {"Substanzen(-5)", [](auto& u) { return u.Substanzen(-5); }, "SubBezeichnung",
         "Birke,Leberzelle,Ohne,Quarz"},
        {"Substanzen(0)", [](auto& u) { return u.Substanzen(0); }, "SubNr", "10,11,13,12"},
        {"Substanzen(4)", [](auto& u) { return u.Substanzen(4); }, "SubNr", "10"},
        {"Rezepte(-1)", [](auto& u) { return u.Rezepte(-1); }, "Nr", "22"},
        {"Rezepte(-7)", [](auto& u) { return u.Rezepte(-7); }, "Bezeichnung", "Basis,Dritte,Kombi,Kreis"},
        {"Rezepte(8)", [](auto& u) { return u.Rezepte(8); }, "Nr", "21"},
    };
    for (const QueryCase& c : cases)
        EXPECT_EQ(column(c.query(upd()), c.field), QString::fromLatin1(c.rows)) << c.what;

    // Schemas 227 and 228 carry no sequences and list their recipe categories by name; elsewhere
    // nothing fixes that order.
    if (traits().sequences) {
        EXPECT_EQ(column(upd().Sequenzen(), "Bezeichnung"), QStringLiteral("Morgens,Abends"));
        EXPECT_EQ(sortedColumn(upd().RezeptKategorien(), "KatNr"), QStringLiteral("5,6"));
        // The steps of all sequences, whatever the number.
        EXPECT_EQ(sortedColumn(upd().SequenzDetail(31), "Rez#"), QStringLiteral("20,21"));
    } else {
        EXPECT_EQ(upd().Sequenzen(), nullptr);
        EXPECT_EQ(upd().SequenzDetail(31), nullptr);
        EXPECT_EQ(column(upd().RezeptKategorien(), "KatBezeichnung"), QStringLiteral("Alt,Standard"));
    }
    EXPECT_EQ(sortedColumn(upd().Kategorien_Substanz(10), "KatNr"), QStringLiteral("1,4"));
    EXPECT_EQ(sortedColumn(upd().Kategorien_Substanz(12), "KatNr"), QString()); // its category is not carried
    EXPECT_EQ(sortedColumn(upd().Kategorien_Rezept(21), "KatNr"), QStringLiteral("8"));
    // The entries of recipe 21 and of its parts 20 and 22, named by recipe or substance. Schemas
    // 229 to 232 ask for the columns [Rez#] and [Sub#], which their updates do not have.
    const RowSetPtr names = upd().RezeptDetail(21);
    if (!traits().entryNames) {
        EXPECT_EQ(names, nullptr);
        return;
    }
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(sortedColumn(names, "Bezeichnung"), QStringLiteral("Basis,Birke,Leberzelle,Ohne,Quarz"));
    ASSERT_EQ(names->fieldCount(), 3);
    names->find(schema() <= 228 ? QStringLiteral("[Sub#] = 20") : QStringLiteral("SubNr = 20"));
    ASSERT_FALSE(names->eof());
    EXPECT_EQ(names->value(u"Bezeichnung").toText(), QStringLiteral("Basis"));
    EXPECT_EQ(names->value(u"Eintrag").toInt32(), 1);
}

struct ArgumentCase {
    const char* what;
    std::function<RowSetPtr(clsUpdDBgeneric&)> export_;
    const char* field;
    const char* rows; // sorted
};

// Exactly -1 means "not given"; any other number is used as given.
TEST_P(UpdDBReaderTest, ArgumentRulesOfTheCategoryExports) {
    const ArgumentCase cases[] = {
        {"substance categories, all", [](auto& u) { return u.exportSubstanzKategorie(-1, -1); }, "KatNr",
         "1,2,3,4"},
        {"of substance 10", [](auto& u) { return u.exportSubstanzKategorie(10, -1); }, "KatNr", "1,4"},
        {"category 3 wins", [](auto& u) { return u.exportSubstanzKategorie(10, 3); }, "KatNr", "3"},
        {"category 3", [](auto& u) { return u.exportSubstanzKategorie(-1, 3); }, "KatNr", "3"},
        {"of substance -5", [](auto& u) { return u.exportSubstanzKategorie(-5, -1); }, "KatNr", ""},
        {"recipe categories, all", [](auto& u) { return u.exportRezeptKategorie(-1, -1); }, "KatNr",
         "5,6,8,9"},
        {"of recipe 21", [](auto& u) { return u.exportRezeptKategorie(21, -1); }, "KatNr", "8"},
        {"recipe category 6", [](auto& u) { return u.exportRezeptKategorie(21, 6); }, "KatNr", "6"},
        {"assignments, all", [](auto& u) { return u.exportSubstanzKategorieZuordnung(); }, "SubNr",
         "10,10,11,12"},
        {"of substance 10", [](auto& u) { return u.exportSubstanzKategorieZuordnung(10, -1); }, "KatNr",
         "1,4"},
        {"of 11 to 3", [](auto& u) { return u.exportSubstanzKategorieZuordnung(11, 3); }, "Reihenfolge", "1"},
        {"substance -1 to 3", [](auto& u) { return u.exportSubstanzKategorieZuordnung(-1, 3); }, "SubNr", ""},
        {"recipe assignments", [](auto& u) { return u.exportRezeptKategorieZuordnung(); }, "RezNr",
         "20,21,22"},
        {"of recipe 21", [](auto& u) { return u.exportRezeptKategorieZuordnung(21, -1); }, "KatNr", "8"},
        {"of 21 to 8", [](auto& u) { return u.exportRezeptKategorieZuordnung(21, 8); }, "RezNr", "21"},
        {"recipe -1 to 8", [](auto& u) { return u.exportRezeptKategorieZuordnung(-1, 8); }, "RezNr", ""},
    };
    for (const ArgumentCase& c : cases)
        EXPECT_EQ(sortedColumn(c.export_(upd()), c.field), QString::fromLatin1(c.rows)) << c.what;
}

// One substance narrows every element but the sources of supply; the groups by their number.
// Schemas 227 and 228 give the substances alone, whether the ATK part is asked for or not.
TEST_P(UpdDBReaderTest, SubstanceExportNarrowsToOneSubstance) {
    const char* keys[] = {"SubNr", "SubNr", "ATKNr", "InhaltNr", "InhaltNr", "ATKNr", "RezNr", "BQID"};
    QList<QStringList> expected = {
        {"12", "12", "12", "100,101", "100,101", "10", "20", "1,2"}, // substance 12
        {"10", "10", "10", "100", "100", "", "", "1,2"},             // substance 10: no group 10, no remark
        {"10,11,12,13", "10,12", "10,12", "100,101", "100,100,101", "10", "20", "1,2"}, // -5: all
    };
    QList<int> indexes = {0, 1, 2, 3, 4, 5, 6, 7};
    if (!traits().sources)
        indexes.removeLast();
    if (!traits().changeLog)
        indexes.removeAt(1);
    if (!traits().atk)
        indexes = {0};
    const qint32 numbers[] = {12, 10, -5};
    for (int n = 0; n < 3; ++n) {
        const RowSetList list = upd().exportSubstanz(numbers[n], true);
        ASSERT_EQ(list.size(), indexes.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(sortedColumn(list[i], keys[indexes[i]]), expected[n][indexes[i]])
                << "substance " << numbers[n] << " element " << i;
    }
    // The substance's file travels as the update stores it.
    const RowSetPtr substance = upd().exportSubstanz(10)[0];
    EXPECT_EQ(substance->value(u"subfile").toBytes(),
              UpdDbBuilder::storedFile(QByteArray("K7\x80\xff\x00z", 6)));
    EXPECT_EQ(substance->value(u"SubFile").toBytes().mid(4, 2), QByteArray("\xac\x20", 2)); // "€"
    EXPECT_TRUE(upd().exportSubstanz(13)[0]->value(u"SubFile").isNull());
    EXPECT_EQ(upd().exportSubstanz(77)[0]->recordCount(), 0);
}

struct LanguageCase {
    Value code;
    const char* text;
};

TEST_P(UpdDBReaderTest, MetaData) {
    EXPECT_EQ(upd().name(), QStringLiteral("Herbst-Update"));
    EXPECT_EQ(upd().beschreibung(), QStringLiteral("Neue Rezepte"));
    EXPECT_EQ(upd().dateiname(), dbPath);

    const char* unknown = traits().unknownLanguage;
    const LanguageCase cases[] = {
        {qint16(1), "deutsch (1)"}, {qint16(2), "englisch (2)"}, {qint16(3), unknown},
        {Value::null(), unknown},   {QString(), unknown},
    };
    for (const LanguageCase& c : cases) {
        builder->meta(Value::null(), Value::null(), c.code);
        EXPECT_EQ(upd().sprachcode(), QString::fromUtf8(c.text)) << c.text;
    }
    EXPECT_EQ(upd().name(), QString());
    EXPECT_EQ(upd().beschreibung(), QString());

    // Two rows join their codes into one number; a code that is no number is a fault.
    builder->meta(QStringLiteral("A"), Value::null(), qint16(1));
    builder->insert(QStringLiteral("Ordinationsdaten"), {{QStringLiteral("sprachcode"), qint16(2)}});
    EXPECT_EQ(upd().sprachcode(), QString::fromUtf8(unknown));
    EXPECT_EQ(upd().name(), QStringLiteral("A"));
    builder->meta(QStringLiteral("A"), Value::null(), QStringLiteral("de"));
    EXPECT_EQ(faultOf([&] { upd().sprachcode(); }), RuntimeError::TypeMismatch);

    // Without a row the name is a fault, the language unknown.
    builder->run(QStringLiteral("DELETE FROM Ordinationsdaten"));
    EXPECT_EQ(faultOf([&] { upd().name(); }), RuntimeError::NoCurrentRow);
    EXPECT_EQ(upd().sprachcode(), QString::fromUtf8(unknown));
}

// The setters bind their values, so a quote is stored, not a broken statement. Schemas 227 and 228
// can set the name alone: the other setters are unsupported members.
TEST_P(UpdDBReaderTest, SettersStoreTheirValues) {
    upd().setName(QStringLiteral("O'Brien"));
    if (schema() <= 228) {
        EXPECT_EQ(faultOf([&] { upd().setBeschreibung(QStringLiteral("x")); }),
                  RuntimeError::MemberNotSupported);
        EXPECT_EQ(faultOf([&] { upd().setSprachcode(QStringLiteral("2")); }),
                  RuntimeError::MemberNotSupported);
        EXPECT_EQ(upd().name(), QStringLiteral("O'Brien"));
        EXPECT_EQ(upd().beschreibung(), QStringLiteral("Neue Rezepte"));
        EXPECT_EQ(upd().sprachcode(), QStringLiteral("deutsch (1)"));
        return;
    }
    upd().setBeschreibung(QStringLiteral("x' OR '1'='1"));
    upd().setSprachcode(QStringLiteral("2"));
    EXPECT_EQ(upd().name(), QStringLiteral("O'Brien"));
    EXPECT_EQ(upd().beschreibung(), QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(upd().sprachcode(), QStringLiteral("englisch (2)"));
    EXPECT_EQ(upd().db()->execute(QStringLiteral("SELECT DB FROM Ordinationsdaten"))->value(0).toInt32(),
              -schema());
    // Whatever the setter takes reads back: a whole number from 0 to 32767, blanks around it
    // allowed. Anything else writes nothing, reports nothing, and the code stays readable.
    const char* unknown = traits().unknownLanguage;
    const struct {
        const char* code;
        std::optional<qint16> stored; // none: refused
        const char* text;
    } codes[] = {
        {"0", 0, unknown},
        {"1", 1, "deutsch (1)"},
        {"32767", 32767, unknown},
        {" 7 ", 7, unknown},
        {"\t1\t", 1, "deutsch (1)"},
        {"+2", 2, "englisch (2)"},
        {"-3", std::nullopt, "englisch (2)"},
        {"-0", std::nullopt, "englisch (2)"},
        {"32768", std::nullopt, "englisch (2)"},
        {"70000", std::nullopt, "englisch (2)"},
        {"1.0", std::nullopt, "englisch (2)"},
        {"1e0", std::nullopt, "englisch (2)"},
        {"", std::nullopt, "englisch (2)"},
        {" ", std::nullopt, "englisch (2)"},
        {"de", std::nullopt, "englisch (2)"},
        {"1 2", std::nullopt, "englisch (2)"},
        {"1; DROP TABLE x", std::nullopt, "englisch (2)"},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(std::string("code \"") + c.code + "\"");
        upd().setSprachcode(QStringLiteral("2"));
        EXPECT_EQ(faultOf([&] { upd().setSprachcode(QString::fromLatin1(c.code)); }), 0);
        EXPECT_EQ(faultOf([&] { upd().sprachcode(); }), 0);
        EXPECT_EQ(upd().sprachcode(), QString::fromUtf8(c.text));
        const RowSetPtr stored = upd().db()->execute(
            QStringLiteral("SELECT typeof(sprachcode), sprachcode FROM Ordinationsdaten"));
        EXPECT_EQ(stored->value(0).toText(), QStringLiteral("integer"));
        EXPECT_EQ(stored->value(1).toInt32(), c.stored.value_or(2));
    }
}

// One recipe comes with its two parts when both are above 0; a part that names no recipe, or one
// that leads back to a recipe on the way, adds nothing. The row is read whole: fields the table
// lacks stay Null.
TEST_P(UpdDBReaderTest, SingleRecipeWithItsParts) {
    builder->recipe(24, QStringLiteral("Ring A"), {}, 25, 20);
    builder->recipe(25, QStringLiteral("Ring B"), {}, 24, 22);
    builder->recipe(26, QStringLiteral("Halb"), {}, 98, 20);
    builder->recipe(27, QStringLiteral("Null"), {}, 20, 0)
        .run(QStringLiteral("UPDATE Rezept SET Nr_P=NULL WHERE Nr=27"));
    const struct {
        qint32 nr;
        const char* rows;
    } cases[] = {
        {21, "20,22,21"}, {20, "20"}, {23, "20,23"}, {24, "22,20,24"}, {26, "20,26"}, {27, "27"},
    };
    for (const auto& c : cases) {
        const RowSetList list = upd().exportRezept(c.nr);
        ASSERT_NE(list[0], nullptr) << c.nr;
        EXPECT_EQ(column(list[0], "RezNr"), QString::fromLatin1(c.rows)) << c.nr;
    }

    const RowSetList kombi = upd().exportRezept(21);
    EXPECT_EQ(sortedColumn(kombi[1], "RezNr"), QStringLiteral("20,20,21,21,22"));
    if (traits().versionPairs) {
        EXPECT_EQ(sortedColumn(kombi[2], "VersOld"), QStringLiteral("15,17")); // one pair per recipe
    }

    // Translate is copied on this path, also by schemas 227 and 228.
    const RowSetPtr basis = upd().exportRezept(20)[0];
    EXPECT_EQ(basis->value(u"Bezeichnung").toText(), QStringLiteral("Basis"));
    EXPECT_TRUE(basis->value(u"Translate").toBool());
    if (schema() <= 228) {
        EXPECT_EQ(basis->fieldCount(), 13);
    } else {
        EXPECT_EQ(basis->value(u"RezFile").toBytes(), UpdDbBuilder::storedFile(QByteArray("REZ\x01\x80", 5)));
        for (const char16_t* absent : {u"MK_Schema_ID", u"PatInfo", u"MedInfo"})
            EXPECT_TRUE(basis->value(absent).isNull());
    }

    const RowSetList none = upd().exportRezept(99);
    EXPECT_EQ(none.size(), traits().recipeElements);
    for (const RowSetPtr& rs : none)
        EXPECT_EQ(rs, nullptr);
}

// The head of a chain whose recipes name the next one: the first rows of its parts are the chain's
// last recipe, and the entries follow the rows. A chain that names the next recipe twice is walked
// once per recipe (walking both names would double the work at every step).
void expectChainHead(UpdDbBuilder& builder, clsUpdDBgeneric& upd, qint32 count, bool nextTwice) {
    const QString recipeColumn = builder.schema() <= 228 ? QStringLiteral("[Rez#]") : QStringLiteral("RezNr");
    builder.run(QStringLiteral("DELETE FROM Rezept WHERE Nr >= 1000"))
        .run(QStringLiteral("DELETE FROM Rezeptdetails WHERE %1 >= 1000").arg(recipeColumn));
    const qint32 last = 1000 + count - 1;
    builder.recipeChain(1000, count, nextTwice).entry(last, 10);
    const RowSetList list = upd.exportRezept(1000);
    ASSERT_NE(list[0], nullptr) << count;
    // A part that names the recipe itself adds nothing.
    const QString expected =
        nextTwice ? QStringLiteral("%1,%1,1000").arg(last) : QStringLiteral("%1,1000").arg(last);
    EXPECT_EQ(UpdDbFixture::column(list[0], "RezNr"), expected) << count;
    EXPECT_EQ(list[0]->value(u"Bezeichnung").toText(), QStringLiteral("Kette %1").arg(last));
    EXPECT_EQ(list[1]->recordCount(), nextTwice ? 2 : 1) << count;
}

TEST_P(UpdDBReaderTest, SingleRecipeAtTheHeadOfAChain) {
    for (const bool nextTwice : {true, false})
        expectChainHead(*builder, upd(), 30, nextTwice);
}

// Far deeper than a recursion of the walk could go on the stack.
TEST(UpdDBReaderChain, HundredThousandRecipesDeep) {
    UpdDbFixture f;
    UpdDbBuilder builder(UpdDbFixture::dbPath, 235);
    builder.sample();
    clsUpdDBgeneric upd;
    ASSERT_TRUE(f.open(upd));
    expectChainHead(builder, upd, 100000, true);
}

// All recipes are the database row set of the table; schemas 227 and 228 copy them, leaving
// Translate Null.
TEST_P(UpdDBReaderTest, AllRecipesAndSequences) {
    const RowSetList recipes = upd().exportRezept(-1);
    ASSERT_EQ(recipes.size(), traits().recipeElements);
    if (schema() <= 228) {
        EXPECT_EQ(recipes[0]->kind(), RowSet::Kind::Memory);
        EXPECT_EQ(column(recipes[0], "RezNr"), QStringLiteral("20,21,22,23"));
        EXPECT_EQ(column(recipes[0], "Translate"), QStringLiteral("Null,Null,Null,Null"));
        EXPECT_EQ(column(recipes[0], "Nr_A"), QStringLiteral("0,20,0,23"));
    } else {
        EXPECT_EQ(recipes[0]->kind(), RowSet::Kind::Query);
        EXPECT_EQ(column(recipes[0], "Nr"), column(recipes[0], "RezNr"));
        EXPECT_EQ(column(recipes[0], "Translate"), QStringLiteral("True,True,True,True"));
    }
    EXPECT_EQ(recipes[0]->value(u"RezNr").toInt32(), 20); // handed on at its first row
    EXPECT_EQ(sortedColumn(recipes[1], "SubNr"), QStringLiteral("10,11,12,13,20"));
    if (traits().versionPairs) {
        EXPECT_EQ(column(recipes[2], "VersOld"), QStringLiteral("15,17"));
    }
    if (schema() == 235) {
        EXPECT_EQ(sortedColumn(recipes[3], "SchemaID"), QStringLiteral("S1,S2"));
        EXPECT_EQ(column(upd().exportRezept(20)[3], "Beschreibungstext"), QStringLiteral("Schema S1"));
    }

    if (!traits().sequences) {
        for (const qint32 nr : {-1, 30}) {
            const RowSetList none = upd().exportSequenz(nr);
            EXPECT_EQ(none, (RowSetList{nullptr, nullptr})) << nr;
        }
        return;
    }
    const RowSetList all = upd().exportSequenz();
    EXPECT_EQ(column(all[0], "SqzNr"), QStringLiteral("30,31"));
    EXPECT_EQ(column(all[1], "Rez#"), QStringLiteral("20,21"));
    const RowSetList one = upd().exportSequenz(31);
    EXPECT_EQ(column(one[0], "Bezeichnung"), QStringLiteral("Abends"));
    EXPECT_EQ(one[1]->recordCount(), 0);
    EXPECT_EQ(upd().exportSequenz(32)[1], nullptr);
}

// A missing table: an absent element where the export hands the statement's row set on, an empty
// copy where the schema allows it, else the object-not-set fault.
TEST_P(UpdDBReaderTest, MissingTables) {
    const Schema t = traits();
    // ATK groups: absent from schemas 234 and 235, an empty copy from 229 to 233.
    builder->run(QStringLiteral("DROP TABLE IF EXISTS ATK_Gruppe"));
    if (t.atk) {
        const RowSetList substances = upd().exportSubstanz(-1, true);
        const RowSetPtr groups = substances[t.changeLog ? 5 : 4];
        if (t.changeLog) {
            EXPECT_EQ(groups, nullptr);
        } else {
            ASSERT_NE(groups, nullptr);
            EXPECT_EQ(groups->recordCount(), 0);
            EXPECT_EQ(groups->fieldCount(), schema() == 233 ? 5 : schema() == 229 ? 3 : 4);
        }
    }

    // ATK records: absent from 234 and 235, an empty copy from 231 to 233, a fault of 229.
    builder->run(QStringLiteral("DROP TABLE IF EXISTS ATK"))
        .run(QStringLiteral("DROP TABLE IF EXISTS RezeptVersionUpdate"));
    if (schema() == 229) {
        EXPECT_EQ(faultOf([&] { upd().exportSubstanz(-1, true); }), RuntimeError::ObjectNotSet);
    } else if (t.atk) {
        const RowSetList substances = upd().exportSubstanz(-1, true);
        ASSERT_EQ(substances.size(), 6 + (t.changeLog ? 1 : 0) + (t.sources ? 1 : 0));
        const RowSetPtr atk = substances[t.changeLog ? 2 : 1];
        if (t.changeLog) {
            EXPECT_EQ(atk, nullptr);
        } else {
            ASSERT_NE(atk, nullptr);
            EXPECT_EQ(atk->fieldCount(), 12);
            EXPECT_EQ(atk->recordCount(), 0);
        }
        EXPECT_EQ(substances.last()->recordCount(), t.sources ? 2 : 1); // the others are still made
    }
    EXPECT_EQ(upd().exportSubstanz(-1, false).size(), t.changeLog ? 2 : 1);
    if (t.versionPairs) {
        EXPECT_EQ(faultOf([&] { upd().exportRezept(-1); }), RuntimeError::ObjectNotSet);
    } else {
        EXPECT_EQ(upd().exportRezept(-1)[1]->recordCount(), 5);
    }

    builder->run(QStringLiteral("DROP TABLE Kategoriebeschreibung"))
        .run(QStringLiteral("DROP TABLE IF EXISTS ATK_Detail"));
    EXPECT_EQ(upd().exportSubstanzKategorie(), nullptr);
    EXPECT_EQ(upd().SubstanzKategorien(), nullptr);
    EXPECT_EQ(upd().exportSubstanz(-1, false).size(), t.changeLog ? 2 : 1);
    if (!t.atk) {
        EXPECT_EQ(upd().exportSubstanz(-1, true).size(), 1); // reads no ATK table
    } else if (t.changeLog) {
        EXPECT_EQ(upd().exportSubstanz(-1, true)[4], nullptr);
    } else {
        EXPECT_EQ(faultOf([&] { upd().exportSubstanz(-1, true); }), RuntimeError::ObjectNotSet);
    }

    builder->run(QStringLiteral("DROP TABLE IF EXISTS TherapieSequenzDetails"))
        .run(QStringLiteral("DROP TABLE Substanzbeschreibung"))
        .run(QStringLiteral("DROP TABLE Rezeptdetails"));
    if (t.sequences) {
        EXPECT_EQ(faultOf([&] { upd().exportSequenz(); }), RuntimeError::ObjectNotSet);
    } else {
        EXPECT_EQ(upd().exportSequenz(), (RowSetList{nullptr, nullptr})); // reads nothing
    }
    EXPECT_EQ(faultOf([&] { upd().exportSubstanz(); }), RuntimeError::ObjectNotSet);
    EXPECT_EQ(faultOf([&] { upd().exportRezept(-1); }), RuntimeError::ObjectNotSet);
    builder->run(QStringLiteral("DROP TABLE Rezept"));
    EXPECT_EQ(faultOf([&] { upd().exportRezept(-1); }), RuntimeError::ObjectNotSet);
    builder->run(QStringLiteral("DROP TABLE Ordinationsdaten"));
    EXPECT_EQ(faultOf([&] { upd().name(); }), RuntimeError::ObjectNotSet);
}

// Entries whose recipe column has another name than the schema reads: the entries statement fails
// and ends the export with the object-not-set fault.
TEST_P(UpdDBReaderTest, EntriesWithoutTheRecipeColumnOfTheSchema) {
    const QString column = schema() <= 228 ? QStringLiteral("[Rez#]") : QStringLiteral("RezNr");
    builder->run(QStringLiteral("ALTER TABLE Rezeptdetails RENAME COLUMN %1 TO Rezept").arg(column));
    EXPECT_EQ(faultOf([&] { upd().exportRezept(-1); }), RuntimeError::ObjectNotSet);
    EXPECT_EQ(faultOf([&] { upd().exportRezept(20); }), RuntimeError::ObjectNotSet);
    // Without entries the recipes are still read.
    builder->run(QStringLiteral("DELETE FROM Rezept"));
    EXPECT_EQ(upd().exportRezept(-1), RowSetList(traits().recipeElements));
}

// Substances, recipes and substance categories are listed by name alike, without regard to case
// and umlauts included, also from an update file whose columns declare no collation (tables
// written by another tool).
TEST_P(UpdDBReaderTest, NamesSortWithoutRegardToCaseWhateverTheFileDeclares) {
    for (const char* table : {"Substanzbeschreibung", "Rezept", "Kategoriebeschreibung"}) {
        builder->run(QStringLiteral("ALTER TABLE %1 RENAME TO Alt").arg(QLatin1String(table)))
            .run(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM Alt").arg(QLatin1String(table)))
            .run(QStringLiteral("DROP TABLE Alt"));
    }
    const QString names = QStringLiteral("CASE %1 WHEN %2 THEN 'Birke' WHEN %3 THEN 'apfel' "
                                         "WHEN %4 THEN '\u00c4ther' ELSE '\u00e4pfel' END");
    builder
        ->run(QStringLiteral("UPDATE Substanzbeschreibung SET SubBezeichnung=") +
              names.arg("SubNr").arg(10).arg(11).arg(12))
        .run(QStringLiteral("UPDATE Rezept SET Bezeichnung=") + names.arg("Nr").arg(20).arg(21).arg(22))
        .run(QStringLiteral("UPDATE Kategoriebeschreibung SET KatBezeichnung=") +
             names.arg("KatNr").arg(3).arg(4).arg(2));
    const QString sorted = QStringLiteral("apfel,Birke,\u00e4pfel,\u00c4ther");
    EXPECT_EQ(column(upd().Substanzen(0), "SubBezeichnung"), sorted);
    EXPECT_EQ(column(upd().Rezepte(0), "Bezeichnung"), sorted);
    EXPECT_EQ(column(upd().SubstanzKategorien(0), "KatBezeichnung"), QStringLiteral("\u00e4pfel,\u00c4ther"));
}

// A recipe table with a recipe of no number (only a crafted update has one): copied with its Null,
// and no entries are found for it.
TEST_P(UpdDBReaderTest, ARecipeWithoutNumber) {
    builder->run(QStringLiteral("ALTER TABLE Rezept RENAME TO RezeptAlt"))
        .run(QStringLiteral("CREATE TABLE Rezept AS SELECT * FROM RezeptAlt WHERE Nr = 20"))
        .run(QStringLiteral("INSERT INTO Rezept (Nr, Bezeichnung) VALUES (NULL, 'Ohne Nummer')"));
    const RowSetList recipes = upd().exportRezept(-1);
    EXPECT_EQ(column(recipes[0], "RezNr"), QStringLiteral("20,Null"));
    EXPECT_EQ(sortedColumn(recipes[1], "SubNr"), QStringLiteral("10,11"));
}

// A value that does not fit its in-memory field is a fault of the export.
TEST_P(UpdDBReaderTest, ValuesThatDoNotFitTheirFields) {
    // Substance names hold 40 characters in schemas 227 and 228, else 50.
    const int nameSize = schema() <= 228 ? 40 : 50;
    builder->run(QStringLiteral("UPDATE Substanzbeschreibung SET SubBezeichnung=? WHERE SubNr=11"),
                 {QString(nameSize, u'x')});
    EXPECT_EQ(upd().exportSubstanz(11)[0]->value(u"SubBezeichnung").toText().size(), nameSize);
    builder->run(QStringLiteral("UPDATE Substanzbeschreibung SET SubBezeichnung=? WHERE SubNr=11"),
                 {QString(nameSize + 1, u'x')});
    EXPECT_EQ(faultOf([&] { upd().exportSubstanz(); }), RuntimeError::DatabaseError);
    EXPECT_EQ(upd().exportSubstanz(10)[0]->recordCount(), 1);
    // A byte of the update above the range of the entries' tiny whole number.
    for (const int weight : {300, 200}) {
        builder->run(QStringLiteral("UPDATE Rezeptdetails SET Gewicht=%1 WHERE %2=22")
                         .arg(weight)
                         .arg(recipeColumn()));
        EXPECT_EQ(faultOf([&] { upd().exportRezept(-1); }), RuntimeError::Overflow) << weight;
    }
    if (traits().sequences) {
        builder->run(QStringLiteral("UPDATE TherapieSequenzen SET Bezeichnung=? WHERE SqzNr=31"),
                     {QString(101, u'y')});
        EXPECT_EQ(faultOf([&] { upd().exportSequenz(); }), RuntimeError::DatabaseError);
    }
    // Null where a number belongs is copied as Null.
    builder->run(
        QStringLiteral("UPDATE Substanzbeschreibung SET SubBezeichnung='ok', Flags=NULL, SubTyp=NULL"));
    EXPECT_TRUE(upd().exportSubstanz(11)[0]->value(u"Flags").isNull());
}

INSTANTIATE_TEST_SUITE_P(Schemas, UpdDBReaderTest, ::testing::Values(227, 228, 229, 231, 232, 233, 234, 235));

// A reader whose schema lacks the setters of description and language refuses them.
TEST(UpdDBReaderSetters, MissingSettersAreUnsupportedMembers) {
    UpdDBProfile profile = clsUpdDB235::schemaProfile();
    profile.descriptionAndLanguageSetters = false;
    UpdDBReader reader(profile);
    EXPECT_EQ(UpdDbFixture::faultOf([&] { reader.setBeschreibung(QStringLiteral("x")); }),
              RuntimeError::MemberNotSupported);
    EXPECT_EQ(UpdDbFixture::faultOf([&] { reader.setSprachcode(QStringLiteral("1")); }),
              RuntimeError::MemberNotSupported);
}

} // namespace
