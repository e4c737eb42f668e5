#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"

#include <QDir>
#include <QFile>

namespace {

const QStringList kSubstanceFields = {"SubNr",  "SubID",  "SubFile",         "SubBezeichnung",
                                      "Intern", "SubTyp", "HinwBezeichnung", "Flags"};
const QStringList kLogFields = {"SubNr",        "Datum",  "Bearbeiter", "Quelle",
                                "Beschreibung", "Rescan", "PassiveAmp"};
const QStringList kAssignmentFields = {"SubNr", "katnr", "Reihenfolge"};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QList<Value> substance(qint32 nr, const QString& id, const QByteArray& file = "neu",
                       const char* name = "Neu") {
    return {
        nr,        id,       modDBextractFiles::encode(file), QString::fromUtf8(name), QString(), qint32(1),
        QString(), qint32(0)};
}

// The ATK row sets as the reader of update schema 233 gives them: record 10 with ingredient 100,
// group 12 and a remark on recipe 20, source of supply 1.
const QStringList kAtkFields = {"ATKNr",
                                "Bezeichnung",
                                "Beschreibung",
                                "Dosierung",
                                "Verpackungseinheit",
                                "Apothekenhinweis",
                                "Bezugsquelle",
                                "Gruppen_ATK",
                                "ATK_Typ",
                                "Abkuerzung",
                                "Inhalt",
                                "Preis"};
QList<Value> atkRecord(qint32 nr) {
    return {nr,
            QStringLiteral("ATK"),
            QString(),
            QString(),
            QString(),
            QString(),
            qint32(1),
            qint32(0),
            qint32(1),
            QString(),
            QStringLiteral("5 ml"),
            qint32(4)};
}
QList<RowSetPtr> atkElements() {
    return {incoming(kAtkFields, {atkRecord(10)}),
            incoming({"InhaltNr", "Bezeichnung", "Typ", "Giftig"},
                     {{qint32(100), QStringLiteral("Wasser"), QStringLiteral("W"), qint32(0)}}),
            incoming({"ATKNr", "InhaltNr", "Potenz", "Menge", "Einheit", "Typ"},
                     {{qint32(10), qint32(100), QStringLiteral("D6"), qint32(1), QStringLiteral("ml"),
                       QStringLiteral("W")}}),
            incoming({"ATKGrpNr", "ATKNr", "Hinweis", "ID", "Dosierung_speziell"},
                     {{qint32(12), qint32(10), QStringLiteral("Gruppe"), qint32(1), QStringLiteral("2x")}}),
            incoming({"ATKNr", "RezNr", "Bemerkung"}, {{qint32(10), qint32(20), QStringLiteral("passt")}}),
            incoming({"BQID", "Bezugsquelle"}, {{qint32(1), QStringLiteral("Apotheke")}})};
}

class SubstanceWriterTest : public ::testing::TestWithParam<int>, public ProductDbFixture {
protected:
    int schema() const { return GetParam(); }
    // The schemas of 234 on carry the change log as the list's second element.
    bool changeLog() const { return schema() >= 234; }

    void SetUp() override {
        buildProduct(schema());
        QDir(root.native(subPath)).removeRecursively();
        root.makeDir(subPath);
        ASSERT_TRUE(open(facade));
        writer = writerOf(schema());
        writer->setDb(facade.db());
        writer->setSubPfad(subPath);
        query(QStringLiteral(
            "INSERT INTO Substanzbeschreibung (SubNr, SubID, SubBezeichnung) VALUES (10, 'ALT', 'Alt')"));
        query(QStringLiteral("INSERT INTO [Substanz/Kategorie] VALUES (10, 1, 5)"));
    }
    bool add(const QList<QList<Value>>& substances, const QList<QList<Value>>& assignments = {},
             bool overwritedb = true, bool overwritefile = true, const QString& name = QString()) {
        return writer->addSubstanz(list(substances), incoming(kAssignmentFields, assignments), overwritedb,
                                   overwritefile, name);
    }
    // The substances, the change log where the schema has one, then the further elements.
    RowSetList list(const QList<QList<Value>>& substances, const QList<RowSetPtr>& more = {}) const {
        RowSetList out = {incoming(kSubstanceFields, substances)};
        if (changeLog())
            out << incoming(kLogFields, {});
        return out + more;
    }
    QList<QList<Value>> many(int count) const {
        QList<QList<Value>> rows;
        for (int i = 1; i <= count; ++i)
            rows << substance(100 + i, QStringLiteral("S%1").arg(i), QByteArray());
        return rows;
    }
    QString file(const QString& name) const {
        return QString::fromLatin1(readAll(root.native(subPath + name)));
    }
    QString stored() const {
        return column(
            "SELECT SubNr || ':' || SubID || ':' || SubBezeichnung FROM Substanzbeschreibung ORDER BY 1");
    }

