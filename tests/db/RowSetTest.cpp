/*
 * Tests RowSet both over query results and as an in-memory table built with appendField. Areas
 * covered: field lookup, ADO-style types and attributes, navigation, clip strings, chunked
 * binaries, filters and find, typed assignment and reading texts through a supplied function.
 * RowSetTest builds table r and runs one ordered SELECT, leaving rs on its first row. Filter cases
 * run as a parameterised suite over their own table k.
 */
#include "DbFixture.h"

#include "db/Column.h"

namespace {

// In rs order the rows are (1,1,'Lumora'), (1,2,'lumora'), (2,2,Null) and (3,5,'fontel').
class RowSetTest : public DbFixture {
protected:
    void SetUp() override {
        build("CREATE TABLE r (\"Rez#\" INTEGER NOT NULL, \"Sub#\" INTEGER, \"Priorität\" BIT, "
              "  name TEXT(50) COLLATE UNOCASE, datum DATETIME, file LONGBINARY, note MEMO, menge REAL,"
              "  PRIMARY KEY (\"Rez#\", \"Sub#\"));"
              "INSERT INTO r VALUES (1, 1, -1, 'Lumora', '2024-05-01 10:00:00', x'41004200', NULL, 1.5);"
              "INSERT INTO r VALUES (1, 2, 0, 'lumora', NULL, NULL, 'n', NULL);"
              "INSERT INTO r VALUES (2, 2, 0, NULL, NULL, NULL, '', -3);"
              "INSERT INTO r VALUES (3, 5, 0, 'fontel', NULL, NULL, NULL, NULL);");
        rs = cn.execute(QStringLiteral("SELECT * FROM r ORDER BY \"Rez#\", \"Sub#\""));
    }
    RowSetPtr rs;
};

// Lookup by name ignores case, including the umlaut. An index equal to the field count, 8, is out
// of range and raises ItemNotFound like an unknown name.
TEST_F(RowSetTest, FieldsByPositionAndByNameWithoutCase) {
    ASSERT_EQ(rs->fieldCount(), 8);
    EXPECT_EQ(rs->field(QStringLiteral("PRIORITÄT")).name(), QStringLiteral("Priorität"));
    EXPECT_EQ(rs->field(QStringLiteral("rez#")).value().toInt32(), 1);
    EXPECT_EQ(faultOf([&] { rs->field(QStringLiteral("missing")); }), RuntimeError::ItemNotFound);
    EXPECT_EQ(faultOf([&] { rs->field(8); }), RuntimeError::ItemNotFound);
    // Position 3 is name in the declared column order.
    EXPECT_EQ(rs->field(3).value().toText(), QStringLiteral("Lumora"));
}

// Each declared SQL type maps to a Column type and defined size: TEXT(50) gives VarWChar 50, REAL
// gives Single 4 and BIT gives Boolean 2. Rez# is NOT NULL and part of the key, so it lacks
// MayBeNull and has KeyColumn.
TEST_F(RowSetTest, FieldsCarryAdoTypesSizesAndAttributes) {
    struct Case {
        const char* name;
        int type;
        int size;
        bool mayBeNull;
        bool key;
    } cases[] = {
        {"Rez#", Column::Integer, 4, false, true},
        {"Priorität", Column::Boolean, 2, true, false},
        {"name", Column::VarWChar, 50, true, false},
        {"datum", Column::Date, 8, true, false},
        {"file", Column::LongVarBinary, 1073741823, true, false},
        {"note", Column::LongVarWChar, 536870910, true, false},
        {"menge", Column::Single, 4, true, false},
    };
    for (const Case& c : cases) {
        const Field f = rs->field(QString::fromUtf8(c.name));
        EXPECT_EQ(f.type(), c.type) << c.name;
        EXPECT_EQ(f.definedSize(), c.size) << c.name;
        EXPECT_EQ((f.attributes() & Column::MayBeNull) != 0, c.mayBeNull) << c.name;
        EXPECT_EQ((f.attributes() & Column::KeyColumn) != 0, c.key) << c.name;
    }
    // The BIT stored as -1 reads back as -1.
    EXPECT_EQ(rs->value(QStringLiteral("Priorität")).toInt32(), -1);
    EXPECT_EQ(rs->value(QStringLiteral("datum")).type(), Value::Type::Date);
    EXPECT_EQ(rs->value(QStringLiteral("datum")).toDate(),
              QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    rs->moveNext();
    EXPECT_TRUE(rs->value(QStringLiteral("datum")).isNull());
    // Reading Null as text raises InvalidUseOfNull. By contrast the third row's empty note below
    // is a real, empty value.
    EXPECT_EQ(faultOf([&] { rs->value(QStringLiteral("datum")).toText(); }), RuntimeError::InvalidUseOfNull);
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("note")).toText(), QString()); // empty text is not Null
    EXPECT_FALSE(rs->value(QStringLiteral("note")).isNull());
}

