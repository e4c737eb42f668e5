/*
 * Tests the row sets that a connection opens on a whole table, on a table's rows matching given
 * keys, or only for adding rows, all over a small database of recipe categories. SetUp builds four
 * tables with the parameter's collation on both name columns, and each test then moves, seeks,
 * filters and edits through row sets while reading the table's real state with plain statements
 * through the same connection. A row set's pending row, begun by addNew and not yet saved, is the
 * thread through most cases: they check which calls write it, when it becomes visible and when it
 * is dropped.
 */
#include "DbFixture.h"

namespace {

// Files declare their text columns NOCASE; files made before declare the layer's own UNOCASE.
class TableRowSetTest : public DbFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Rows made here: Kategoriebeschreibung 1 Allergie and 2 Haut, RezeptKategorien 7 Haut and 8
    // Allergie, three detail rows, and four Rezeptdetails rows that, lacking a primary key, take
    // rowids 1 to 4 in insert order. A test may call SetUp again for a fresh database once cn is
    // closed.
    void SetUp() override {
        build(
            QStringLiteral(
                "CREATE TABLE Kategoriebeschreibung (KatNr INTEGER PRIMARY KEY, KatBezeichnung TEXT(50) "
                "COLLATE %1,"
                " KatNr_Parent INTEGER DEFAULT 0, Hinweise MEMO);"
                "CREATE INDEX Kategoriebeschreibung_KatBezeichnung ON Kategoriebeschreibung (KatBezeichnung);"
                "CREATE TABLE RezeptKategorien (KatNr INTEGER PRIMARY KEY, KatBezeichnung TEXT(50) COLLATE "
                "%1);"
                "CREATE INDEX RezeptKategorien_KatBezeichnung ON RezeptKategorien (KatBezeichnung);"
                "CREATE TABLE RezeptKategorieDetails (Nr INTEGER NOT NULL, KategorieNr INTEGER NOT NULL,"
                " Reihenfolge INTEGER, PRIMARY KEY (Nr, KategorieNr));"
                "CREATE TABLE Rezeptdetails (\"Rez#\" INTEGER, \"Sub#\" INTEGER, Gewicht TINYINT);"
                "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung) VALUES (1, 'Allergie'), (2, "
                "'Haut');"
                "INSERT INTO RezeptKategorien VALUES (7, 'Haut'), (8, 'Allergie');"
                "INSERT INTO RezeptKategorieDetails VALUES (1, 7, 1), (1, 8, 2), (2, 7, 3);"
                "INSERT INTO Rezeptdetails VALUES (1, 2, 1), (1, 2, 2), (1, 3, 3), (2, 2, 4);")
                .arg(QString::fromLatin1(GetParam())));
    }
    // Reads the first column of the first row as a 32-bit integer; used for count(*) and also for
    // single stored numbers such as Gewicht or Reihenfolge.
    int count(const QString& sql) { return cn.execute(sql)->value(0).toInt32(); }
};

