// Filter and Find texts: any text is read or refused with the run-time fault, never anything else;
// a filter the row set accepts shows exactly the rows that meet every term, and Find stops only on
// a row that meets its condition.
#include "FuzzSupport.h"
#include "db/Column.h"
#include "db/Criteria.h"
#include "db/RowSet.h"
#include "platform/RuntimeError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <memory>

namespace {

// A row set of typed and odd fields, with texts, numbers, dates, Null and empty values that compare
// across types.
std::unique_ptr<RowSet> table() {
    // The field names include one with a space and non-ASCII letters. Every field but id may hold
    // Null.
    auto rs = std::make_unique<RowSet>();
    rs->appendField(QStringLiteral("id"), Column::Integer);
    rs->appendField(QStringLiteral("name"), Column::VarWChar, 50, Column::MayBeNull);
    rs->appendField(QStringLiteral("n"), Column::Integer, 0, Column::MayBeNull);
    rs->appendField(QStringLiteral("x"), Column::Double, 0, Column::MayBeNull);
    rs->appendField(QStringLiteral("Größe Wert"), Column::VarWChar, 50, Column::MayBeNull);
    rs->appendField(QStringLiteral("d"), Column::Date, 0, Column::MayBeNull);
    rs->open();
    const Value texts[] = {Value("a"), Value("A"),    Value("1"),  Value(""),   Value::null(),
                           Value("ß"), Value("it's"), Value("-1"), Value("2.5")};
    const Value numbers[] = {Value(qint32(1)), Value(qint32(-1)), Value::null(), Value(qint32(0)),
                             Value(qint32(2147483647))};
    const Value reals[] = {Value(2.5), Value(1.0), Value(-0.0), Value::null()};
    const Value dates[] = {Value(QDateTime(QDate(2024, 1, 31), QTime(0, 0))),
                           Value(QDateTime(QDate(1899, 12, 30), QTime(12, 0))), Value::null()};
    // Fields cycle through lists of lengths 9, 5, 4 and 3, so the 24 rows mix values across
    // fields. For id 5: name "ß", n 1, x 1.0, the second text texts[35 % 9] = "2.5", d Null. The
    // second text steps by 7 so that it differs from name.
    for (qint32 id = 0; id < 24; ++id) {
        rs->addNew();
        rs->field(0) = Value(id);
        rs->field(1) = texts[id % std::size(texts)];
        rs->field(2) = numbers[id % std::size(numbers)];
        rs->field(3) = reals[id % std::size(reals)];
        rs->field(4) = texts[(id * 7) % std::size(texts)];
        rs->field(5) = dates[id % std::size(dates)];
        rs->update();
    }
    return rs;
}

// Evaluates the parsed terms one at a time as the fuzz target's own answer. A row passes only if
// every term holds, each term's value being resolved from params. No terms means every row passes.
bool meetsAll(RowSet& rs, const Criteria& criteria, const Params& params) {
    for (const Criteria::Term& term : criteria.terms()) {
        if (!Criteria::meets(rs.value(term.name), term.notEqual, criteria.valueOf(term, params)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    // The values that placeholders in a text resolve to.
    const Params params{Value("a"), Value(qint32(1)), Value::null()};
    std::optional<Criteria> criteria;
    try {
        // A text the reader refuses leaves criteria empty, so later checks that need it are
        // skipped.
        criteria = Criteria::parse(text);
    } catch (const RuntimeError&) {
    }

    const auto rs = table();
    bool filtered = false;
    try {
        rs->setFilter(text, params);
        filtered = true;
    } catch (const RuntimeError&) {
    }
    // A filter accepted by the row set must also parse. A text that parses but is refused as a
    // filter is allowed.
    FUZZ_CHECK(!filtered || criteria, QStringLiteral("a filter the reader refuses: ") + text);
    // Compares the ids the filter shows with those a fresh, unfiltered table yields under
    // meetsAll, both in table order.
    if (filtered && criteria && !criteria->terms().empty()) {
        QList<qint32> shown;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            shown << rs->value(0).toInt32();
        const auto all = table();
        QList<qint32> expected;
        for (all->moveFirst(); !all->eof(); all->moveNext()) {
            if (meetsAll(*all, *criteria, params))
                expected << all->value(0).toInt32();
        }
        FUZZ_CHECK(shown == expected,
                   QStringLiteral("%1: shown %2, expected %3")
                       .arg(text, QString::number(shown.size()), QString::number(expected.size())));
    }

    // A fresh table, so the filter above plays no part in the search.
    const auto searched = table();
    try {
        searched->moveFirst();
        searched->find(text, 0, RowSet::SearchForward, params);
        // End of file means no row matched. Only single-term conditions are checked against the
        // row where Find stopped.
        if (!searched->eof() && criteria && criteria->terms().size() == 1)
            FUZZ_CHECK(meetsAll(*searched, *criteria, params),
                       QStringLiteral("Find stopped on a row that does not meet ") + text);
    } catch (const RuntimeError&) {
    }
    return 0;
}
