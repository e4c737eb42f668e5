#include "db/Value.h"

#include "db/LongData.h"
#include "db/TextBytes.h"
#include "platform/RuntimeError.h"

#include <QLocale>
#include <QtNumeric>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Day zero of the date serials. It is fixed in UTC so that the millisecond distance carries no
// local offset.
const QDateTime kOleEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

double oleSerial(const QDateTime& d) {
    // Divides by 86400000 ms per day, so 1900-01-01 12:00 gives 2.5. Dates before the epoch give
    // negative serials.
    return static_cast<double>(kOleEpoch.msecsTo(d)) / 86400000.0;
}

QDateTime fromOleSerial(double serial) {
    // Rounds to the nearest millisecond before adding, so 2.5 returns 1900-01-01 12:00 exactly.
    return kOleEpoch.addMSecs(static_cast<qint64>(std::llround(serial * 86400000.0)));
}

// A floating number as the whole number of the target range: a half goes to the even neighbour.
template <typename T> T roundToRange(double d) {
    // NaN compares false with both bounds, so it must be caught before the range test.
    if (std::isnan(d))
        throw RuntimeError(RuntimeError::Overflow);
    const double r = std::nearbyint(d); // the default rounding mode rounds halves to even
    // The upper bound is the negated minimum, which is exactly 2^(bits-1) as a double. For 64
    // bits, max() is not representable and would round up. For qint16, 32767.5 rounds to the even
    // 32768, which raises.
    if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r >= -static_cast<double>(std::numeric_limits<T>::min()))
        throw RuntimeError(RuntimeError::Overflow);
    return static_cast<T>(r);
}

template <typename T> T checkedRange(qint64 n) {
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        throw RuntimeError(RuntimeError::Overflow);
    return static_cast<T>(n);
}

QString floatText(double d, int digits) {
    // Negative zero compares equal to 0, so it prints without a sign.
    if (d == 0)
        return QStringLiteral("0");
    // The 'g' format picks fixed or exponent notation by magnitude, so 1e20 prints as 1e+20 and
    // becomes 1E+20 after the replace.
    QString s = QString::number(d, 'g', digits);
    s.replace(u'e', u'E');
    return s;
}