// Both tables have an index named after KatBezeichnung, so the same name selects each table's own
// index; HAUT and haut match Haut under either collation, giving KatNr 2 and 7.
TEST_P(TableRowSetTest, SeekOnPerTableIndexesAndTwoPartKeys) {
    RowSetPtr sub = cn.openTable(QStringLiteral("Kategoriebeschreibung"));
    RowSetPtr rez = cn.openTable(QStringLiteral("RezeptKategorien"));
    EXPECT_EQ(all(sub, "KatNr"), QStringLiteral("1,2")); // table order
    sub->setIndex(QStringLiteral("KatBezeichnung"));
    rez->setIndex(QStringLiteral("KatBezeichnung"));
    sub->seek({QStringLiteral("HAUT")});
    rez->seek({QStringLiteral("haut")});
    EXPECT_EQ(sub->value(QStringLiteral("KatNr")).toInt32(), 2);
    EXPECT_EQ(rez->value(QStringLiteral("KatNr")).toInt32(), 7);
    sub->seek({QStringLiteral("Fehlt")});
    EXPECT_TRUE(sub->eof());

    sub->setIndex(QStringLiteral("PrimaryKey"));
    sub->seek({qint32(1)});
    EXPECT_EQ(sub->value(QStringLiteral("KatBezeichnung")).toText(), QStringLiteral("Allergie"));
    // The text key "2" is compared with the integer key and still finds the row.
    sub->seek({QStringLiteral("2")}); // a key given as text
    EXPECT_EQ(sub->value(QStringLiteral("KatNr")).toInt32(), 2);

    RowSetPtr details = cn.openTable(QStringLiteral("RezeptKategorieDetails"));
    details->setIndex(QStringLiteral("PrimaryKey"));
    details->seek({qint32(1), qint32(8)});
    EXPECT_EQ(details->value(QStringLiteral("Reihenfolge")).toInt32(), 2);
    details->seek({qint32(2), qint32(8)});
    EXPECT_TRUE(details->eof());

    // RezeptKategorieDetails has no index on KatBezeichnung, so the name is refused rather than
    // falling back to another index.
    EXPECT_EQ(faultOf([&] { details->setIndex(QStringLiteral("KatBezeichnung")); }),
              RuntimeError::DatabaseError);
    EXPECT_EQ(faultOf([&] { cn.openTable(QStringLiteral("Fehlt")); }), RuntimeError::DatabaseError);
    RowSetPtr query = cn.execute(QStringLiteral("SELECT * FROM RezeptKategorien"));
    // A row set from a query has no table indexes; only a nonzero fault is required here, not a
    // particular one.
    EXPECT_NE(faultOf([&] { query->setIndex(QStringLiteral("PrimaryKey")); }), 0);
}

// The row set was opened before row 9 existed, so finding it shows that seek reads the table at
// call time, not a snapshot taken at opening.
TEST_P(TableRowSetTest, SeekFindsRowsAStatementAddedAfterOpening) {
    RowSetPtr rez = cn.openTable(QStringLiteral("RezeptKategorien"));
    rez->setIndex(QStringLiteral("PrimaryKey"));
    cn.execute(QStringLiteral("INSERT INTO RezeptKategorien VALUES (9, 'Neu')"));
    rez->seek({qint32(9)});
    ASSERT_FALSE(rez->eof());
    EXPECT_EQ(rez->value(QStringLiteral("KatBezeichnung")).toText(), QStringLiteral("Neu"));
}

