#pragma once

#include "db/Value.h"

#include <QString>

#include <cmath>
#include <limits>
#include <memory>

struct BlobSource;

// The declaration of one field of a row set: name, ADO type number, defined size and attributes.
// Writing a value to a field goes through `coerce`, which enforces the type as ADO did.
class Column {
public:
    // ADO type numbers.
    enum Type : int {
        SmallInt = 2,
        Integer = 3,
        Single = 4,
        Double = 5,
        Currency = 6,
        Date = 7,
        Boolean = 11,
        TinyInt = 16,
        UnsignedTinyInt = 17,
        BigInt = 20,
        Binary = 128,
        Char = 129,
        WChar = 130,
        VarChar = 200,
        LongVarChar = 201,
        VarWChar = 202,
        LongVarWChar = 203,
        VarBinary = 204,
        LongVarBinary = 205,
    };
    // ADO field attributes.
    enum Attribute : int {
        Unspecified = -1,
        Updatable = 0x4,
        Fixed = 0x10,
        IsNullable = 0x20,
        MayBeNull = 0x40,
        Long = 0x80,
        KeyColumn = 0x8000,
    };

    QString name;
    int type = VarWChar;
    int definedSize = 0;
    int attributes = Unspecified;
    // A long binary column of a query whose bytes are read from their table when they are used
    // (see TableBlob); null when the row set holds them.
    std::shared_ptr<const BlobSource> blobSource;

    Column() = default;
    Column(QString n, int t, int size = 0, int attr = Unspecified)
        : name(std::move(n)), type(t), definedSize(size), attributes(attr) {}

    // The column of a table as its declared SQL type describes it ("INTEGER", "TEXT(50)",
    // "DATETIME", "BIT", "MEMO", "LONGBINARY", ...).
    static Column fromDeclaration(const QString& name, const QString& declaredType, bool notNull,
                                  bool primaryKey);
    // The column of a query result whose type is known only from the values (SQLite storage class).
    static Column fromStorage(const QString& name, int sqliteType);

    bool isText() const {
        return type == Char || type == WChar || type == VarChar || type == LongVarChar || type == VarWChar ||
               type == LongVarWChar;
    }
    bool isBinary() const { return type == Binary || type == VarBinary || type == LongVarBinary; }
    bool isLong() const { return type == LongVarChar || type == LongVarWChar || type == LongVarBinary; }
    bool hasValueType() const { return !isText() && !isBinary(); }
    // Whether a Single holds the real exactly.
    static bool singleHolds(double d) {
        return !(std::fabs(d) > std::numeric_limits<float>::max()) &&
               static_cast<double>(static_cast<float>(d)) == d;
    }

    // The value as this field stores it: numbers within the type's range (6), texts no longer
    // than a sized text type allows, something that is no number refused by a number field (13).
    // Bytes in a text field stay bytes, as SQLite keeps a blob in a text column (their text, as
    // SQLite reads it, no longer than the size allows). Empty becomes Null; Null is accepted.
    Value coerce(const Value& v) const;
    // Whether a value already has the form this column stores, with nothing left to check:
    // coerce would return it as it is.
    bool holds(const Value& v) const {
        switch (v.type()) {
        case Value::Type::Int16:
            return type == SmallInt;
        case Value::Type::Int32:
            return type == Integer;
        case Value::Type::Int64:
            return type == BigInt;
        case Value::Type::Single:
            return type == Single;
        case Value::Type::Double:
            // A Single field holds what a database's REAL column gave: eight bytes where a Single
            // would lose some.
            return type == Double || type == Currency || (type == Single && !singleHolds(v.toDouble()));
        case Value::Type::Boolean:
            return type == Boolean;
        case Value::Type::Date:
            return type == Date;
        case Value::Type::Bytes:
            // A blob stays a blob in a text column too; no text of its bytes is longer than they are.
            return isBinary() || isLong() || (isText() && (definedSize <= 0 || v.bytesSize() <= definedSize));
        case Value::Type::Text:
            return type == LongVarChar || type == LongVarWChar ||
                   (isText() && (definedSize <= 0 || v.textData()->size() <= definedSize));
        default:
            return false;
        }
    }
};
