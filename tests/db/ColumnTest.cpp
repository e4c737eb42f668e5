/*
 * Checks how a Column converts each kind of Value, and that a value assigned to a RowSet field
 * comes back as the same converted value or the same fault. inputs() and expected() form a table:
 * result i in each Expected row answers input i, and the rows follow the order of the columns the
 * first test collects. outcome() turns a value or a RuntimeError into one comparable string. A
 * second test reads REAL and BIT values from one table, copies them into a twin table, and checks
 * that SQLite stores the copies with their original type and value.
 */
#include "db/Column.h"
#include "DbFixture.h"
#include "db/RowSet.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One value of each kind a caller assigns to a field.
struct Input {
    // Printed with the column name when an expectation fails, so the failing pair can be told
    // apart.
    const char* name;
    // The value handed to Column::coerce and assigned to a field unchanged.
    Value value;
};

// Built once and kept in a static. The order is binding: adding an input means adding a result at
// the same position in every Expected row.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"empty", Value()},
        {"null", Value::null()},
        {"true", Value(true)},
        {"int16", Value(qint16(-7))},
        {"int32", Value(qint32(300))},
        {"int64", Value(qint64(1) << 40)},
        {"single", Value(2.5f)},
        {"double", Value(-1.5)},
        {"date", Value(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)))},
        {"number text", Value(QStringLiteral("42"))},
        {"text", Value(QStringLiteral("abc"))},
        {"long text", Value(QStringLiteral("abcdef"))},
        {"empty text", Value(QString())},
        {"bytes", Value(QByteArray("\x01\xff", 2))},
        {"long bytes", Value(QByteArray("abcdef"))},
        {"wide double", Value(0.1)},
    };
    return all;
}

// The tag is the first part of every outcome string. Because the switch has no default, a Type
// outside these cases falls through to "?".
const char* typeTag(Value::Type t) {
    switch (t) {
    case Value::Type::Empty:
        return "empty";
    case Value::Type::Null:
        return "null";
    case Value::Type::Boolean:
        return "bool";
    case Value::Type::Int16:
        return "i16";
    case Value::Type::Int32:
        return "i32";
    case Value::Type::Int64:
        return "i64";
    case Value::Type::Single:
        return "sgl";
    case Value::Type::Double:
        return "dbl";
    case Value::Type::Date:
        return "date";
    case Value::Type::Text:
        return "text";
    case Value::Type::Bytes:
        return "bytes";
    }
    return "?";
}

// The stored value as "type:text", or "#fault".
QString outcome(const std::function<Value()>& f) {
    // Null and empty values give their tag alone, with no colon, so they read "null" or "empty".
    // Any other value reads "tag:text". Only RuntimeError is caught, so any other exception ends
    // the test.
    try {
        const Value v = f();
        if (v.isNull() || v.isEmpty())
            return QString::fromLatin1(typeTag(v.type()));
        const QString text =
            v.type() == Value::Type::Bytes ? QString::fromLatin1(v.toBytes().toHex()) : v.toText();
        return QString::fromLatin1(typeTag(v.type())) + u':' + text;
    } catch (const RuntimeError& e) {
        // The fault number keeps its sign, so "#13" and "#-2147467259" are both possible outcomes.
        return u'#' + QString::number(e.number());
    }
}

// What each column stores for each input above, in order: the same answers and faults whether the
// value is converted or already has the column's form.
struct Expected {
    // Must equal the column's name, which the test checks to catch a reordered list.
    const char* column;
    // One entry per input, 16 in all, in the order of inputs().
    std::vector<const char*> results;
};

