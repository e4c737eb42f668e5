#include "productdb/SiblingPositions.h"

#include "core/clsDatabase.h"
#include "productdb/modWriterRules.h"

#include <utility>

namespace {

enum class Kind { Null, Whole, Other };

// A parent or place as SQLite compares it: Null, a whole number held as an integer, or something
// else. A text or a real may equal an integer parent in one comparison and not in another (SQLite
// reads " 5" and 5.0 as 5, but not a text with other spaces around it), so only the statement
// answers for it.
Kind kindOf(const Value& v, qint64& number) {
    switch (v.type()) {
    case Value::Type::Null:
        return Kind::Null;
    case Value::Type::Int16:
    case Value::Type::Int32:
    case Value::Type::Int64:
        number = v.toInt64();
        return Kind::Whole;
    default:
        return Kind::Other;
    }
}

} // namespace

SiblingPositions::SiblingPositions(clsDatabase& db, QString table) : m_db(db), m_table(std::move(table)) {}

void SiblingPositions::load() {
    m_loaded = true;
    const RowSetPtr rows = m_db.execute(
        QStringLiteral("SELECT katnr_parent, max(katnr_previous), "
                       "sum(typeof(katnr_parent) NOT IN ('integer', 'null') OR "
                       "typeof(katnr_previous) NOT IN ('integer', 'null')) FROM %1 GROUP BY katnr_parent")
            .arg(m_table));
    if (!rows) {
        m_disabled = true;
        return;
    }
    for (modWriterRules::toFirstRow(*rows); !rows->eof(); rows->moveNext()) {
        if (rows->value(2).toInt64() != 0) {
            m_disabled = true;
            m_highest.clear();
            return;
        }
        qint64 parent = 0;
        qint64 place = 0;
        if (kindOf(rows->value(0), parent) == Kind::Whole && kindOf(rows->value(1), place) == Kind::Whole)
            m_highest.insert(parent, place);
    }
}

Value SiblingPositions::ask(const Value& parent) {
    const RowSetPtr last = m_db.execute(
        QStringLiteral("SELECT max(katnr_previous) AS prev FROM %1 WHERE katnr_parent=?").arg(m_table),
        {parent});
    return modWriterRules::use(last).value("prev");
}

Value SiblingPositions::highest(const Value& parent) {
    if (!m_loaded)
        load();
    qint64 key = 0;
    const Kind kind = m_disabled ? Kind::Other : kindOf(parent, key);
    if (kind == Kind::Null)
        return Value::null();
    if (kind == Kind::Other)
        return ask(parent);
    if (m_stale.contains(key)) {
        const Value answer = ask(parent);
        qint64 place = 0;
        const Kind answered = kindOf(answer, place);
        if (answered == Kind::Other)
            return answer;
        m_stale.remove(key);
        if (answered == Kind::Whole)
            m_highest.insert(key, place);
        else
            m_highest.remove(key);
        return answer;
    }
    const auto it = m_highest.constFind(key);
    return it == m_highest.cend() ? Value::null() : Value(*it);
}

void SiblingPositions::shifted(const Value& parent) {
    if (!m_loaded || m_disabled)
        return;
    qint64 key = 0;
    switch (kindOf(parent, key)) {
    case Kind::Whole:
        m_stale.insert(key);
        break;
    case Kind::Other:
        // Which parent's children moved only the table knows.
        m_disabled = true;
        m_highest.clear();
        m_stale.clear();
        break;
    case Kind::Null:
        break;
    }
}

void SiblingPositions::placed(const Value& fromParent, const Value& fromPlace, const Value& toParent,
                              const Value& toPlace) {
    if (!m_loaded || m_disabled)
        return;
    qint64 from = 0;
    qint64 fromAt = 0;
    qint64 to = 0;
    qint64 toAt = 0;
    const Kind fromKind = kindOf(fromParent, from);
    const Kind fromAtKind = kindOf(fromPlace, fromAt);
    const Kind toKind = kindOf(toParent, to);
    const Kind toAtKind = kindOf(toPlace, toAt);
    if (fromKind == Kind::Other || fromAtKind == Kind::Other || toKind == Kind::Other ||
        toAtKind == Kind::Other) {
        // Kept by the table as something else than a whole number: no longer followed here.
        m_disabled = true;
        return;
    }
    if (fromKind == toKind && from == to && fromAtKind == toAtKind && fromAt == toAt)
        return;
    // The parent left may have lost its highest place.
    if (fromKind == Kind::Whole && fromAtKind == Kind::Whole) {
        const auto it = m_highest.constFind(from);
        if (it != m_highest.cend() && fromAt >= *it)
            m_stale.insert(from);
    }
    if (toKind == Kind::Whole && toAtKind == Kind::Whole && !m_stale.contains(to)) {
        const auto it = m_highest.find(to);
        if (it == m_highest.end())
            m_highest.insert(to, toAt);
        else if (toAt > *it)
            *it = toAt;
    }
}