// Seek answers from the table without a filter and from the rows read so far under one; a missing key,
// a deleted row or a renumbered one leaves the row set at its end either way, and a pending row is
// saved first.
TEST_P(TableRowSetTest, SeekOnMissingKeysWithRowsAddedByStatementsAndByTheRowSet) {
    for (const bool filtered : {false, true}) {
        // Closing and rebuilding makes the filtered pass start again from rows 7 and 8, not from
        // the rows the first pass added, deleted and renumbered.
        if (filtered) { // on a fresh database
            cn.close();
            SetUp();
        }
        RowSetPtr rs = cn.openTable(QStringLiteral("RezeptKategorien"));
        rs->setIndex(QStringLiteral("PrimaryKey"));
        rs->addNew();
        rs->field(QStringLiteral("KatNr")) = Value(qint32(20));
        // Row 20 is saved here; row 22 stays pending while a statement adds 21 past the row set.
        rs->update();
        rs->addNew();
        rs->field(QStringLiteral("KatNr")) = Value(qint32(22));
        cn.execute(QStringLiteral("INSERT INTO RezeptKategorien VALUES (21, 'Neu')"));
        if (filtered) {
            rs->setFilter(QStringLiteral("KatNr <> 0")); // saves 22; shows the rows read so far
            // Row 21 meets the filter yet is missing, since a statement added it after the row set
            // was filled.
            EXPECT_EQ(all(rs, "KatNr"), QStringLiteral("7,8,20,22"));
        }
        cn.execute(QStringLiteral("DELETE FROM RezeptKategorien WHERE KatNr = 8"));
        // The list above still holds 7 and 8; deleting 8 and renumbering 7 to 70 tests stale
        // entries: unfiltered, 70 is found in the table, while filtered, neither the old key 7 nor
        // the new key 70 gives a row.
        cn.execute(QStringLiteral("UPDATE RezeptKategorien SET KatNr = 70 WHERE KatNr = 7"));
        const struct {
            qint32 key;
            qint32 found; // 0: at the end
            qint32 foundFiltered;
        } cases[] = {
            {99, 0, 0},  {20, 20, 20}, {8, 0, 0},  {22, 22, 22}, {7, 0, 0},
            {21, 21, 0}, {70, 70, 0},  {99, 0, 0}, {20, 20, 20},
        };
        for (const auto& c : cases) {
            // With unique primary keys, the first and the last of the equal keys are the same row,
            // so both options must agree.
            for (const int option : {RowSet::SeekFirstEQ, RowSet::SeekLastEQ}) {
                rs->seek({c.key}, option);
                const qint32 expected = filtered ? c.foundFiltered : c.found;
                EXPECT_EQ(rs->eof() ? 0 : rs->value(QStringLiteral("KatNr")).toInt32(), expected)
                    << "key " << c.key << (filtered ? " filtered" : "");
                if (expected == 0) {
                    // Once a seek misses, the row set has no current row at all, not the row it
                    // was on before.
                    EXPECT_EQ(faultOf([&] { rs->value(0); }), RuntimeError::NoCurrentRow);
                }
            }
        }
        // A pending row is saved by a Seek for a key that is missing, and found by the next one.
        rs->addNew();
        rs->field(QStringLiteral("KatNr")) = Value(qint32(23));
        rs->seek({qint32(98)});
        EXPECT_TRUE(rs->eof());
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RezeptKategorien WHERE KatNr = 23")), 1);
        rs->seek({qint32(23)});
        EXPECT_EQ(rs->eof() ? 0 : rs->value(QStringLiteral("KatNr")).toInt32(), 23);
        // Five rows in either pass: 8 deleted, 7 renumbered to 70, plus 20, 21, 22 and 23.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RezeptKategorien")), 5);
    }
}

// Text keys of Seek and of keyed row sets compare without regard to case, Unicode letters too, also
// in rows that a statement added after the row set was filled; the first of equal keys is the first row.
TEST_P(TableRowSetTest, SeekAndKeysCompareTextWithoutUnicodeCase) {
    RowSetPtr sub = cn.openTable(QStringLiteral("Kategoriebeschreibung"));
    sub->setIndex(QStringLiteral("KatBezeichnung"));
    // Rows added by a statement after opening, with ä, Ä and Ä in all capitals, so each seek must
    // look past the row set's first reading and fold non-ASCII letters.
    cn.execute(QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung) VALUES "
                              "(3, 'ärzte'), (4, 'Ärzte'), (5, 'Öle'), (6, 'ÄRZTE')"));
    const struct {
        const char* key;
        int option;
        int katNr;
    } cases[] = {
        {"ÄRZTE", RowSet::SeekFirstEQ, 3}, {"ärzte", RowSet::SeekLastEQ, 6}, {"öLE", RowSet::SeekFirstEQ, 5},
        {"haut", RowSet::SeekFirstEQ, 2},  {"ärzt", RowSet::SeekFirstEQ, 0},
    };
    for (const auto& c : cases) {
        sub->seek({QString::fromUtf8(c.key)}, c.option);
        EXPECT_EQ(sub->eof() ? 0 : sub->value(QStringLiteral("KatNr")).toInt32(), c.katNr) << c.key;
    }
    RowSetPtr keyed = cn.openKeyed(QStringLiteral("Kategoriebeschreibung"),
                                   {{QStringLiteral("KatBezeichnung"), QStringLiteral("ÄrZtE")}});
    EXPECT_EQ(all(keyed, "KatNr"), QStringLiteral("3,4,6"));
}

