#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class LongData;

// A variant value as row sets, settings and routines pass them around: Empty, Null, Boolean
// (True is -1 when read as a number), whole numbers of 16, 32 and 64 bits, Single, Double, Date,
// text and bytes (held, or read when used from where they are kept: LongData). Null is distinct
// from the empty text; reading Null as text or number is the fault 94. Numbers become text without
// locale. Dates carry no time zone (naive local time).
class Value {
public:
    enum class Type { Empty, Null, Boolean, Int16, Int32, Int64, Single, Double, Date, Text, Bytes };

    Value() = default; // Empty
    Value(bool b) : m_v(b) {}
    Value(qint16 n) : m_v(n) {}
    Value(qint32 n) : m_v(n) {}
    Value(qint64 n) : m_v(n) {}
    Value(long n) : m_v(static_cast<qint64>(n)) {}
    Value(float f) : m_v(f) {}
    Value(double d) : m_v(d) {}
    Value(const QString& s) : m_v(s) {}
    Value(const char* utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(const char16_t* s) : m_v(QString::fromUtf16(s)) {}
    Value(const QByteArray& bytes) : m_v(bytes) {}
    Value(const QDateTime& date);
    // Bytes read from where they are kept when they are used; the value is of type Bytes.
    explicit Value(std::shared_ptr<const LongData> bytes) : m_v(std::move(bytes)) {}

    static Value null() {
        Value v;
        v.m_v = NullTag{};
        return v;
    }

    Type type() const { return m_v.index() == kLongData ? Type::Bytes : static_cast<Type>(m_v.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isText() const { return type() == Type::Text; }
    // Boolean, the whole numbers, Single and Double.
    bool isNumber() const;

    // Conversions as the program's own code makes them; Null raises 94, a text that is no number
    // raises 13, a number outside the target's range raises 6. Whole-number conversion rounds a
    // half to the even neighbour. Empty reads as 0, "" or False.
    bool toBool() const;
    qint16 toInt16() const;
    qint32 toInt32() const;
    qint64 toInt64() const;
    float toSingle() const;
    double toDouble() const;
    QDateTime toDate() const;
    QString toText() const;
    QByteArray toBytes() const;
    // The size of toBytes() and a piece of it, reading no more than that piece of bytes that are
    // read when used.
    qint64 bytesSize() const;
    QByteArray bytesMid(qint64 offset, qint64 length) const;

    // The text of a number read without locale ("-12", "3.5", "1E+20"); nullopt when it is none.
    static std::optional<double> parseNumber(QStringView text);
    // A date from "yyyy-mm-dd HH:MM:SS" or "yyyy-mm-dd"; an invalid QDateTime when it is neither.
    static QDateTime parseDate(QStringView text);
    static QString dateText(const QDateTime& date);

    // Equality as filters and Seek see it: numbers (and texts that are numbers, when compared with
    // a number) by value, texts without regard to case; Null and Empty equal only themselves.
    static bool sameAs(const Value& a, const Value& b);
    // Appends text to text or bytes to bytes in place; Null and Empty become the tail.
    void append(const Value& tail);

    // The text or bytes held, without a copy; null when the value holds something else (bytes
    // read when used included).
    const QString* textData() const { return std::get_if<QString>(&m_v); }
    const QByteArray* bytesData() const { return std::get_if<QByteArray>(&m_v); }
    // The bytes that are read when used; null when the value holds them or is no such bytes.
    const LongData* longData() const;
    // Exact equality of type and content (texts with case).
    bool operator==(const Value& other) const {
        if (m_v.index() == kLongData || other.m_v.index() == kLongData)
            return sameBytes(other);
        return m_v == other.m_v;
    }

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    static constexpr size_t kLongData = 11;
    std::variant<std::monostate, NullTag, bool, qint16, qint32, qint64, float, double, QDateTime, QString,
                 QByteArray, std::shared_ptr<const LongData>>
        m_v;

    [[noreturn]] void nullFault() const;
    bool sameBytes(const Value& other) const;
};

// The sum of two 32-bit whole numbers as the program's own arithmetic gives it: a sum outside the
// 32-bit range raises 6 (overflow) instead of wrapping around.
qint32 sum32(qint32 a, qint32 b);

// Values bound to the "?" placeholders of a statement, a filter or a search, in order.
using Params = QList<Value>;
