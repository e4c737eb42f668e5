/*
 * Checks how a Value converts what it holds to text, whole numbers, doubles, booleans and dates,
 * and which RuntimeError each failing conversion raises. The tests need no database and run as
 * plain tests. The fixture's faultOf is borrowed to catch faults. Each test builds Values directly
 * and compares the result of a conversion, or the fault it raises, with a fixed expectation.
 */
#include "db/Value.h"
#include "DbFixture.h"
#include "platform/RuntimeError.h"
#include "support/LocalZone.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A pointer to the fixture's static member, so these plain tests can run a callable and compare
// the fault it raised with a RuntimeError code.
constexpr auto faultOf = &DbFixture::faultOf;

TEST(Value, NullIsDistinctFromEmptyTextAndFaultsWhenRead) {
    const Value null = Value::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(Value(QString()).isNull());
    EXPECT_EQ(Value(QString()).toText(), QString());
    EXPECT_EQ(faultOf([&] { null.toText(); }), RuntimeError::InvalidUseOfNull);
    EXPECT_EQ(faultOf([&] { null.toInt32(); }), RuntimeError::InvalidUseOfNull);
    EXPECT_EQ(faultOf([&] { null.toDouble(); }), RuntimeError::InvalidUseOfNull);
    // A default Value is not null: unlike Value::null(), it reads as empty text and zero instead
    // of faulting.
    EXPECT_EQ(Value().toText(), QString()); // Empty reads as ""
    EXPECT_EQ(Value().toInt32(), 0);
}

// Halves go to the even neighbour, so 1.5 and 2.5 both give 2. Anything past the half rounds away,
// so 2.5001 gives 3.
TEST(Value, WholeNumbersRoundHalfToEven) {
    struct Case {
        double in;
        qint32 out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.in).toInt32(), c.out) << c.in;
    // Text is read as a number first and then rounded the same way: "3.5" gives 4.
    EXPECT_EQ(Value(QStringLiteral("3.5")).toInt16(), 4);
}

TEST(Value, RangesOverflowAndTextThatIsNoNumberMismatches) {
    EXPECT_EQ(faultOf([] { Value(qint32(40000)).toInt16(); }), RuntimeError::Overflow);
    // Rounding happens before the range check: 32767.5 goes to the even 32768, one past the 16-bit
    // maximum.
    EXPECT_EQ(faultOf([] { Value(32767.5).toInt16(); }), RuntimeError::Overflow);
    EXPECT_EQ(faultOf([] { Value(qint64(1) << 40).toInt32(); }), RuntimeError::Overflow);
    EXPECT_EQ(faultOf([] { Value(QStringLiteral("abc")).toInt32(); }), RuntimeError::TypeMismatch);
    // Empty text is no number, so it mismatches rather than reading as zero.
    EXPECT_EQ(faultOf([] { Value(QString()).toDouble(); }), RuntimeError::TypeMismatch);
    // 2^53 + 1 has no exact double, so this holds only if the text is parsed as an integer without
    // passing through a double.
    EXPECT_EQ(Value(QStringLiteral("9007199254740993")).toInt64(), Q_INT64_C(9007199254740993));
    // Sums of 32-bit numbers raise past either end of the range instead of wrapping around.
    EXPECT_EQ(sum32(2147483646, 1), 2147483647);
    EXPECT_EQ(sum32(-2147483647, -1), -2147483647 - 1);
    EXPECT_EQ(faultOf([] { sum32(2147483647, 1); }), RuntimeError::Overflow);
    EXPECT_EQ(faultOf([] { sum32(-2147483647 - 1, -1); }), RuntimeError::Overflow);
}

TEST(Value, BooleanTrueIsMinusOne) {
    // True is all bits set, so as a whole number it reads -1. As text it reads "True".
    EXPECT_EQ(Value(true).toInt32(), -1);
    EXPECT_EQ(Value(false).toInt16(), 0);
    EXPECT_EQ(Value(true).toText(), QStringLiteral("True"));
    EXPECT_TRUE(Value(qint32(-1)).toBool());
    EXPECT_TRUE(Value(QStringLiteral("true")).toBool());
}

TEST(Value, NumbersBecomeTextWithoutLocale) {
    struct Case {
        Value in;
        QString out;
    } cases[] = {
        {Value(3.5), QStringLiteral("3.5")},    {Value(-0.25f), QStringLiteral("-0.25")},
        {Value(1e20), QStringLiteral("1E+20")}, {Value(qint64(-12)), QStringLiteral("-12")},
        {Value(0.0), QStringLiteral("0")},      {Value(qint16(7)), QStringLiteral("7")},
    };
    // A German default locale would write a decimal comma. Switching to it shows that the
    // conversions ignore the default locale. The old locale is put back at the end, and a failed
    // EXPECT still reaches that line.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German));
    for (const Case& c : cases)
        EXPECT_EQ(c.in.toText(), c.out);
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("2.75")).toDouble(), 2.75);
    QLocale::setDefault(old);
}