TEST_P(TableRowSetTest, PendingRowIsInvisibleUntilSavedBySeek) {
    RowSetPtr rs = cn.openTable(QStringLiteral("Kategoriebeschreibung"));
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(5));
    rs->field(QStringLiteral("KatBezeichnung")) = Value(QStringLiteral("Neu"));
    // The pending row 5 is not in the table yet; the seek below saves it, raising the count from 2
    // to 3.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung")), 2);
    rs->seek({qint32(5)});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung")), 3);
    ASSERT_FALSE(rs->eof());
    // KatNr_Parent was never assigned, so the saved row carries the column's DEFAULT 0 once read
    // back.
    EXPECT_EQ(rs->value(QStringLiteral("KatNr_Parent")).toInt32(), 0); // the table's default, read back

    // A second row set on the same table sees the saved row.
    RowSetPtr other = cn.openTable(QStringLiteral("Kategoriebeschreibung"));
    // The filter's NEU matches the stored Neu without regard to case.
    other->setFilter(QStringLiteral("KatBezeichnung = 'NEU'"));
    EXPECT_EQ(other->recordCount(), 1);

    // A row added and never read back still shows the table's defaults to a filter.
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(8));
    rs->update();
    rs->setFilter(QStringLiteral("KatNr_Parent = 0"));
    // Row 8 was saved by update and not read back, yet the filter on KatNr_Parent still matches it
    // with the default 0.
    EXPECT_EQ(all(rs, "KatNr"), QStringLiteral("1,2,5,8"));
    // An empty filter clears the filter before the release case below.
    rs->setFilter(QString());

    // Releasing a row set with a pending row discards it.
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(6));
    rs.reset();
    // Rows 1, 2, 5 and 8 remain; the pending row 6 was dropped when the last reference to the row
    // set went.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung")), 4);
}

TEST_P(TableRowSetTest, EveryMoveSavesThePendingRow) {
    const std::pair<const char*, std::function<void(RowSet&)>> triggers[] = {
        {"Update", [](RowSet& rs) { rs.update(); }},
        {"MoveFirst", [](RowSet& rs) { rs.moveFirst(); }},
        {"MoveNext", [](RowSet& rs) { rs.moveNext(); }},
        {"MoveLast", [](RowSet& rs) { rs.moveLast(); }},
        {"Requery", [](RowSet& rs) { rs.requery(); }},
        {"Seek", [](RowSet& rs) { rs.seek({qint32(1)}); }},
        {"Find", [](RowSet& rs) { rs.find(QStringLiteral("KatNr = 1")); }},
        {"AddNew", [](RowSet& rs) { rs.addNew(); }},
        {"Filter", [](RowSet& rs) { rs.setFilter(QStringLiteral("KatNr = 1")); }},
        {"Close", [](RowSet& rs) { rs.close(); }},
    };
    // Each trigger gets its own key from 100 upward and a fresh row set, so one trigger's saved
    // row cannot make another's count pass.
    int next = 100;
    for (const auto& [name, trigger] : triggers) {
        RowSetPtr rs = cn.openTable(QStringLiteral("RezeptKategorien"));
        rs->setIndex(QStringLiteral("PrimaryKey"));
        rs->addNew();
        rs->field(QStringLiteral("KatNr")) = Value(qint32(next));
        const QString saved =
            QStringLiteral("SELECT count(*) FROM RezeptKategorien WHERE KatNr = %1").arg(next++);
        EXPECT_EQ(count(saved), 0) << name;
        trigger(*rs);
        EXPECT_EQ(count(saved), 1) << name;
    }
}