TEST_F(RowSetTest, NavigationAndCounts) {
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(rs->recordCount(), 4);
    rs->moveLast();
    EXPECT_EQ(rs->value(QStringLiteral("name")).toText(), QStringLiteral("fontel"));
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    // Past the end, both moving on and reading a value raise NoCurrentRow.
    EXPECT_EQ(faultOf([&] { rs->moveNext(); }), RuntimeError::NoCurrentRow);
    EXPECT_EQ(faultOf([&] { rs->value(0); }), RuntimeError::NoCurrentRow);
    cn.execute(QStringLiteral("DELETE FROM r WHERE \"Rez#\" = 3"));
    // requery reruns the query, so the deleted row with Rez# 3 is gone: 3 rows.
    rs->requery();
    EXPECT_EQ(rs->recordCount(), 3);

    // A result with no rows is at BOF and EOF at once, yet it still describes all 8 fields.
    RowSetPtr empty = cn.execute(QStringLiteral("SELECT * FROM r WHERE 0"));
    EXPECT_TRUE(empty->bof());
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(faultOf([&] { empty->moveFirst(); }), 0);
    EXPECT_EQ(empty->fieldCount(), 8);
    EXPECT_EQ(empty->recordCount(), 0);
    // Assigning to a field of this row set raises NotUpdatable.
    EXPECT_EQ(faultOf([&] { empty->field(0) = Value(qint32(1)); }), RuntimeError::NotUpdatable);
}

TEST_F(RowSetTest, GetStringInClipFormat) {
    RowSetPtr two =
        cn.execute(QStringLiteral("SELECT \"Rez#\", name, menge FROM r ORDER BY \"Rez#\", \"Sub#\""));
    // Starts at the second row, so the clip string begins with (1,'lumora').
    two->moveNext();
    // With -1 it takes every remaining row. Each row ends with "|", including the last, and Null
    // appears as "<null>". Afterwards the row set stands at EOF.
    EXPECT_EQ(two->getString(2, -1, QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("<null>")),
              QStringLiteral("1;lumora;<null>|2;<null>;-3|3;fontel;<null>|"));
    EXPECT_TRUE(two->eof());
    two->moveFirst();
    // A count of 1 takes only the first row; empty delimiters run the fields together.
    EXPECT_EQ(two->getString(2, 1, QString(), QString(), QString()), QStringLiteral("1Lumora1.5"));
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT name FROM r WHERE 0"))->getString(2, -1, {}, {}, {}),
              QString());
}

TEST_F(RowSetTest, LongBinaryFieldsInChunks) {
    Field f = rs->field(QStringLiteral("file"));
    // x'41004200' is four bytes, so chunks of 3 return 3 bytes, then the last byte, then Null once
    // exhausted.
    EXPECT_EQ(f.actualSize(), 4);
    EXPECT_EQ(f.getChunk(3).toBytes(), QByteArray("A\0B", 3));
    EXPECT_EQ(f.getChunk(3).toBytes(), QByteArray(1, '\0'));
    EXPECT_TRUE(f.getChunk(3).isNull());
    rs->moveNext();
    // A Null binary field has actual size 0.
    EXPECT_EQ(rs->field(QStringLiteral("file")).actualSize(), 0);

    RowSet mem;
    mem.appendField(QStringLiteral("datei"), Column::LongVarBinary, 0, 0xC0);
    mem.open();
    mem.addNew();
    // Three appends of 1024 bytes make 3072; bytes 1023 and 1024 are the last 'a' and the first
    // 'b'.
    for (int i = 0; i < 3; ++i)
        mem.field(0).appendChunk(QByteArray(1024, char('a' + i)));
    mem.update();
    EXPECT_EQ(mem.field(0).actualSize(), 3072);
    EXPECT_EQ(mem.value(0).toBytes().mid(1023, 2), QByteArray("ab"));
    mem.field(0).appendChunk(QByteArray("+")); // no move since: goes on from the saved value
    EXPECT_EQ(mem.value(0).toBytes().size(), 3073);
    mem.moveFirst();
    mem.field(0).appendChunk(QByteArray("new")); // the first append after a move replaces
    mem.field(0).appendChunk(QByteArray("er"));
    EXPECT_EQ(mem.value(0).toBytes(), QByteArray("newer"));
}

