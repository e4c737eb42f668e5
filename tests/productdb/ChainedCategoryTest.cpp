#include "ProductDbFixture.h"

namespace {

// One incoming category: number, name, parent, the category before it.
QList<Value> category(qint32 nr, const QString& name, qint32 parent, const Value& previous) {
    return {nr, name, qint32(0), qint32(1), qint32(0), parent, previous, true, QString()};
}

const QStringList kFields = {"KatNr",        "KatBezeichnung", "L",         "Typ",     "C",
                             "KatNr_Parent", "KatNr_Previous", "EndKnoten", "Hinweise"};

// Both category trees of schema 228, whose siblings form chains: each stored category names the
// one before it.
class ChainedCategoryTest : public ::testing::TestWithParam<bool>, public ProductDbFixture {
protected:
    bool substances() const { return GetParam(); }
    QString table() const {
        return substances() ? QStringLiteral("Kategoriebeschreibung") : QStringLiteral("RezeptKategorien");
    }

    void SetUp() override {
        buildProduct(228);
        ASSERT_TRUE(open(facade));
        writer = std::make_unique<clsDB228>();
        writer->setDb(facade.db());
        // Under 1: A (11), B (12), C (13) in a chain; under 3: 40 and 41 naming each other.
        query(QStringLiteral("INSERT INTO %1 (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
                             "(11, 'A', 1, 0), (12, 'B', 1, 11), (13, 'C', 1, 12), (40, 'Z1', 3, 41), "
                             "(41, 'Z2', 3, 40)")
                  .arg(table()));
    }
    qint32 add(const QList<QList<Value>>& rows, bool overwritedb = true, QStringList fields = kFields) {
        const RowSetPtr in = incoming(fields, rows);
        return substances() ? writer->addSubstanzKategorie(in, overwritedb)
                            : writer->addRezeptKategorie(in, overwritedb);
    }
    QString previousOf(qint32 nr) const {
        return column(QStringLiteral("SELECT ifnull(KatNr_Previous, 'Null') FROM %1 WHERE KatNr=%2")
                          .arg(table())
                          .arg(nr));
    }

    clsDBgeneric facade;
    std::unique_ptr<ProductDBWriter> writer;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Trees, ChainedCategoryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Substances" : "Recipes"; });

TEST_P(ChainedCategoryTest, NewCategoryGoesAfterTheRunThatFollowsItsPredecessor) {
    struct Case {
        const char* what;
        Value previous;
        const char* stored;
    };
    const Case cases[] = {
        {"after A: at the end of A, B, C", qint32(11), "13"},
        {"after C", qint32(13), "13"},
        {"first: beside A", qint32(0), "0"},
        {"after a number no category has or follows", qint32(99), "99"},
        {"into a cycle: after the last category reached", qint32(40), "41"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(add({category(20, "neu", 1, c.previous)}), -1) << c.what;
        EXPECT_EQ(previousOf(20), c.stored) << c.what;
        // No other category's link changes.
        EXPECT_EQ(previousOf(12) + previousOf(13) + previousOf(40) + previousOf(41), "11124140") << c.what;
    }
    // Two new ones after A in one call: the second goes after the first.
    SetUp();
    EXPECT_EQ(add({category(20, "x", 1, qint32(11)), category(21, "y", 1, qint32(11))}), -1);
    EXPECT_EQ(previousOf(20) + previousOf(21), "1320");
}

// A category moved to another parent is never a step of its own walk: X after A with its follower
// Y keeps A when it moves with A as its predecessor. Unmoved, it keeps its link whatever comes.
TEST_P(ChainedCategoryTest, MovedCategoryIsNoStepOfItsWalk) {
    query(QStringLiteral("INSERT INTO %1 (KatNr, KatBezeichnung, KatNr_Parent, KatNr_Previous) VALUES "
                         "(5, 'P', 0, 0), (30, 'X', 5, 5), (31, 'Y', 5, 30)")
              .arg(table()));
    EXPECT_EQ(add({category(30, "X", 5, qint32(11))}), -1);
    EXPECT_EQ(previousOf(30), "5");
    EXPECT_EQ(add({category(30, "X", 2, qint32(5))}), -1);
    EXPECT_EQ(previousOf(30), "5");
    EXPECT_EQ(previousOf(31), "30");
    // Not written over: nothing of it changes.
    EXPECT_EQ(add({category(30, "X2", 7, qint32(0))}, false), -1);
    EXPECT_EQ(
        column(QStringLiteral("SELECT KatBezeichnung || KatNr_Parent FROM %1 WHERE KatNr=30").arg(table())),
        "X2");
}

// A category without a number is found by its name, bound and compared without regard to case,
// an apostrophe included; a new name is numbered from 300000 on. The substance tree answers the
// last such number.
TEST_P(ChainedCategoryTest, UnnumberedCategoriesByName) {
    const qint32 answer = add({category(0, "Kind's", 1, qint32(0)), category(-1, "Neu", 1, qint32(0))});
    EXPECT_EQ(answer, substances() ? 300001 : -1);
    EXPECT_EQ(column(QStringLiteral("SELECT KatNr || ':' || KatBezeichnung FROM %1 WHERE KatNr >= 300000 "
                                    "ORDER BY 1")
                         .arg(table())),
              "300000:Kind's,300001:Neu");
    EXPECT_EQ(add({category(0, "KIND'S", 1, qint32(0))}), substances() ? 300000 : -1);
    EXPECT_EQ(add({category(0, "a", 1, qint32(0))}), substances() ? 11 : -1);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1").arg(table())), "7");
    // The name is never joined into a statement.
    EXPECT_EQ(add({category(0, "x' OR '1'='1", 1, qint32(0))}), substances() ? 300002 : -1);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1").arg(table())), "8");
}

// Rows without KatNr_Previous pass while nothing is placed; the first category placed faults:
// the substance tree answers 0, the recipe tree lets the fault pass.
TEST_P(ChainedCategoryTest, RowsWithoutPredecessor) {
    QStringList fields = kFields;
    fields.removeAt(6);
    const auto without = [](qint32 nr, qint32 parent) {
        QList<Value> row = category(nr, QStringLiteral("B"), parent, Value::null());
        row.removeAt(6);
        return row;
    };
    EXPECT_EQ(add({without(12, 1)}, true, fields), -1);
    qint32 answer = 1;
    const int fault = faultOf([&] { answer = add({without(12, 1), without(20, 1)}, true, fields); });
    if (substances()) {
        EXPECT_EQ(fault, 0);
        EXPECT_EQ(answer, 0);
    } else {
        EXPECT_EQ(fault, RuntimeError::ItemNotFound);
    }
    EXPECT_EQ(writer->addSubstanzKategorie(nullptr, true), 0);
    EXPECT_EQ(writer->addRezeptKategorie(nullptr, true), -1);
}