// The first fourteen rows follow the declared columns of table k after id. The last two are the
// columns built by hand in the test.
const std::vector<Expected>& expected() {
    static const std::vector<Expected> all = {
        {"tiny",
         {"null", "null", "#6", "#6", "#6", "#6", "i16:2", "#6", "#6", "i16:42", "#13", "#13", "#13", "#13",
          "#13", "i16:0"}},
        {"small",
         {"null", "null", "i16:-1", "i16:-7", "i16:300", "#6", "i16:2", "i16:-2", "#6", "i16:42", "#13",
          "#13", "#13", "#13", "#13", "i16:0"}},
        {"whole",
         {"null", "null", "i32:-1", "i32:-7", "i32:300", "#6", "i32:2", "i32:-2", "i32:43832", "i32:42",
          "#13", "#13", "#13", "#13", "#13", "i32:0"}},
        {"big",
         {"null", "null", "i64:-1", "i64:-7", "i64:300", "i64:1099511627776", "i64:2", "i64:-2", "i64:43832",
          "i64:42", "#13", "#13", "#13", "#13", "#13", "i64:0"}},
        {"sgl",
         {"null", "null", "sgl:-1", "sgl:-7", "sgl:300", "sgl:1.099512E+12", "sgl:2.5", "sgl:-1.5",
          "sgl:43832.13", "sgl:42", "#13", "#13", "#13", "#13", "#13", "dbl:0.1"}},
        {"dbl",
         {"null", "null", "dbl:-1", "dbl:-7", "dbl:300", "dbl:1099511627776", "dbl:2.5", "dbl:-1.5",
          "dbl:43832.1278356481", "dbl:42", "#13", "#13", "#13", "#13", "#13", "dbl:0.1"}},
        {"money",
         {"null", "null", "dbl:-1", "dbl:-7", "dbl:300", "dbl:1099511627776", "dbl:2.5", "dbl:-1.5",
          "dbl:43832.1278356481", "dbl:42", "#13", "#13", "#13", "#13", "#13", "dbl:0.1"}},
        {"flag",
         {"null", "null", "bool:True", "bool:True", "bool:True", "bool:True", "bool:True", "bool:True",
          "bool:True", "bool:True", "#13", "#13", "#13", "#13", "#13", "bool:True"}},
        {"stamp",
         {"null", "null", "date:1899-12-29 00:00:00", "date:1899-12-23 00:00:00", "date:1900-10-26 00:00:00",
          "date:", "date:1900-01-01 12:00:00", "date:1899-12-28 12:00:00", "date:2020-01-02 03:04:05", "#13",
          "#13", "#13", "#13", "#13", "#13", "date:1899-12-30 02:24:00"}},
        {"short",
         {"null", "null", "text:True", "text:-7", "text:300", "#-2147467259", "text:2.5", "text:-1.5",
          "#-2147467259", "text:42", "text:abc", "#-2147467259", "text:", "bytes:01ff", "#-2147467259",
          "text:0.1"}},
        {"fixed",
         {"null", "null", "text:True", "text:-7", "text:300", "#-2147467259", "text:2.5", "text:-1.5",
          "#-2147467259", "text:42", "text:abc", "#-2147467259", "text:", "bytes:01ff", "#-2147467259",
          "text:0.1"}},
        {"memo",
         {"null", "null", "text:True", "text:-7", "text:300", "text:1099511627776", "text:2.5", "text:-1.5",
          "text:2020-01-02 03:04:05", "text:42", "text:abc", "text:abcdef", "text:", "bytes:01ff",
          "bytes:616263646566", "text:0.1"}},
        {"bin",
         {"null", "null", "#13", "#13", "#13", "#13", "#13", "#13", "#13", "bytes:34003200",
          "bytes:610062006300", "bytes:610062006300640065006600", "bytes:", "bytes:01ff",
          "bytes:616263646566", "#13"}},
        {"blob",
         {"null", "null", "#13", "#13", "#13", "#13", "#13", "#13", "#13", "bytes:34003200",
          "bytes:610062006300", "bytes:610062006300640065006600", "bytes:", "bytes:01ff",
          "bytes:616263646566", "#13"}},
        {"signedtiny",
         {"null", "null", "i16:-1", "i16:-7", "#6", "#6", "i16:2", "i16:-2", "#6", "i16:42", "#13", "#13",
          "#13", "#13", "#13", "i16:0"}},
        {"narrow",
         {"null", "null", "text:True", "text:-7", "text:300", "#-2147467259", "text:2.5", "text:-1.5",
          "#-2147467259", "text:42", "text:abc", "#-2147467259", "text:", "bytes:01ff", "#-2147467259",
          "text:0.1"}},
    };
    return all;
}

class ColumnCoerce : public DbFixture {};