// A row set opened only to add rows reads none and keeps none; its rows reach the table as a table
// row set's do, committed or rolled back with the transaction, and a pending row is still discarded
// when the row set is released.
TEST_P(TableRowSetTest, ARowSetForAddingWritesItsRowsAndKeepsNone) {
    // Lists the table as KatNr:name:parent joined by commas in key order, with - for a null name,
    // so one string shows every row and its default.
    const QString rows =
        QStringLiteral("SELECT group_concat(KatNr || ':' || ifnull(KatBezeichnung, '-') || ':' "
                       "|| KatNr_Parent) FROM (SELECT * FROM Kategoriebeschreibung ORDER BY KatNr)");
    const auto table = [&] { return cn.execute(rows)->value(0).toText(); };
    RowSetPtr rs = cn.openForAdding(QStringLiteral("Kategoriebeschreibung"));
    EXPECT_EQ(rs->kind(), RowSet::Kind::Table);
    EXPECT_TRUE(rs->bof() && rs->eof());
    EXPECT_EQ(rs->recordCount(), 0);
    // The four columns of Kategoriebeschreibung are there although no row is read.
    EXPECT_EQ(rs->fieldCount(), 4);
    EXPECT_NE(faultOf([&] { rs->setIndex(QStringLiteral("PrimaryKey")); }), 0);
    // Before addNew there is no row to assign to.
    EXPECT_EQ(faultOf([&] { rs->field(QStringLiteral("KatNr")) = Value(qint32(3)); }),
              RuntimeError::NoCurrentRow);

    cn.beginTrans();
    rs->addNew();
    // Field names are matched without regard to case.
    rs->field(QStringLiteral("katnr")) = Value(qint32(3));
    rs->field(QStringLiteral("KatBezeichnung")) = Value(QStringLiteral("Neu"));
    // Text that is no number is refused for the integer column KatNr_Parent, and the pending row
    // keeps its other values.
    EXPECT_EQ(faultOf([&] { rs->field(QStringLiteral("KatNr_Parent")) = Value(QStringLiteral("eins")); }),
              RuntimeError::TypeMismatch);
    EXPECT_EQ(rs->value(QStringLiteral("KatBezeichnung")).toText(), QStringLiteral("Neu"));
    EXPECT_EQ(table(), QStringLiteral("1:Allergie:0,2:Haut:0")); // pending: not in the table yet
    rs->update();
    EXPECT_EQ(table(), QStringLiteral("1:Allergie:0,2:Haut:0,3:Neu:0"));
    EXPECT_TRUE(rs->eof());
    // The saved row reaches the table, but the row set stays at its end with no rows of its own.
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(faultOf([&] { rs->value(0); }), RuntimeError::NoCurrentRow);
    cn.commitTrans();

    // Whatever saves a table row set's pending row saves this one's.
    const std::pair<const char*, std::function<void(RowSet&)>> triggers[] = {
        {"AddNew", [](RowSet& r) { r.addNew(); }},
        {"MoveFirst", [](RowSet& r) { r.moveFirst(); }},
        {"MoveLast", [](RowSet& r) { r.moveLast(); }},
        {"Requery", [](RowSet& r) { r.requery(); }},
        {"Find", [](RowSet& r) { r.find(QStringLiteral("KatNr = 1")); }},
        {"Filter", [](RowSet& r) { r.setFilter(QStringLiteral("KatNr = 1")); }},
        {"Close", [](RowSet& r) { r.close(); }},
    };
    // Keys 10 to 16, one per trigger; with rows 1, 2 and 3 these make the ten rows counted at the
    // end.
    qint32 next = 10;
    for (const auto& [name, trigger] : triggers) {
        RowSetPtr adding = cn.openForAdding(QStringLiteral("Kategoriebeschreibung"));
        adding->addNew();
        adding->field(QStringLiteral("KatNr")) = Value(next);
        const QString saved =
            QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung WHERE KatNr = %1").arg(next++);
        EXPECT_EQ(count(saved), 0) << name;
        trigger(*adding);
        EXPECT_EQ(count(saved), 1) << name;
        if (adding->state() == 1) {
            EXPECT_EQ(adding->recordCount(), 0) << name;
        }
    }

    // Rolled back with its transaction; a pending row is discarded on release.
    cn.beginTrans();
    // This row is saved inside the transaction; the rollback below removes it, so the count of 4
    // and 5 is zero though one was counted here.
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(4));
    rs->update();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung WHERE KatNr = 4")), 1);
    cn.rollbackTrans();
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(5));
    rs.reset();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung WHERE KatNr IN (4, 5)")), 0);
    // Ten rows: 1, 2, 3 and the seven trigger rows 10 to 16.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Kategoriebeschreibung")), 10);
}