struct FilterCase {
    const char* filter;
    const char* expected; // Rez#/Sub# of the view, in order
};

// Lets gtest print each parameter as its filter text.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.filter << '"';
}

class FilterTest : public DbFixture, public ::testing::WithParamInterface<FilterCase> {};

// Rows are listed by rowid in descending order, so a filter must keep that order. For "SubNr=5"
// rows 1 and 3 match, giving "3,1".
TEST_P(FilterTest, ViewKeepsOrderAndComparesWithoutCase) {
    build("CREATE TABLE k (KatNr INTEGER, KatNr_Previous INTEGER, SubNr INTEGER, ATKNr INTEGER, InhaltNr "
          "INTEGER,"
          " \"Rez#\" INTEGER, \"Sub#\" INTEGER, parameter TEXT, name TEXT, version INTEGER);"
          "INSERT INTO k VALUES (5, 3, 5, 1, 2, 1, 2, 'OverwriteDB', 'Lumora', 92);"
          "INSERT INTO k VALUES (1, 3, 6, 1, 3, 1, 3, 'overwritefile', 'lumora', 91);"
          "INSERT INTO k VALUES (-2, 3, 5, 2, 2, 2, 2, 'x', 'fontel', 92);"
          "INSERT INTO k VALUES (7, 4, 7, 1, 2, 1, 2, 'overwritedb', 'LUMORA', 92);");
    RowSetPtr rs = cn.execute(QStringLiteral("SELECT rowid AS n, * FROM k ORDER BY rowid DESC"));
    rs->setFilter(QString::fromUtf8(GetParam().filter));
    EXPECT_EQ(all(rs, "n"), QString::fromUtf8(GetParam().expected)) << GetParam().filter;
}

// The cases cover column names in any case and in brackets, negative numbers, '<>', texts compared
// without case, no match at all, and the empty filter that shows all four rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTest,
    ::testing::Values(FilterCase{"SubNr=5", "3,1"}, FilterCase{"ATKNr=1 AND InhaltNr=2", "4,1"},
                      FilterCase{"[rez#]=1 AND [sub#]=2", "4,1"},
                      FilterCase{"KatNr <> 5 AND KatNr_Previous = 3", "3,2"},
                      FilterCase{"katnr <> 1", "4,3,1"}, FilterCase{"parameter = 'overwritedb'", "4,1"},
                      FilterCase{"name = 'lumora' AND version = 92", "4,1"}, FilterCase{"KatNr=-2", "3"},
                      FilterCase{"[KatNr]=-2 AND SubNr=5", "3"}, FilterCase{"katnr=99", ""},
                      FilterCase{"", "4,3,2,1"}));

// Each setFilter replaces the previous one rather than narrowing it, and '?' takes its value from
// the list.
TEST_F(RowSetTest, FilterReplacesTheOldOneAndBindsParameters) {
    rs->setFilter(QStringLiteral("[Rez#]=1"));
    EXPECT_EQ(rs->recordCount(), 2);
    // The apostrophe in the bound text needs no quoting; no row matches, so the view is at EOF.
    rs->setFilter(QStringLiteral("name = ?"), {QStringLiteral("it's")});
    EXPECT_TRUE(rs->eof());
    // Only (1,2,'lumora') matches: name compares without case, and Sub# is 2.
    rs->setFilter(QStringLiteral("name = 'LUMORA' AND [Sub#] = ?"), {qint32(2)});
    EXPECT_EQ(all(rs, "Sub#"), QStringLiteral("2"));
    rs->setFilter(QStringLiteral("datum = '2024-05-01 10:00:00'"));
    EXPECT_EQ(rs->recordCount(), 1);
    rs->setFilter(QString());
    EXPECT_EQ(rs->recordCount(), 4);
    // Each malformed or unknown-column filter must raise some fault; the number is not fixed here.
    for (const char* bad : {"name", "name = ", "name == 1", "name = 'open", "nix = 1", "a = 1 OR b = 2"})
        EXPECT_NE(faultOf([&] { rs->setFilter(QString::fromUtf8(bad)); }), 0) << bad;
    // A placeholder without a value raises InvalidArgument.
    EXPECT_EQ(faultOf([&] { rs->setFilter(QStringLiteral("name = ?")); }), RuntimeError::InvalidArgument);
}