    clsDBgeneric facade;
    std::unique_ptr<ProductDBWriter> writer;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Schemas, SubstanceWriterTest, ::testing::ValuesIn(kWriterSchemas + QList<int>{228}));

TEST_P(SubstanceWriterTest, WriteAndFileRules) {
    struct Case {
        const char* what;
        bool overwritedb, overwritefile;
        const char* presentFile; // ALT.k7s before, or nullptr
        const char* rows;
        const char* altFile;
        const char* neuFile;
    };
    const Case cases[] = {
        {"written over, new file", true, true, nullptr, "10:NEU:Neu", "<missing>", "neu"},
        {"kept, its file written from the update", false, false, nullptr, "10:ALT:Alt", "neu", "<missing>"},
        {"kept, its file stays", false, false, "alt", "10:ALT:Alt", "alt", "<missing>"},
        {"kept, its file replaced", false, true, "alt", "10:ALT:Alt", "neu", "<missing>"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.presentFile)
            root.writeFile(subPath + "ALT.k7s", c.presentFile);
        EXPECT_TRUE(add({substance(10, "NEU")}, {}, c.overwritedb, c.overwritefile)) << c.what;
        EXPECT_EQ(stored(), c.rows) << c.what;
        EXPECT_EQ(file("ALT.k7s"), c.altFile) << c.what;
        EXPECT_EQ(file("NEU.k7s"), c.neuFile) << c.what;
    }
}

TEST_P(SubstanceWriterTest, FileNamesMatchWithoutRegardToCase) {
    root.writeFile(subPath + "s11.K7S", "alt");
    EXPECT_TRUE(add({substance(11, "S11")}, {}, true, false));
    EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files).join(u','), "s11.K7S");
    EXPECT_TRUE(add({substance(11, "S11")}, {}, true, true));
    EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files).join(u','), "s11.K7S");
    EXPECT_EQ(file("s11.K7S"), "neu");
}

// A SubId names the substance's file in the substance folder with ".k7s" after it: one that would
// name anything else (another folder, a drive, Windows' devices) fails the step where a file is
// written, and is stored where none is. An empty or blank SubId, or dots, still name a file of the
// folder.
TEST_P(SubstanceWriterTest, SubIdThatLeavesTheFolderFailsWhereAFileIsWritten) {
    for (const char* id : {"../x", "..\\x", "a/b", "a\\b", "C:x", "x\x01", "CON", "aux", "Lpt1"}) {
        SetUp();
        EXPECT_FALSE(add({substance(11, QString::fromLatin1(id))})) << id;
        EXPECT_EQ(QDir(root.native("C:\\Lumora")).entryList(QDir::Files | QDir::Hidden).join(u','), "") << id;
        SetUp();
        EXPECT_TRUE(add({substance(11, QString::fromLatin1(id), QByteArray())})) << id;
        EXPECT_EQ(column("SELECT SubID FROM Substanzbeschreibung WHERE SubNr=11"), QString::fromLatin1(id))
            << id;
        EXPECT_EQ(QDir(root.native("C:\\Lumora")).entryList(QDir::Files | QDir::Hidden).join(u','), "") << id;
    }
    for (const char* id : {"", " ", "..", "..."}) {
        SetUp();
        EXPECT_TRUE(add({substance(11, QString::fromLatin1(id))})) << id;
        const QString name = QString::fromLatin1(id) + ".k7s";
        EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files | QDir::Hidden).join(u','), name) << id;
        EXPECT_EQ(file(name), "neu") << id;
    }
}

