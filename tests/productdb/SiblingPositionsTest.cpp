#include "ProductDbFixture.h"

#include "productdb/SiblingPositions.h"

#include <random>

namespace {

// The highest place under each parent, kept by SiblingPositions, against the single-parent
// statement on the same table, after every change of long runs of random ones: categories added,
// moved to another parent or place, siblings moved on by a statement. Parents and places include
// Null, and a few categories sit at the same place. Every parent is also asked for as text, with
// ASCII and other spaces around it, and as a real: SQLite reads some of these as the integer
// parent and some not.
class SiblingPositionsTest : public ::testing::Test, public ProductDbFixture {
protected:
    void SetUp() override {
        buildProduct(232);
        ASSERT_TRUE(open(facade));
    }
    clsDatabase& db() { return *facade.db(); }
    Value statement(const Value& parent) {
        const RowSetPtr rs = db().execute(
            QStringLiteral("SELECT max(katnr_previous) FROM RezeptKategorien WHERE katnr_parent=?"),
            {parent});
        return rs->value(0);
    }
    static QString text(const Value& v) { return v.isNull() ? QStringLiteral("Null") : v.toText(); }

    clsDBgeneric facade;
};

} // namespace

TEST_F(SiblingPositionsTest, FollowsTheTableThroughRandomChanges) {
    std::mt19937 random(20261214);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // A parent of the same number in one of the forms it may come in.
    const auto spelled = [&](qint32 n) -> Value {
        switch (pick(6)) {
        case 0:
            return QString::number(n);
        case 1:
            return QStringLiteral(" %1 ").arg(n);
        case 2:
            return QStringLiteral("\u00a0%1").arg(n);
        case 3:
            return QStringLiteral("%1\u2003").arg(n);
        case 4:
            return double(n);
        default:
            return n + 0.5;
        }
    };
    const QList<Value> parents = {Value::null(),
                                  qint32(0),
                                  qint32(1),
                                  qint32(2),
                                  qint32(3),
                                  qint32(4),
                                  QStringLiteral("3"),
                                  QStringLiteral(" 3"),
                                  QStringLiteral("\u00a03"),
                                  QStringLiteral("3\u2003"),
                                  3.0,
                                  2.5,
                                  QStringLiteral("x")};
    // In the even rounds only integer parents and places are written, so the kept places answer
    // throughout; in the odd ones a parent or place in another form is written now and then too.
    for (int round = 0; round < 8; ++round) {
        const bool otherForms = round % 2 == 1;
        // Whether a parent or place written now is in another form than an integer.
        const auto other = [&] { return otherForms && pick(25) == 0; };
        const auto parentValue = [&]() -> Value {
            if (pick(8) == 0)
                return Value::null();
            const qint32 n = pick(5);
            return other() ? spelled(n) : Value(n);
        };
        const auto placeValue = [&]() -> Value {
            if (pick(8) == 0)
                return Value::null();
            const qint32 n = pick(12);
            return other() ? spelled(n) : Value(n);
        };
        db().execute(QStringLiteral("DELETE FROM RezeptKategorien"));
        db().execute(
            QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) VALUES "
                           "(1, 1, 3), (2, 1, 7), (3, 2, NULL), (4, NULL, 2)"));
        SiblingPositions positions(db(), QStringLiteral("RezeptKategorien"));
        qint32 next = 5;
        for (int step = 0; step < 150; ++step) {
            const int what = pick(4);
            if (what == 0 || next < 8) {
                const Value parent = parentValue();
                const Value place = placeValue();
                db().execute(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, "
                                            "KatNr_Previous) VALUES (?, ?, ?)"),
                             {next++, parent, place});
                positions.placed(Value::null(), Value::null(), parent, place);
            } else if (what == 1 || what == 2) {
                const qint32 nr = 1 + pick(next - 1);
                const RowSetPtr was = db().execute(
                    QStringLiteral("SELECT KatNr_Parent, KatNr_Previous FROM RezeptKategorien WHERE KatNr=?"),
                    {nr});
                const Value parent = what == 1 ? parentValue() : was->value(0);
                const Value place = placeValue();
                positions.placed(was->value(0), was->value(1), parent, place);
                db().execute(
                    QStringLiteral(
                        "UPDATE RezeptKategorien SET KatNr_Parent=?, KatNr_Previous=? WHERE KatNr=?"),
                    {parent, place, nr});
            } else {
                const Value parent = otherForms && pick(3) == 0 ? spelled(pick(5)) : parentValue();
                db().execute(QStringLiteral("UPDATE RezeptKategorien SET katnr_previous=katnr_previous+1 "
                                            "WHERE katnr_parent=? AND katnr_previous>=?"),
                             {parent, qint32(pick(12))});
                positions.shifted(parent);
            }
            for (qsizetype i = 0; i < parents.size(); ++i) {
                // In turn from the first and from the last, so each is asked for also after the others.
                const Value& parent = parents[step % 2 ? i : parents.size() - 1 - i];
                ASSERT_EQ(text(positions.highest(parent)), text(statement(parent)))
                    << "round " << round << ", step " << step << ", parent " << text(parent).toStdString();
            }
        }
    }
}

// A table with a parent or place that is no whole number is answered by the statement throughout.
TEST_F(SiblingPositionsTest, OtherValuesAreLeftToTheStatement) {
    const char* tables[] = {
        "(1, 1, 'x'), (2, 1, 4), (3, 2, 1)",
        "(1, 'p', 2), (2, 1, 4), (3, 2, 1)",
        "(1, 1, 2.5), (2, 1, 1), (3, 2, 1)",
    };
    for (const char* rows : tables) {
        db().execute(QStringLiteral("DELETE FROM RezeptKategorien"));
        db().execute(
            QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) VALUES ") +
            QString::fromLatin1(rows));
        SiblingPositions positions(db(), QStringLiteral("RezeptKategorien"));
        for (const Value& parent : {Value(qint32(1)), Value(qint32(2)), Value("p")})
            EXPECT_EQ(text(positions.highest(parent)), text(statement(parent))) << rows;
        // A place written later goes to the statement too.
        db().execute(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) "
                                    "VALUES (9, 2, 8)"));
        positions.placed(Value::null(), Value::null(), qint32(2), qint32(8));
        EXPECT_EQ(text(positions.highest(qint32(2))), "8") << rows;
    }
}