TEST_F(RowSetTest, FilterSeesValuesChangedThroughTheRowSet) {
    RowSet mem;
    mem.appendField(QStringLiteral("k"), Column::Integer);
    mem.appendField(QStringLiteral("v"), Column::VarChar, 10);
    mem.open();
    // Fifty rows, with k = i % 5 and v = i; k = 3 therefore holds i = 3, 8, …, 48, ten rows.
    for (int i = 0; i < 50; ++i) {
        mem.addNew();
        mem.field(0) = Value(qint32(i % 5));
        mem.field(1) = Value(QString::number(i));
        mem.update();
    }
    mem.setFilter(QStringLiteral("k = 3")); // builds the lookup on k
    EXPECT_EQ(mem.recordCount(), 10);
    mem.field(0) = Value(qint32(4)); // move the first row of the group to another key
    mem.update();
    mem.setFilter(QStringLiteral("k = 3"));
    // The row with v "3" now has k 4, leaving 9 rows for k = 3.
    EXPECT_EQ(mem.recordCount(), 9);
    mem.setFilter(QStringLiteral("k = 4"));
    // A shared_ptr with a no-op deleter lends the stack RowSet to all() without freeing it. The
    // moved row, v "3", comes first in k = 4 because it precedes i = 4.
    EXPECT_EQ(all(RowSetPtr(&mem, [](RowSet*) {}), "v").split(u',').first(), QStringLiteral("3"));
    mem.addNew();
    mem.field(0) = Value(qint32(4));
    mem.setFilter(QStringLiteral("k = 4")); // saves the pending row first
    // 12 = the ten original k = 4 rows, the moved row and the pending row that setFilter saved.
    EXPECT_EQ(mem.recordCount(), 12);
}

// find with skip 0 may match the current row; with skip 1 it starts at the next row. A failed
// search leaves the row set at EOF, and find only sees the rows the filter shows.
TEST_F(RowSetTest, FindSearchesForwardFromTheCurrentRow) {
    rs->find(QStringLiteral("name = 'LUMORA'"));
    EXPECT_EQ(rs->value(QStringLiteral("Sub#")).toInt32(), 1); // the current row itself
    rs->find(QStringLiteral("name = 'LUMORA'"), 1);
    EXPECT_EQ(rs->value(QStringLiteral("Sub#")).toInt32(), 2);
    rs->find(QStringLiteral("name = 'LUMORA'"), 1);
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(faultOf([&] { rs->find(QStringLiteral("name = 'fontel'")); }), 0); // at EOF: stays there
    EXPECT_TRUE(rs->eof());
    rs->moveFirst();
    // The criterion can take a bound parameter, as setFilter does.
    rs->find(QStringLiteral("[Rez#] = ?"), 0, RowSet::SearchForward, {qint32(3)});
    EXPECT_EQ(rs->value(QStringLiteral("name")).toText(), QStringLiteral("fontel"));
    rs->moveFirst();
    rs->setFilter(QStringLiteral("[Rez#] = 1"));
    rs->find(QStringLiteral("name = 'fontel'"));
    EXPECT_TRUE(rs->eof());
    // A criterion joined by AND is refused with InvalidArgument.
    EXPECT_EQ(faultOf([&] { rs->find(QStringLiteral("name = 'x' AND [Rez#] = 1")); }),
              RuntimeError::InvalidArgument);
    RowSetPtr empty = cn.execute(QStringLiteral("SELECT * FROM r WHERE 0"));
    empty->find(QStringLiteral("name = 'x'"));
    EXPECT_TRUE(empty->eof());
}