TEST_F(ColumnCoerce, EachKindOfValueIntoEachTypeOfColumn) {
    build(
        QStringLiteral("CREATE TABLE k (id COUNTER PRIMARY KEY, tiny TINYINT, small SMALLINT, whole INTEGER,"
                       " big BIGINT, sgl REAL, dbl DOUBLE, money CURRENCY, flag BIT, stamp DATETIME,"
                       " short TEXT(5), fixed CHAR(5), memo MEMO, bin BINARY(4), blob LONGBINARY)"));
    // Opened as a table so that its Column descriptions come from the declared SQL types.
    RowSetPtr rs = cn.openTable(QStringLiteral("k"));
    std::vector<Column> columns;
    // Starting at 1 skips the COUNTER id column, so columns[c] describes field c + 1.
    for (int c = 1; c < rs->fieldCount(); ++c)
        columns.push_back(rs->column(c));
    // Types no declared SQL type yields.
    columns.emplace_back(QStringLiteral("signedtiny"), Column::TinyInt, 1);
    columns.emplace_back(QStringLiteral("narrow"), Column::VarChar, 5);

    // Without this guard, expected()[c] could read past the end if a column were added to the
    // table only.
    ASSERT_EQ(columns.size(), expected().size());
    // Every assignment below goes into this one new row, which is never updated, so nothing
    // reaches the file.
    rs->addNew();
    for (size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        const Expected& want = expected()[c];
        ASSERT_EQ(column.name, QLatin1String(want.column));
        for (size_t i = 0; i < inputs().size(); ++i) {
            const Input& in = inputs()[i];
            const QString result = QString::fromUtf8(want.results[i]);
            EXPECT_EQ(outcome([&] { return column.coerce(in.value); }), result)
                << want.column << " " << in.name;
            // Assigned to a field of the table, the value is stored as the column converts it.
            const int field = static_cast<int>(c) + 1;
            // The table has 15 fields (id plus 14). The two hand-built columns get field 15 and
            // 16, so they are checked through coerce alone.
            if (field < rs->fieldCount()) {
                EXPECT_EQ(outcome([&] {
                              // The read comes right after the assignment, so a value the field
                              // refuses shows as the same fault number that coerce gives.
                              rs->field(field) = in.value;
                              return rs->value(field);
                          }),
                          result)
                    << want.column << " " << in.name << " assigned";
            }
        }
    }
}

// Numbers read from the file keep what they are: a REAL that no Single holds exactly (0.1, a real
// past a Single's range) is read with its eight bytes and written back so, and a BIT holding any
// number but 0 (0.5, -0.25 as well) is true.
TEST_F(ColumnCoerce, NumbersReadFromTheFileKeepWhatTheyAre) {
    // Table c starts empty and receives copies of k's rows. Row 3 holds a value past a Single's
    // range, and row 6 a value too small for a Single to hold exactly.
    build(QStringLiteral("CREATE TABLE k (id INTEGER PRIMARY KEY, sgl REAL, flag BIT);"
                         "CREATE TABLE c (id INTEGER PRIMARY KEY, sgl REAL, flag BIT);"
                         "INSERT INTO k VALUES (1, 0.1, 0.5), (2, 2.5, -0.25), (3, 1e300, 2), (4, 0, 0),"
                         " (5, -7, 0.0), (6, 1.5e-45, -1)"));
    const RowSetPtr k = cn.openTable(QStringLiteral("k"));
    const RowSetPtr c = cn.openTable(QStringLiteral("c"));
    QStringList read;
    for (k->moveFirst(); !k->eof(); k->moveNext()) {
        // Records each row's sgl and flag as read, before any copying.
        read << outcome([&] { return k->value(u"sgl"); }) + u' ' + outcome([&] { return k->value(u"flag"); });
        c->addNew();
        for (const char16_t* f : {u"id", u"sgl", u"flag"})
            c->field(QStringView(f)) = k->value(QStringView(f));
        c->update();
    }
    // 0.1, 1e300 and 1.5e-45 come back as Double while 2.5, 0 and -7 come back as Single. Every
    // flag that is not 0 reads True, including 0.5 and -0.25.
    EXPECT_EQ(read, (QStringList{"dbl:0.1 bool:True", "sgl:2.5 bool:True", "dbl:1E+300 bool:True",
                                 "sgl:0 bool:False", "sgl:-7 bool:False", "dbl:1.5E-45 bool:True"}));
    // SQLite compares the copy with the source itself. The middle field is 1 where the stored real
    // equals the original, and typeof shows the storage class of each copy.
    const RowSetPtr copied = cn.execute(QStringLiteral("SELECT group_concat(typeof(c.sgl) || ':' || (c.sgl = "
                                                       "k.sgl) || ':' || typeof(c.flag) || ':' || c.flag, "
                                                       "' ') AS v FROM c JOIN k ON c.id = k.id"));
    // Every sgl copy stays real and equal to its source. True flags are stored as the integer -1
    // and false flags as 0, so row 1's 0.5 comes back as -1.
    EXPECT_EQ(copied->value(u"v").toText(),
              QStringLiteral("real:1:integer:-1 real:1:integer:-1 real:1:integer:-1 "
                             "real:1:integer:0 real:1:integer:0 real:1:integer:-1"));
}

} // namespace
