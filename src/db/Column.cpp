/*
 * Maps SQL declarations and SQLite storage classes to Column descriptions with ADO type numbers,
 * and coerces values to a column's type. fromDeclaration matches the first word of the declaration
 * against kTypes and takes a size in parentheses for text and binary types; attributesFor derives
 * the flags. fromStorage does the same for query results, which never get the Updatable flag.
 * coerce converts a value, raising Overflow when a tiny integer is out of range and a database
 * error when a text is too long for a sized text column.
 */
#include "db/Column.h"

#include "db/TextBytes.h"
#include "platform/RuntimeError.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// One row of kTypes: the upper-case first word, its ADO type, and the defined size the column gets
// when no size is written.
struct TypeName {
    const char* name;
    int type;
    int size;
};

// Declared SQL types (first word, without regard to case) and the ADO type they stand for.
constexpr TypeName kTypes[] = {
    {"BIT", Column::Boolean, 2},
    {"BOOLEAN", Column::Boolean, 2},
    {"YESNO", Column::Boolean, 2},
    {"LOGICAL", Column::Boolean, 2},
    {"TINYINT", Column::UnsignedTinyInt, 1},
    {"BYTE", Column::UnsignedTinyInt, 1},
    {"SMALLINT", Column::SmallInt, 2},
    {"SHORT", Column::SmallInt, 2},
    {"INTEGER", Column::Integer, 4},
    {"INT", Column::Integer, 4},
    {"LONG", Column::Integer, 4},
    {"COUNTER", Column::Integer, 4},
    {"AUTOINCREMENT", Column::Integer, 4},
    {"BIGINT", Column::BigInt, 8},
    {"REAL", Column::Single, 4},
    {"SINGLE", Column::Single, 4},
    {"DOUBLE", Column::Double, 8},
    {"FLOAT", Column::Double, 8},
    {"NUMERIC", Column::Double, 8},
    {"DECIMAL", Column::Double, 8},
    {"CURRENCY", Column::Currency, 8},
    {"MONEY", Column::Currency, 8},
    {"DATETIME", Column::Date, 8},
    {"DATE", Column::Date, 8},
    {"TIMESTAMP", Column::Date, 8},
    {"TEXT", Column::VarWChar, 255},
    {"VARCHAR", Column::VarWChar, 255},
    {"CHAR", Column::WChar, 255},
    {"NVARCHAR", Column::VarWChar, 255},
    {"MEMO", Column::LongVarWChar, 536870910},
    {"LONGTEXT", Column::LongVarWChar, 536870910},
    {"NOTE", Column::LongVarWChar, 536870910},
    {"CLOB", Column::LongVarWChar, 536870910},
    {"BLOB", Column::LongVarBinary, 1073741823},
    {"LONGBINARY", Column::LongVarBinary, 1073741823},
    {"IMAGE", Column::LongVarBinary, 1073741823},
    {"OLEOBJECT", Column::LongVarBinary, 1073741823},
    {"BINARY", Column::VarBinary, 510},
    {"VARBINARY", Column::VarBinary, 510},
};

int attributesFor(const Column& c, bool notNull, bool primaryKey) {
    int a = Column::Updatable;
    // A NOT NULL or primary-key column gets neither null flag; every other column gets both.
    if (!notNull && !primaryKey)
        a |= Column::MayBeNull | Column::IsNullable;
    // Long is chosen first, so a long column never gets Fixed, and text and binary columns never
    // get Fixed either.
    if (c.isLong())
        a |= Column::Long;
    else if (c.hasValueType())
        a |= Column::Fixed;
    if (primaryKey)
        a |= Column::KeyColumn;
    return a;
}

// The check is made on the 64-bit value, so an out-of-range number raises Overflow instead of
// wrapping; for example, 300 fails the 0..255 range of UnsignedTinyInt.
template <typename T> T inRange(qint64 n, qint64 lo, qint64 hi) {
    if (n < lo || n > hi)
        throw RuntimeError(RuntimeError::Overflow);
    return static_cast<T>(n);
}

} // namespace

Column Column::fromDeclaration(const QString& name, const QString& declaredType, bool notNull,
                               bool primaryKey) {
    // Captures the leading letters and an optional number in parentheses: "TEXT(50)" gives TEXT
    // and 50, while "DOUBLE PRECISION" gives only DOUBLE.
    static const QRegularExpression form(QStringLiteral(R"(^\s*([A-Za-z]+)\s*(?:\(\s*(\d+)\s*\))?)"));
    Column c(name, VarWChar, 255);
    const auto m = form.match(declaredType);
    bool known = false;
    if (m.hasMatch()) {
        const QString word = m.captured(1).toUpper();
        for (const TypeName& t : kTypes) {
            if (word == QLatin1String(t.name)) {
                c.type = t.type;
                c.definedSize = t.size;
                known = true;
                break;
            }
        }
        // A written size counts only for text and binary types, so "INTEGER(10)" keeps its size of
        // 4.
        if (known && !m.captured(2).isEmpty() && (c.isText() || c.isBinary()))
            c.definedSize = m.captured(2).toInt();
    }
    // An empty declaration gets the long text size instead of 255; a declaration that is not empty
    // but has an unknown word keeps 255.
    if (!known && declaredType.trimmed().isEmpty()) {
        c.type = VarWChar;
        c.definedSize = 536870910;
    }
    c.attributes = attributesFor(c, notNull, primaryKey);
    return c;
}

Column Column::fromStorage(const QString& name, int sqliteType) {
    // The NULL and TEXT storage classes stay VarWChar with the long text size.
    Column c(name, VarWChar, 536870910);
    switch (sqliteType) {
    case SQLITE_INTEGER:
        c.type = BigInt;
        c.definedSize = 8;
        break;
    case SQLITE_FLOAT:
        c.type = Double;
        c.definedSize = 8;
        break;
    case SQLITE_BLOB:
        c.type = LongVarBinary;
        c.definedSize = 1073741823;
        break;
    default:
        break;
    }
    // A query result column is always nullable, and Updatable is cleared from it.
    c.attributes = attributesFor(c, false, false) & ~Updatable;
    return c;
}

Value Column::coerce(const Value& v) const {
    if (holds(v))
        return v;
    // Null and Empty become Null for every column type.
    if (v.isNull() || v.isEmpty())
        return Value::null();
    switch (type) {
    case TinyInt:
        return inRange<qint16>(v.toInt16(), -128, 127);
    case UnsignedTinyInt:
        return inRange<qint16>(v.toInt16(), 0, 255);
    case SmallInt:
        return v.toInt16();
    case Integer:
        return v.toInt32();
    case BigInt:
        return v.toInt64();
    case Single:
        return v.toSingle();
    case Double:
    case Currency:
        return v.toDouble();
    case Boolean:
        return v.toBool();
    case Date:
        return v.toDate();
    default:
        break;
    }
    // A binary column takes any remaining value as bytes, with no check of its size.
    if (isBinary())
        return v.toBytes();
    const bool bytes = v.type() == Value::Type::Bytes;
    // Bytes are measured by their text form, but the original bytes are what is kept below.
    const QString text = bytes ? TextBytes::toText(v.toBytes()) : v.toText();
    // The long text types are never checked against a size.
    const bool sized = type == Char || type == WChar || type == VarChar || type == VarWChar;
    if (sized && definedSize > 0 && text.size() > definedSize)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("The field is too small to accept the amount of data you "
                                          "attempted to add. Try inserting or pasting less data."));
    if (bytes)
        return v;
    return text;
}