TEST_P(SubstanceWriterTest, IncompleteFileFails) {
    QByteArray odd = modDBextractFiles::encode("abc");
    odd.append('\x01');
    QList<Value> row = substance(11, "S11");
    row[2] = odd;
    EXPECT_FALSE(add({row}));
    QFile::remove(root.native(subPath + "S11.k7s"));
    // An empty field writes nothing and passes.
    row[2] = Value::null();
    EXPECT_TRUE(add({row}));
    EXPECT_EQ(file("S11.k7s"), "<missing>");
}

TEST_P(SubstanceWriterTest, Assignments) {
    // Present with overwritedb false: unchanged; true: position taken; new: added.
    EXPECT_TRUE(add({substance(10, "ALT")},
                    {{qint32(10), qint32(1), qint32(7)}, {qint32(10), qint32(2), qint32(1)}}, false));
    EXPECT_EQ(
        column("SELECT Nr || ':' || KategorieNr || ':' || Reihenfolge FROM [Substanz/Kategorie] ORDER BY 1"),
        "10:1:5,10:2:1");
    EXPECT_TRUE(add({substance(10, "ALT")}, {{qint32(10), qint32(1), qint32(7)}}, true));
    EXPECT_EQ(column("SELECT Reihenfolge FROM [Substanz/Kategorie] WHERE KategorieNr=1"), "7");
}

TEST_P(SubstanceWriterTest, AutomaticCategoryForUnassignedSubstances) {
    // Below 400000 (schemas 229 and 228: 300000) no assignment; from there on the update's category,
    // created once, at the first place of the top level; schemas 231 to 229 read no position from
    // it, 228 takes it as the category before, which it is not.
    const qint32 from = schema() <= 229 ? 300000 : 400000;
    EXPECT_TRUE(
        add({substance(from - 1, "A"), substance(from, "B"), substance(from + 1, "C")}, {}, true, true, ""));
    EXPECT_EQ(column("SELECT KatNr || ':' || KatBezeichnung || ':' || KatNr_Parent || ':' || KatNr_Previous "
                     "FROM Kategoriebeschreibung"),
              schema() <= 231 && schema() != 228 ? "300000:Update:0:0" : "300000:Update:0:1");
    EXPECT_EQ(column(QStringLiteral("SELECT (Nr - %1) || ':' || KategorieNr || ':' || Reihenfolge FROM "
                                    "[Substanz/Kategorie] WHERE Nr >= %1 - 1 ORDER BY 1")
                         .arg(from)),
              "0:300000:0,1:300000:0");
    // A later import of the same update finds it by name; a long name is cut to 50 characters.
    EXPECT_TRUE(add({substance(400002, "D")}, {}, true, true, "  "));
    EXPECT_EQ(column("SELECT KategorieNr FROM [Substanz/Kategorie] WHERE Nr=400002"), "300000");
    EXPECT_TRUE(add({substance(400003, "E")}, {}, true, true, QString(60, u'x')));
    EXPECT_EQ(column("SELECT length(KatBezeichnung) FROM Kategoriebeschreibung WHERE KatNr=300001"), "50");
}

TEST_P(SubstanceWriterTest, OnlySubstancesFailWhereTheChangeLogIsRead) {
    const RowSetList list = {incoming(kSubstanceFields, {substance(11, "S11")})};
    EXPECT_EQ(writer->addSubstanz(list, nullptr, true, true, QString()), !changeLog());
    EXPECT_EQ(column("SELECT SubID FROM Substanzbeschreibung WHERE SubNr=11"), "S11")
        << "written before the fault";
}

