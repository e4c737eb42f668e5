#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"
#include "productdb/clsDB235.h"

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

class SubstanceWriterTest : public ::testing::Test, public ProductDbFixture {
protected:
    void SetUp() override {
        buildProduct(235);
        QDir(root.native(subPath)).removeRecursively();
        root.makeDir(subPath);
        ASSERT_TRUE(open(facade));
        writer.setDb(facade.db());
        writer.setSubPfad(subPath);
        query(QStringLiteral(
            "INSERT INTO Substanzbeschreibung (SubNr, SubID, SubBezeichnung) VALUES (10, 'ALT', 'Alt')"));
        query(QStringLiteral("INSERT INTO [Substanz/Kategorie] VALUES (10, 1, 5)"));
    }
    bool add(const QList<QList<Value>>& substances, const QList<QList<Value>>& assignments = {},
             bool overwritedb = true, bool overwritefile = true, const QString& name = QString()) {
        const RowSetList list = {incoming(kSubstanceFields, substances), incoming(kLogFields, {})};
        return writer.addSubstanz(list, incoming(kAssignmentFields, assignments), overwritedb, overwritefile,
                                  name);
    }
    QString file(const QString& name) const {
        return QString::fromLatin1(readAll(root.native(subPath + name)));
    }
    QString stored() const {
        return column(
            "SELECT SubNr || ':' || SubID || ':' || SubBezeichnung FROM Substanzbeschreibung ORDER BY 1");
    }

    clsDBgeneric facade;
    clsDB235 writer;
};

} // namespace

TEST_F(SubstanceWriterTest, WriteAndFileRules) {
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

TEST_F(SubstanceWriterTest, FileNamesMatchWithoutRegardToCase) {
    root.writeFile(subPath + "s11.K7S", "alt");
    EXPECT_TRUE(add({substance(11, "S11")}, {}, true, false));
    EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files).join(u','), "s11.K7S");
    EXPECT_TRUE(add({substance(11, "S11")}, {}, true, true));
    EXPECT_EQ(QDir(root.native(subPath)).entryList(QDir::Files).join(u','), "s11.K7S");
    EXPECT_EQ(file("s11.K7S"), "neu");
}

TEST_F(SubstanceWriterTest, SubIdThatLeavesTheFolderFails) {
    for (const char* id : {"..", "...", " ", "../x", "a/b", "a\\b", "C:x", "x\x01"}) {
        SetUp();
        EXPECT_FALSE(add({substance(11, QString::fromLatin1(id))})) << id;
        EXPECT_EQ(QDir(root.native("C:\\Lumora")).entryList(QDir::Files).join(u','), "") << id;
    }
}

TEST_F(SubstanceWriterTest, IncompleteFileFails) {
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

TEST_F(SubstanceWriterTest, Assignments) {
    // Present with overwritedb false: unchanged; true: position taken; new: added.
    EXPECT_TRUE(add({substance(10, "ALT")},
                    {{qint32(10), qint32(1), qint32(7)}, {qint32(10), qint32(2), qint32(1)}}, false));
    EXPECT_EQ(
        column("SELECT Nr || ':' || KategorieNr || ':' || Reihenfolge FROM [Substanz/Kategorie] ORDER BY 1"),
        "10:1:5,10:2:1");
    EXPECT_TRUE(add({substance(10, "ALT")}, {{qint32(10), qint32(1), qint32(7)}}, true));
    EXPECT_EQ(column("SELECT Reihenfolge FROM [Substanz/Kategorie] WHERE KategorieNr=1"), "7");
}

TEST_F(SubstanceWriterTest, AutomaticCategoryForUnassignedSubstances) {
    // Below 400000 no assignment; from 400000 on the update's category, created once.
    EXPECT_TRUE(
        add({substance(399999, "A"), substance(400000, "B"), substance(400001, "C")}, {}, true, true, ""));
    EXPECT_EQ(column("SELECT KatNr || ':' || KatBezeichnung || ':' || KatNr_Parent || ':' || KatNr_Previous "
                     "FROM Kategoriebeschreibung"),
              "300000:Update:0:1");
    EXPECT_EQ(column("SELECT Nr || ':' || KategorieNr || ':' || Reihenfolge FROM [Substanz/Kategorie] "
                     "WHERE Nr >= 399999 ORDER BY 1"),
              "400000:300000:0,400001:300000:0");
    // A later import of the same update finds it by name; a long name is cut to 50 characters.
    EXPECT_TRUE(add({substance(400002, "D")}, {}, true, true, "  "));
    EXPECT_EQ(column("SELECT KategorieNr FROM [Substanz/Kategorie] WHERE Nr=400002"), "300000");
    EXPECT_TRUE(add({substance(400003, "E")}, {}, true, true, QString(60, u'x')));
    EXPECT_EQ(column("SELECT length(KatBezeichnung) FROM Kategoriebeschreibung WHERE KatNr=300001"), "50");
}

TEST_F(SubstanceWriterTest, OnlySubstancesFailAtTheChangeLog) {
    const RowSetList list = {incoming(kSubstanceFields, {substance(11, "S11")})};
    EXPECT_FALSE(writer.addSubstanz(list, nullptr, true, true, QString()));
    EXPECT_EQ(column("SELECT SubID FROM Substanzbeschreibung WHERE SubNr=11"), "S11")
        << "written before the fault";
}

TEST_F(SubstanceWriterTest, BatchCommitEvery2000CountedRows) {
    struct Case {
        int substances;
        bool failLast; // the last substance has a SubId that fails the step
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
            rows.last()[1] = QStringLiteral("..");
        facade.db()->begintrans();
        EXPECT_EQ(add(rows), !c.failLast);
        facade.db()->rollbacktrans();
        // The stored substance 10 and the rows of the committed batch stay.
        EXPECT_EQ(column("SELECT count(*) FROM Substanzbeschreibung"), c.kept) << c.substances;
    }
}