TEST_P(TableRowSetTest, UpdateWritesOnlyAssignedColumnsAndMovesReadAfresh) {
    RowSetPtr rs = cn.openTable(QStringLiteral("Kategoriebeschreibung"));
    // Hinweise is changed behind the row set's back; the update below writes only KatBezeichnung,
    // so the outside value survives instead of being overwritten with the null the row set read.
    cn.execute(QStringLiteral("UPDATE Kategoriebeschreibung SET Hinweise = 'von außen' WHERE KatNr = 1"));
    rs->field(QStringLiteral("KatBezeichnung")) = Value(QStringLiteral("Allergien"));
    rs->update();
    RowSetPtr check = cn.execute(QStringLiteral("SELECT KatBezeichnung, Hinweise FROM Kategoriebeschreibung "
                                                "WHERE KatNr = 1"));
    EXPECT_EQ(check->value(0).toText(), QStringLiteral("Allergien"));
    EXPECT_EQ(check->value(1).toText(), QStringLiteral("von außen"));

    cn.execute(QStringLiteral("UPDATE Kategoriebeschreibung SET Hinweise = 'neu' WHERE KatNr = 2"));
    // Moving reads row 2 anew and sees the value a statement wrote after opening.
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("Hinweise")).toText(), QStringLiteral("neu"));
    cn.execute(QStringLiteral("DELETE FROM Kategoriebeschreibung WHERE KatNr = 1"));
    rs->moveFirst(); // the deleted row is stepped over
    EXPECT_EQ(rs->value(QStringLiteral("KatNr")).toInt32(), 2);
}

TEST_P(TableRowSetTest, NumberColumnsRefuseText) {
    RowSetPtr rs = cn.openTable(QStringLiteral("Rezeptdetails"));
    // Rez# is written in the field name as given, with its #; text that is no number is refused
    // for an integer column.
    EXPECT_EQ(faultOf([&] { rs->field(QStringLiteral("Rez#")) = Value(QStringLiteral("eins")); }),
              RuntimeError::TypeMismatch);
    // 300 exceeds what the TINYINT column Gewicht takes, so it is refused with an overflow rather
    // than cut.
    EXPECT_EQ(faultOf([&] { rs->field(QStringLiteral("Gewicht")) = Value(qint32(300)); }),
              RuntimeError::Overflow);
    rs->field(QStringLiteral("Gewicht")) = Value(QStringLiteral("9"));
    rs->update();
    // The row set stood on rowid 1, the first row in table order, and the text 9 was stored as the
    // number 9.
    EXPECT_EQ(count(QStringLiteral("SELECT Gewicht FROM Rezeptdetails WHERE rowid = 1")), 9);

    // Date columns take ISO text and read back as dates.
    cn.execute(
        QStringLiteral("CREATE TABLE installed (updname TEXT(50), datumuhrzeit DATETIME, Status INTEGER)"));
    RowSetPtr log = cn.openTable(QStringLiteral("installed"));
    log->addNew();
    log->field(QStringLiteral("datumuhrzeit")) = Value(QStringLiteral("2024-05-01 10:11:12"));
    log->field(QStringLiteral("Status")) = Value(true);
    EXPECT_EQ(faultOf([&] { log->field(QStringLiteral("datumuhrzeit")) = Value(QStringLiteral("gestern")); }),
              RuntimeError::TypeMismatch);
    log->update();
    RowSetPtr back =
        cn.execute(QStringLiteral("SELECT datumuhrzeit, typeof(datumuhrzeit), Status FROM installed"));
    // The value was stored as text, as typeof shows, and is read back as a Date because the column
    // is declared DATETIME.
    EXPECT_EQ(back->value(0).type(), Value::Type::Date);
    EXPECT_EQ(back->value(0).toText(), QStringLiteral("2024-05-01 10:11:12"));
    EXPECT_EQ(back->value(1).toText(), QStringLiteral("text"));
    // The boolean true stored in Status reads back as -1.
    EXPECT_EQ(back->value(2).toInt32(), -1);
}