TEST_P(SubstanceWriterTest, BatchCommitEvery2000CountedRows) {
    struct Case {
        int substances;
        bool failLast; // the last substance has a file and a SubId that leaves the folder: it fails the step
        const char* kept;
    };
    const Case cases[] = {
        {1999, false, "1"}, {2000, false, "2001"}, {2001, false, "2001"}, {2001, true, "2001"}};
    for (const Case& c : cases) {
        SetUp();
        QList<QList<Value>> rows;
        for (int i = 1; i <= c.substances; ++i)
            rows << substance(100 + i, QStringLiteral("S%1").arg(i), QByteArray());
        if (c.failLast)
            rows.last() = substance(100 + c.substances, QStringLiteral("..\\x"));
        facade.db()->begintrans();
        EXPECT_EQ(add(rows), !c.failLast);
        facade.db()->rollbacktrans();
        // The stored substance 10 and the rows of the committed batch stay; schemas 230 and 229
        // commit nothing.
        EXPECT_EQ(column("SELECT count(*) FROM Substanzbeschreibung"), schema() <= 230 ? "1" : c.kept)
            << c.substances;
    }
}

// Written assignments count for the batch commit from schema 233 on: there a substance with three
// of them adds 4, and when the 2000th count is an assignment the commit comes before the
// substance's own row is stored. Schemas 231 and 232 count the substances only.
TEST_P(SubstanceWriterTest, WrittenAssignmentsCountFrom233On) {
    QList<QList<Value>> rows = many(1997);
    rows << substance(5000, "DREI") << substance(5001, "..\\x");
    const QList<QList<Value>> assignments = {{qint32(5000), qint32(1), qint32(1)},
                                             {qint32(5000), qint32(2), qint32(1)},
                                             {qint32(5000), qint32(3), qint32(1)}};
    facade.db()->begintrans();
    EXPECT_FALSE(add(rows, assignments));
    facade.db()->rollbacktrans();
    const bool counted = schema() >= 233;
    // Stored before: substance 10 and its one assignment.
    EXPECT_EQ(column("SELECT count(*) FROM Substanzbeschreibung"), counted ? "1998" : "1");
    EXPECT_EQ(column("SELECT count(*) FROM Substanzbeschreibung WHERE SubNr=5000"), "0")
        << "the row of the substance in hand follows the commit";
    EXPECT_EQ(column("SELECT count(*) FROM [Substanz/Kategorie]"), counted ? "4" : "1");
}