TEST(Value, DatesReadFromIsoText) {
    const QDateTime d = Value(QStringLiteral("2024-03-31 02:30:15")).toDate();
    EXPECT_EQ(d.date(), QDate(2024, 3, 31));
    EXPECT_EQ(d.time(), QTime(2, 30, 15)); // a naive time: no daylight-saving gap
    EXPECT_EQ(Value(d).toText(), QStringLiteral("2024-03-31 02:30:15"));
    // Text in day.month.year order is no date and faults as a type mismatch.
    EXPECT_EQ(faultOf([] { Value(QStringLiteral("31.03.2024")).toDate(); }), RuntimeError::TypeMismatch);
}

// Dates are naive: the stored text means the same day and time in any local time zone, the hour
// that a zone's clocks leap over included. A text that is not exactly a date is none.
TEST(Value, StoredDatesMeanTheSameInEveryLocalZone) {
    struct Case {
        const char* text;
        QDateTime date; // invalid: the text is no date
    };
    const Case cases[] = {
        {"2024-03-31 02:30:15", QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15))}, // leapt over in Europe
        {"2024-03-31 03:00:00", QDateTime(QDate(2024, 3, 31), QTime(3, 0))},
        {"2024-10-27 02:30:00", QDateTime(QDate(2024, 10, 27), QTime(2, 30))}, // twice in Europe
        {"2024-02-29 23:59:59", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
        {"0999-01-01 00:00:00", QDateTime(QDate(999, 1, 1), QTime(0, 0))},
        {"  2024-03-31 02:30:15\t", QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15))},
        {"2024-03-31", QDateTime(QDate(2024, 3, 31), QTime(0, 0))},
        {"2023-02-29 00:00:00", {}},
        {"2024-13-01 00:00:00", {}},
        {"2024-03-31 24:00:00", {}},
        {"2024-03-31 02:60:00", {}},
        {"+024-03-31 02:30:15", {}},
        {"2024-03-31T02:30:15", {}},
        {"2024-03-31 02:30:1x", {}},
        {"2024-3-31 2:30:15", {}},
        {"2024-03-31 02:30", {}},
    };
    // The same cases run under UTC and a zone with daylight saving. A parse that went through
    // local time would move or reject 02:30 on a day that zone's clocks leap over.
    for (const char* zone : {"UTC0", LocalZone::centralEurope}) {
        const LocalZone local(zone);
        for (const Case& c : cases) {
            const QString text = QString::fromLatin1(c.text);
            const QDateTime parsed = Value::parseDate(text);
            // An invalid expected date means two things: parseDate returns an invalid QDateTime,
            // and toDate raises a mismatch.
            if (!c.date.isValid()) {
                EXPECT_FALSE(parsed.isValid()) << zone << " " << c.text;
                EXPECT_EQ(faultOf([&] { Value(text).toDate(); }), RuntimeError::TypeMismatch)
                    << zone << " " << c.text;
                continue;
            }
            EXPECT_EQ(parsed.date(), c.date.date()) << zone << " " << c.text;
            EXPECT_EQ(parsed.time(), c.date.time()) << zone << " " << c.text;
            EXPECT_EQ(Value(text).toDate(), Value(c.date).toDate()) << zone << " " << c.text;
        }
    }
}

TEST(Value, SameAsComparesNumbersByValueAndTextWithoutCase) {
    EXPECT_TRUE(Value::sameAs(Value(qint16(5)), Value(5.0)));
    EXPECT_TRUE(Value::sameAs(Value(QStringLiteral("5")), Value(qint32(5))));
    EXPECT_TRUE(Value::sameAs(Value(QStringLiteral("PRIORITÄT")), Value(QStringLiteral("priorität"))));
    EXPECT_FALSE(Value::sameAs(Value(QStringLiteral("abc")), Value(qint32(0))));
    // Null is not the same as empty text, even though a default Value reads as empty text.
    EXPECT_FALSE(Value::sameAs(Value::null(), Value(QString())));
    // True matches -1 because booleans compare as their whole number.
    EXPECT_TRUE(Value::sameAs(Value(true), Value(qint32(-1))));
}

} // namespace