TEST_P(TableRowSetTest, DeleteTheCurrentRowAndAFilteredGroup) {
    RowSetPtr rs = cn.openTable(QStringLiteral("Rezeptdetails"));
    // Square brackets quote the names with #, matched without regard to case; rowids 1 and 2 have
    // Rez# 1 and Sub# 2.
    rs->setFilter(QStringLiteral("[rez#]=1 AND [sub#]=2"));
    EXPECT_EQ(rs->recordCount(), 2);
    // AffectGroup deletes every row the filter shows, leaving rowids 3 and 4.
    rs->deleteRows(RowSet::AffectGroup);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Rezeptdetails")), 2);
    rs->setFilter(QStringLiteral("[rez#]=1 AND [sub#]=2"));
    EXPECT_TRUE(rs->eof());
    rs->setFilter(QString());
    EXPECT_EQ(rs->recordCount(), 2);
    // With the filter cleared the current row is rowid 3, Gewicht 3; after deleting it there is no
    // current row until a move.
    rs->deleteRows(RowSet::AffectCurrent);
    EXPECT_EQ(faultOf([&] { rs->value(0); }), RuntimeError::NoCurrentRow);
    rs->moveNext();
    // moveNext steps from the deleted row to rowid 4, Gewicht 4.
    EXPECT_EQ(rs->value(QStringLiteral("Gewicht")).toInt32(), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Rezeptdetails")), 1);
}

TEST_P(TableRowSetTest, PendingEditSurvivesCommitAndBegin) {
    cn.beginTrans();
    RowSetPtr rs = cn.openTable(QStringLiteral("RezeptKategorien"));
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(10));
    // The pending row begun in the first transaction outlives its commit.
    cn.commitTrans();
    cn.beginTrans();
    rs->field(QStringLiteral("KatBezeichnung")) = Value(QStringLiteral("Später"));
    rs->update();
    cn.rollbackTrans();
    // Update saved row 10 inside the second transaction, so rolling it back leaves the original
    // two rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RezeptKategorien")),
              2); // saved in the rolled-back one

    cn.beginTrans();
    rs->addNew();
    rs->field(QStringLiteral("KatNr")) = Value(qint32(11));
    cn.commitTrans();
    cn.beginTrans();
    // Pending row 11 outlives a commit and is saved in the next transaction, which commits it.
    rs->update();
    cn.commitTrans();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RezeptKategorien WHERE KatNr = 11")), 1);
}

TEST_P(TableRowSetTest, KeyedRowSetsHoldTheirRowsAndThoseAddedThroughThem) {
    // Both parts of the primary key are given, so the set holds exactly the row Nr 1, KategorieNr
    // 8.
    RowSetPtr rs =
        cn.openKeyed(QStringLiteral("RezeptKategorieDetails"),
                     {{QStringLiteral("Nr"), qint32(1)}, {QStringLiteral("KategorieNr"), qint32(8)}});
    EXPECT_EQ(rs->kind(), RowSet::Kind::Keyed);
    EXPECT_EQ(rs->recordCount(), 1);
    rs->field(QStringLiteral("Reihenfolge")) = Value(qint32(5));
    // addNew first saves the edited Reihenfolge of the current row, which the count below reads
    // back as 5.
    rs->addNew();
    rs->field(QStringLiteral("Nr")) = Value(qint32(3));
    rs->field(QStringLiteral("KategorieNr")) = Value(qint32(7));
    rs->update();
    // The row added through the set joins it though it does not match the keys, giving two rows.
    EXPECT_EQ(rs->recordCount(), 2);
    rs->moveFirst();
    rs->find(QStringLiteral("Nr = 3"));
    EXPECT_EQ(rs->value(QStringLiteral("KategorieNr")).toInt32(), 7);
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT Reihenfolge FROM RezeptKategorieDetails WHERE Nr = 1 AND KategorieNr = 8")),
              5);
    RowSetPtr none =
        cn.openKeyed(QStringLiteral("RezeptKategorieDetails"), {{QStringLiteral("Nr"), qint32(99)}});
    EXPECT_TRUE(none->eof());
    EXPECT_EQ(faultOf([&] {
                  // A key column the table lacks is refused as not found, not treated as an empty
                  // set.
                  cn.openKeyed(QStringLiteral("RezeptKategorieDetails"), {{QStringLiteral("x"), 1}});
              }),
              RuntimeError::ItemNotFound);
}

// Every test runs twice, once with NOCASE and once with UNOCASE on the name columns, and must pass
// with both.
INSTANTIATE_TEST_SUITE_P(Collations, TableRowSetTest, ::testing::Values("NOCASE", "UNOCASE"));

} // namespace
