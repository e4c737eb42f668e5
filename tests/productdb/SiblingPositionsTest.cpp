#include "ProductDbFixture.h"

#include "productdb/SiblingPositions.h"

#include <random>

namespace {

// The highest place under each parent, kept by SiblingPositions, against the single-parent
// statement on the same table, after every change of a long run of random ones: categories added,
// moved to another parent or place, siblings moved on by a statement. Parents and places include
// Null, and a few categories sit at the same place.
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
    db().execute(QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) VALUES "
                                "(1, 1, 3), (2, 1, 7), (3, 2, NULL), (4, NULL, 2)"));
    SiblingPositions positions(db(), QStringLiteral("RezeptKategorien"));
    std::mt19937 random(20261214);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto parentValue = [&] { return pick(8) == 0 ? Value::null() : Value(qint32(pick(5))); };
    const auto placeValue = [&] { return pick(8) == 0 ? Value::null() : Value(qint32(pick(12))); };
    const QList<Value> parents = {Value::null(), qint32(0), qint32(1), qint32(2), qint32(3), qint32(4)};
    qint32 next = 5;
    for (int step = 0; step < 600; ++step) {
        const int what = pick(4);
        if (what == 0 || next < 8) {
            const Value parent = parentValue();
            const Value place = placeValue();
            db().execute(
                QStringLiteral(
                    "INSERT INTO RezeptKategorien (KatNr, KatNr_Parent, KatNr_Previous) VALUES (?, ?, ?)"),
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
                QStringLiteral("UPDATE RezeptKategorien SET KatNr_Parent=?, KatNr_Previous=? WHERE KatNr=?"),
                {parent, place, nr});
        } else {
            const Value parent = parentValue();
            db().execute(QStringLiteral("UPDATE RezeptKategorien SET katnr_previous=katnr_previous+1 "
                                        "WHERE katnr_parent=? AND katnr_previous>=?"),
                         {parent, qint32(pick(12))});
            positions.shifted(parent);
        }
        for (const Value& parent : parents) {
            ASSERT_EQ(text(positions.highest(parent)), text(statement(parent)))
                << "step " << step << ", parent " << text(parent).toStdString();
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