// Declared types convert or refuse assigned values. "12" becomes Int64 12 in a BigInt, 127.0 fits
// TinyInt but 128 overflows, and 2^33 overflows Integer. A Boolean 1 reads back as -1. A
// VarChar(5) takes five characters but not six.
TEST(MemoryRowSet, DeclaredFieldsEnforceTypesAsAdoDid) {
    RowSet rs;
    rs.appendField(QStringLiteral("SubNr"), Column::BigInt, 0, Column::KeyColumn);
    rs.appendField(QStringLiteral("name"), Column::VarChar, 5, Column::MayBeNull);
    rs.appendField(QStringLiteral("typ"), Column::TinyInt, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("potenz"), Column::Integer, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("flag"), Column::Boolean, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("preis"), Column::Single, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("datum"), Column::Date, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("text"), Column::LongVarWChar, 1500, Column::Unspecified);
    rs.open();
    // Fields cannot be added once the row set is open.
    EXPECT_EQ(DbFixture::faultOf([&] { rs.appendField(QStringLiteral("late"), Column::Integer); }),
              RuntimeError::DatabaseError);
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(DbFixture::faultOf([&] { rs.moveFirst(); }), 0);

    rs.addNew();
    rs[0] = Value(QStringLiteral("12"));
    rs["name"] = Value(QStringLiteral("abcde"));
    rs["typ"] = Value(127.0);
    rs["potenz"] = Value::null();
    rs["flag"] = Value(qint32(1));
    rs["datum"] = Value(QStringLiteral("2024-01-02 03:04:05"));
    // 2000 characters are accepted in a LongVarWChar declared with size 1500.
    rs["text"] = Value(QString(2000, u'x'));
    struct Bad {
        const char* field;
        Value value;
        int fault;
    } bad[] = {
        {"name", Value(QStringLiteral("abcdef")), RuntimeError::DatabaseError},
        {"typ", Value(qint32(128)), RuntimeError::Overflow},
        {"potenz", Value(qint64(1) << 33), RuntimeError::Overflow},
        {"potenz", Value(QStringLiteral("viel")), RuntimeError::TypeMismatch},
        {"datum", Value(QStringLiteral("gestern")), RuntimeError::TypeMismatch},
    };
    // Each refused assignment raises its own fault and leaves the pending row in place.
    for (const Bad& b : bad)
        EXPECT_EQ(DbFixture::faultOf([&] { rs[b.field] = b.value; }), b.fault) << b.field;
    rs.addNew(); // saves the row begun before
    rs["SubNr"] = Value(qint32(13));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 2);
    rs.moveFirst();
    // The text "12" assigned to the BigInt key reads back as Int64.
    EXPECT_EQ(rs.value(0).type(), Value::Type::Int64);
    EXPECT_EQ(rs.value(0).toInt64(), 12);
    EXPECT_EQ(rs.value(QStringLiteral("flag")).toInt32(), -1);
    EXPECT_TRUE(rs.value(QStringLiteral("potenz")).isNull());
    EXPECT_EQ(rs.value(QStringLiteral("datum")).type(), Value::Type::Date);
    rs.moveNext();
    // name was never set on the second row, so it is Null.
    EXPECT_TRUE(rs.value(QStringLiteral("name")).isNull());
    rs.setFilter(QStringLiteral("subnr = 13"));
    EXPECT_EQ(rs.recordCount(), 1);
}

// A text compared with a date is read as the date it names, with blanks around it or a year before
// Christ; a filter shows every row that comparison meets, whether the text is the filter's or a field's.
TEST(MemoryRowSet, AFilterShowsTheRowsWhoseDateATextNames) {
    const QDateTime day(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC);
    // Year -2024, a date before Christ.
    const QDateTime longAgo(QDate(-2024, 1, 31), QTime(0, 0), Qt::UTC);
    RowSet rs;
    rs.appendField(QStringLiteral("id"), Column::Integer);
    rs.appendField(QStringLiteral("d"), Column::Date, 0, Column::MayBeNull);
    rs.appendField(QStringLiteral("t"), Column::VarWChar, 30, Column::MayBeNull);
    rs.open();
    const struct {
        Value date;
        const char* text;
    } rows[] = {
        {Value(day), "2024-01-31"},
        {Value(QDateTime(QDate(1899, 12, 30), QTime(12, 0), Qt::UTC)), "  2024-01-31"},
        {Value(day), "2024-01-31 00:00:00\t"},
        {Value::null(), "-2024-01-31"},
        {Value(longAgo), " -2024-01-31 00:00:00"},
    };
    for (qint32 id = 0; id < qint32(std::size(rows)); ++id) {
        rs.addNew();
        rs["id"] = Value(id);
        rs["d"] = rows[id].date;
        rs["t"] = Value(QString::fromUtf8(rows[id].text));
        rs.update();
    }
    const struct {
        const char* filter;
        Params params;
        const char* ids;
    } cases[] = {
        {"d = '2024-01-31'", {}, "0,2"},
        {"d = '  2024-01-31'", {}, "0,2"},
        {"d = '2024-01-31 00:00:00 ' AND id <> 1", {}, "0,2"},
        {"d = ?", {Value(QStringLiteral("\t2024-01-31"))}, "0,2"},
        {"d = '-2024-01-31'", {}, "4"},
        {"t = ?", {Value(day)}, "0,1,2"},
        {"t = ?", {Value(longAgo)}, "3,4"},
        {"t = ' 2024-01-31'", {}, ""},
    };
    for (const auto& c : cases) {
        rs.setFilter(QString::fromUtf8(c.filter), c.params);
        QStringList ids;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.value(0).toText();
        // toStdString makes gtest print both id lists when they differ.
        EXPECT_EQ(ids.join(u',').toStdString(), c.ids) << c.filter;
    }
}