// The `count` ASCII digits of `text` from `at` on as a number; -1 when any of them is no such digit.
int digitsAt(QStringView text, qsizetype at, int count) {
    int n = 0;
    // The caller must keep at+count within the text; storedDate checks the length first.
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// A date in exactly the form the databases store ("yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd"), read
// digit by digit: a large table's dates are read without the general date parser and without
// asking the local time zone. An invalid QDateTime for any other text.
QDateTime storedDate(QStringView t) {
    // Only lengths 10 and 19 can match, and the dashes are checked before any digits.
    if ((t.size() != 10 && t.size() != 19) || t[4] != u'-' || t[7] != u'-')
        return {};
    const int year = digitsAt(t, 0, 4);
    const int month = digitsAt(t, 5, 2);
    const int day = digitsAt(t, 8, 2);
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (t.size() == 19) {
        if (t[10] != u' ' || t[13] != u':' || t[16] != u':')
            return {};
        hour = digitsAt(t, 11, 2);
        minute = digitsAt(t, 14, 2);
        second = digitsAt(t, 17, 2);
    }
    // Not a digit in some place answers -1, which QDate would take for a year before Christ.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    // QDate and QTime reject out-of-range parts, so month 13, day 30 of February or hour 24 give
    // an invalid result.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

// Keeps the date and time fields as written and drops any zone or offset the argument carried.
Value::Value(const QDateTime& date) : m_v(QDateTime(date.date(), date.time(), Qt::UTC)) {}

void Value::nullFault() const {
    // Declared noreturn, so switch cases that call it need no return after it.
    throw RuntimeError(RuntimeError::InvalidUseOfNull);
}

bool Value::isNumber() const {
    switch (type()) {
    case Type::Boolean:
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
    case Type::Single:
    case Type::Double:
        return true;
    default:
        return false;
    }
}

std::optional<double> Value::parseNumber(QStringView text) {
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool digit = false;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (c != u'.' && c != u'-' && c != u'+' && c != u'e' && c != u'E')
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return d;
}

QDateTime Value::parseDate(QStringView text) {
    // Exactly stored text takes the fast path; anything else goes to QDateTime::fromString.
    if (const QDateTime stored = storedDate(text.trimmed()); stored.isValid())
        return stored;
    const QString t = text.trimmed().toString();
    QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return {};
    // fromString yields a local time, which is rebuilt as UTC from the same fields.
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

QString Value::dateText(const QDateTime& date) {
    // Seconds precision only, so milliseconds are lost in text.
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Empty:
        return 0;
    case Type::Null:
        nullFault();
    case Type::Boolean:
        // True reads as -1, False as 0.
        return std::get<bool>(m_v) ? -1 : 0;
    case Type::Int16:
        return std::get<qint16>(m_v);
    case Type::Int32:
        return std::get<qint32>(m_v);
    case Type::Int64:
        return static_cast<double>(std::get<qint64>(m_v));
    case Type::Single:
        return std::get<float>(m_v);
    case Type::Double:
        return std::get<double>(m_v);
    case Type::Date:
        // A Date reads as its fractional day serial.
        return oleSerial(std::get<QDateTime>(m_v));
    case Type::Text:
        if (auto d = parseNumber(std::get<QString>(m_v)))
            return *d;
        throw RuntimeError(RuntimeError::TypeMismatch);
    case Type::Bytes:
        // Bytes fall through to the TypeMismatch below.
        break;
    }
    throw RuntimeError(RuntimeError::TypeMismatch);
}

qint64 Value::toInt64() const {
    switch (type()) {
    case Type::Int16:
        return std::get<qint16>(m_v);
    case Type::Int32:
        return std::get<qint32>(m_v);
    case Type::Int64:
        return std::get<qint64>(m_v);
    case Type::Text: {
        // Whole numbers in text keep all 64 bits.
        bool ok = false;
        const qint64 n = QLocale::c().toLongLong(std::get<QString>(m_v).trimmed(), &ok);
        if (ok)
            return n;
        return roundToRange<qint64>(toDouble());
    }
    default:
        return roundToRange<qint64>(toDouble());
    }
}

qint32 Value::toInt32() const {
    if (type() == Type::Single || type() == Type::Double || type() == Type::Date)
        return roundToRange<qint32>(toDouble());
    // Every other kind converts exactly to 64 bits and then gets a range check.
    return checkedRange<qint32>(toInt64());
}

qint32 sum32(qint32 a, qint32 b) {
    qint32 sum = 0;
    // qAddOverflow reports a wrapped sum instead of returning it.
    if (qAddOverflow(a, b, &sum))
        throw RuntimeError(RuntimeError::Overflow);
    return sum;
}

qint16 Value::toInt16() const {
    if (type() == Type::Single || type() == Type::Double || type() == Type::Date)
        return roundToRange<qint16>(toDouble());
    return checkedRange<qint16>(toInt64());
}

float Value::toSingle() const {
    const double d = toDouble();
    // Infinities and NaN pass through unchanged; only a finite double beyond float's maximum
    // raises.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        throw RuntimeError(RuntimeError::Overflow);
    return static_cast<float>(d);
}

bool Value::toBool() const {
    if (type() == Type::Boolean)
        return std::get<bool>(m_v);
    if (type() == Type::Text) {
        const QString& s = std::get<QString>(m_v);
        // The words True and False, in any case, are tried before a numeric reading. Other text
        // must be a number, and any nonzero value is true, so "0.0" gives false.
        if (s.trimmed().compare(u"True", Qt::CaseInsensitive) == 0)
            return true;
        if (s.trimmed().compare(u"False", Qt::CaseInsensitive) == 0)
            return false;
    }
    return toDouble() != 0;
}

QDateTime Value::toDate() const {
    switch (type()) {
    case Type::Null:
        nullFault();
    case Type::Date:
        return std::get<QDateTime>(m_v);
    case Type::Text: {
        const QDateTime d = parseDate(std::get<QString>(m_v));
        if (d.isValid())
            return d;
        throw RuntimeError(RuntimeError::TypeMismatch);
    }
    case Type::Bytes:
        throw RuntimeError(RuntimeError::TypeMismatch);
    default:
        // Numbers, Boolean and Empty are read as day serials: Empty and False give the epoch, and
        // True gives 1899-12-29.
        return fromOleSerial(toDouble());
    }
}

QString Value::toText() const {
    switch (type()) {
    case Type::Empty:
        return {};
    case Type::Null:
        nullFault();
    case Type::Boolean:
        return std::get<bool>(m_v) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int16:
        return QString::number(std::get<qint16>(m_v));
    case Type::Int32:
        return QString::number(std::get<qint32>(m_v));
    case Type::Int64:
        return QString::number(std::get<qint64>(m_v));
    case Type::Single:
        // Uses 7 significant digits for Single and 15 for Double, so 0.1f prints 0.1 rather than
        // its widened digits.
        return floatText(std::get<float>(m_v), 7);
    case Type::Double:
        return floatText(std::get<double>(m_v), 15);
    case Type::Date:
        return dateText(std::get<QDateTime>(m_v));
    case Type::Text:
        return std::get<QString>(m_v);
    case Type::Bytes: {
        // A byte array read as text holds two bytes per character, each unit as it is (a leading
        // U+FEFF or U+FFFE too: no byte-order mark is read).
        const QByteArray b = toBytes();
        // An odd final byte is dropped, so 5 bytes give 2 characters.
        QString text(b.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), b.constData(), static_cast<size_t>(text.size()) * 2);
        return text;
    }
    }
    return {};
}

QByteArray Value::toBytes() const {
    switch (type()) {
    case Type::Empty:
        return {};
    case Type::Null:
        nullFault();
    case Type::Bytes:
        // Bytes kept elsewhere are read in full here; bytesSize and bytesMid avoid that.
        if (const LongData* data = longData())
            return data->read(0, data->size());
        return std::get<QByteArray>(m_v);
    case Type::Text: {
        const QString& s = std::get<QString>(m_v);
        // Each UTF-16 unit becomes two bytes in host order, which mirrors the Bytes case of
        // toText.
        return QByteArray(reinterpret_cast<const char*>(s.constData()), s.size() * 2);
    }
    default:
        throw RuntimeError(RuntimeError::TypeMismatch);
    }
}

qint64 Value::bytesSize() const {
    if (const LongData* data = longData())
        return data->size();
    if (const QByteArray* b = bytesData())
        return b->size();
    // Text is converted in full to learn its size, and kinds that toBytes rejects raise here.
    return toBytes().size();
}

QByteArray Value::bytesMid(qint64 offset, qint64 length) const {
    if (const LongData* data = longData())
        return data->read(offset, length);
    // QByteArray::mid clamps to the array, so an offset past the end gives an empty result.
    if (const QByteArray* b = bytesData())
        return b->mid(offset, length);
    return toBytes().mid(offset, length);
}

const LongData* Value::longData() const {
    const auto* data = std::get_if<std::shared_ptr<const LongData>>(&m_v);
    return data ? data->get() : nullptr;
}

bool Value::sameBytes(const Value& other) const {
    // Used by operator== when either side is read on demand. Both report type Bytes, so equal
    // content makes them equal.
    return type() == other.type() && toBytes() == other.toBytes();
}

void Value::append(const Value& tail) {
    // Null and Empty are replaced outright, and they take the tail's type as well.
    if (isNull() || isEmpty()) {
        *this = tail;
        return;
    }
    // Bytes read on demand are first pulled into memory so that they can grow in place.
    if (longData())
        m_v = toBytes();
    if (QByteArray* b = std::get_if<QByteArray>(&m_v)) {
        b->append(tail.toBytes());
        return;
    }
    if (QString* t = std::get_if<QString>(&m_v)) {
        t->append(tail.toText());
        return;
    }
    // Numbers, dates and booleans cannot be appended to.
    throw RuntimeError(RuntimeError::TypeMismatch);
}

bool Value::sameAs(const Value& a, const Value& b) {
    const Type ta = a.type();
    const Type tb = b.type();
    // Null and Empty match only their own kind, so Null never equals Empty, 0 or "".
    if (ta == Type::Null || tb == Type::Null || ta == Type::Empty || tb == Type::Empty)
        return ta == tb;
    if (ta == Type::Text && tb == Type::Text)
        return TextBytes::compareNoCase(std::get<QString>(a.m_v), std::get<QString>(b.m_v)) == 0;
    if (ta == Type::Bytes || tb == Type::Bytes)
        return ta == tb && a.toBytes() == b.toBytes();
    const bool wholeA = ta == Type::Int16 || ta == Type::Int32 || ta == Type::Int64;
    const bool wholeB = tb == Type::Int16 || tb == Type::Int32 || tb == Type::Int64;
    if (wholeA && wholeB)
        return a.toInt64() == b.toInt64();
    if (ta == Type::Date || tb == Type::Date) {
        const Value& other = ta == Type::Date ? b : a;
        if (other.isText()) {
            const QDateTime d = parseDate(std::get<QString>(other.m_v));
            // A text that is no date makes the pair unequal instead of raising from toDate.
            return d.isValid() && d == (ta == Type::Date ? a : b).toDate();
        }
    }
    const Value& textSide = ta == Type::Text ? a : b;
    // A text that is no number is unequal to the other side instead of raising TypeMismatch, while
    // " 2 " equals 2. The pairs that remain, Date with a number included, compare as doubles.
    if (textSide.isText() && !parseNumber(std::get<QString>(textSide.m_v)))
        return false;
    return a.toDouble() == b.toDouble();
}