namespace {

// The ATK part of the schemas that take the ATK rows from the list's second element on.
class AtkPartTest : public SubstanceWriterTest {
protected:
    QString atkRows() const {
        return column("SELECT (SELECT count(*) FROM ATK) || (SELECT count(*) FROM ATK_Inhaltsstoff) || "
                      "(SELECT count(*) FROM ATK_Detail) || (SELECT count(*) FROM ATK_Gruppe) || "
                      "(SELECT count(*) FROM ATK_BR)");
    }
    // The length of list whose ATK rows the schema takes.
    qsizetype ownLength() const { return schema() == 233 ? 7 : 6; }
    // Schemas 230 and older read no ingredients; 229 and 228 write no content or price either.
    bool noIngredients() const { return schema() <= 230; }
    bool noContent() const { return schema() <= 229; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Schemas, AtkPartTest, ::testing::Values(233, 232, 231, 230, 229, 228));

TEST_P(AtkPartTest, OnlyFromAListOfItsOwnLength) {
    for (qsizetype length : {6, 7, 8}) {
        SetUp();
        QList<RowSetPtr> more = atkElements();
        more << incoming({"Nr"}, {});
        RowSetList l = list({substance(11, "S11")}, more.mid(0, length - 1));
        EXPECT_TRUE(writer->addSubstanz(l, nullptr, true, true, QString())) << length;
        const bool taken = length == ownLength();
        // Schemas 230 and older read no ingredients.
        EXPECT_EQ(atkRows(), taken ? (noIngredients() ? "10111" : "11111") : "00000") << length;
        if (schema() == 233) {
            EXPECT_EQ(column("SELECT count(*) FROM Bezugsquelle"), taken ? "1" : "0");
            EXPECT_EQ(column("SELECT ifnull(max(Dosierung_speziell), '-') FROM ATK_Gruppe"),
                      taken ? "2x" : "-");
        }
    }
}

TEST_P(AtkPartTest, RecordsAbsentOrNoSubstances) {
    // Without the records no ATK table is opened, not even one the product lacks.
    QList<RowSetPtr> more = atkElements().mid(0, ownLength() - 1);
    more[0] = nullptr;
    // Schemas 230 and older never open the ingredients.
    query(noIngredients() ? "DROP TABLE ATK_BR" : "DROP TABLE ATK_Inhaltsstoff");
    EXPECT_TRUE(writer->addSubstanz(list({substance(11, "S11")}, more), nullptr, true, true, QString()));
    // With the records, that missing table fails the step.
    EXPECT_FALSE(writer->addSubstanz(list({substance(11, "S11")}, atkElements().mid(0, ownLength() - 1)),
                                     nullptr, true, true, QString()));
    // Without substances schema 233 still writes the ATK rows, 231 and 232 write none.
    SetUp();
    EXPECT_TRUE(
        writer->addSubstanz(list({}, atkElements().mid(0, ownLength() - 1)), nullptr, true, true, QString()));
    EXPECT_EQ(atkRows(), schema() == 233 ? "11111" : "00000");
}

// Records of an update that lacks Inhalt and Preis pass as long as each is only found and kept;
// schemas 229 and 228 do not read them.
TEST_P(AtkPartTest, RecordsWithoutContentFailOnlyWhenWritten) {
    QStringList fields = kAtkFields;
    fields.removeLast();
    fields.removeLast();
    QList<Value> record = atkRecord(10);
    record.removeLast();
    record.removeLast();
    for (bool overwritedb : {false, true}) {
        SetUp();
        query("INSERT INTO ATK (ATKNr, Bezeichnung) VALUES (10, 'alt')");
        QList<RowSetPtr> more = atkElements().mid(0, ownLength() - 1);
        more[0] = incoming(fields, {record});
        EXPECT_EQ(
            writer->addSubstanz(list({substance(11, "S11")}, more), nullptr, overwritedb, true, QString()),
            !overwritedb || noContent());
        EXPECT_EQ(column("SELECT Bezeichnung FROM ATK"), overwritedb && noContent() ? "ATK" : "alt");
    }
}

// Schema 233 counts every ATK row after the substances: after 1999 substances the first ATK row
// is stored and committed. 231 and 232 count none of them, so nothing is committed; 230 and older
// do not read the ingredients and pass.
TEST_P(AtkPartTest, AtkRowsCountIn233) {
    QList<RowSetPtr> more = atkElements().mid(0, ownLength() - 1);
    // An ingredient without a number ends the step after the first record.
    more[1] = incoming({"InhaltNr", "Bezeichnung", "Typ", "Giftig"},
                       {{Value::null(), QStringLiteral("x"), QString(), qint32(0)}});
    facade.db()->begintrans();
    EXPECT_EQ(writer->addSubstanz(list(many(1999), more), nullptr, true, true, QString()), noIngredients());
    facade.db()->rollbacktrans();
    EXPECT_EQ(column("SELECT count(*) FROM ATK"), schema() == 233 ? "1" : "0");
    EXPECT_EQ(column("SELECT count(*) FROM Substanzbeschreibung"), schema() == 233 ? "2000" : "1");
}

// Schema 228's substance step traps faults only until it first reaches the category assignments:
// with assignments a fault at the second substance passes on, without them the step fails. A SubId
// that leaves the folder fails the step either way. The other schemas fail in every case.
TEST_P(SubstanceWriterTest, FaultAfterTheFirstAssignmentsPassesOnIn228) {
    QList<Value> bad = substance(12, "S12");
    bad[0] = Value::null();
    const QList<QList<Value>> assignments = {{qint32(11), qint32(1), qint32(1)}};
    for (const bool withAssignments : {true, false}) {
        SetUp();
        bool answer = true;
        const RowSetPtr zuordnung = withAssignments ? incoming(kAssignmentFields, assignments) : nullptr;
        const int fault = faultOf([&] {
            answer = writer->addSubstanz(list({substance(11, "S11"), bad}), zuordnung, true, true, {});
        });
        const bool passesOn = schema() == 228 && withAssignments;
        EXPECT_EQ(fault, passesOn ? RuntimeError::InvalidUseOfNull : 0) << withAssignments;
        EXPECT_EQ(answer, passesOn) << withAssignments;
        SetUp();
        EXPECT_FALSE(add({substance(11, "S11"), substance(12, "..\\x")}, assignments)) << withAssignments;
    }
}