// After close the row set reports state 0, and any further use raises ObjectClosed.
TEST(MemoryRowSet, ReleasingDiscardsAPendingRow) {
    auto rs = std::make_shared<RowSet>();
    rs->appendField(QStringLiteral("a"), Column::Integer);
    rs->open();
    rs->addNew();
    rs->field(0) = Value(qint32(1));
    rs->moveFirst(); // saves
    rs->addNew();
    rs->field(0) = Value(qint32(2));
    EXPECT_FALSE(rs->eof());
    rs->close(); // saves, then closes
    EXPECT_EQ(rs->state(), 0);
    EXPECT_EQ(DbFixture::faultOf([&] { rs->eof(); }), RuntimeError::ObjectClosed);
}

} // namespace

namespace {

// A text followed by a star: the reading the test gives a row set's texts.
QString starred(QStringView text) {
    // Appends '*', so the tests can see which texts passed through the reading.
    return text.toString() + u'*';
}

// The field's values from the first row on, Null as "-".
QString texts(const RowSetPtr& rs, const char16_t* field) {
    // Unlike the fixture's all(), this shows Null as '-' and takes the field as a UTF-16 literal.
    QStringList out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out << (rs->value(field).isNull() ? QStringLiteral("-") : rs->value(field).toText());
    return out.join(u',');
}

} // namespace

// Texts read through a given reading: a query's rows take it at once and at every Requery, a filter
// set before or after it compares the texts so read, other values stay; a table's rows, read afresh
// from the file, refuse it.
TEST_F(RowSetTest, TextsReadThroughAGivenReading) {
    // Before a reading is set, no name equals 'fontel*'. Once readTextsAs is set, this same filter
    // matches the starred text.
    rs->setFilter(QStringLiteral("name = 'fontel*'"));
    EXPECT_TRUE(rs->eof());
    rs->readTextsAs(&starred);
    EXPECT_EQ(texts(rs, u"name"), QStringLiteral("fontel*"));
    rs->setFilter(QString());
    EXPECT_EQ(texts(rs, u"name"), QStringLiteral("Lumora*,lumora*,-,fontel*"));
    // Null stays '-', while the empty note is read as well and becomes '*'.
    EXPECT_EQ(texts(rs, u"note"), QStringLiteral("-,n*,*,-"));
    rs->moveFirst();
    // Binary and numeric values pass through the reading unchanged.
    EXPECT_EQ(rs->value(u"file").toBytes(), QByteArray("A\0B\0", 4));
    EXPECT_EQ(rs->value(u"menge").toDouble(), 1.5);
    cn.execute(QStringLiteral("UPDATE r SET name = 'orbel' WHERE \"Rez#\" = 3"));
    rs->requery();
    // requery applies the reading to the rows read afresh, including the new 'orbel'.
    EXPECT_EQ(texts(rs, u"name"), QStringLiteral("Lumora*,lumora*,-,orbel*"));

    const RowSetPtr table = cn.openTable(QStringLiteral("r"));
    // A table row set refuses the reading with DatabaseError.
    EXPECT_EQ(faultOf([&] { table->readTextsAs(&starred); }), RuntimeError::DatabaseError);
}
