/*
 * Keeps a map from each category to the categories whose KatNr_Previous names it. The constructor
 * fills it from a table, relink() keeps it current, and end() walks it.
 */
#include "productdb/CategoryChains.h"

#include "platform/RuntimeError.h"
#include "productdb/modWriterRules.h"

#include <QSet>

#include <optional>

namespace {

// The category a KatNr_Previous names, if any.
std::optional<qint32> named(const Value& previous) {
    // A KatNr_Previous that is Null or empty names nothing, and one that is not a number throws
    // RuntimeError, which is caught here.
    if (previous.isNull() || previous.isEmpty())
        return std::nullopt;
    try {
        return previous.toInt32();
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

} // namespace

CategoryChains::CategoryChains(RowSet& table) {
    for (modWriterRules::toFirstRow(table); !table.eof(); table.moveNext())
        relink(table.value("KatNr").toInt32(), Value::null(), table.value("KatNr_Previous"));
    modWriterRules::toFirstRow(table);
}

qint32 CategoryChains::end(qint32 self, qint32 first) const {
    QSet<qint32> reached{first};
    qint32 last = first;
    for (;;) {
        // No entry means no successor, because relink() erases sets that become empty.
        const auto successors = m_successors.constFind(last);
        if (successors == m_successors.cend())
            return last;
        // std::set is ordered, so begin() is the lowest number. When that is self, the next one is
        // taken: with successors {5, 9} and self 5, the walk goes to 9.
        auto next = successors->begin();
        if (next != successors->end() && *next == self)
            ++next;
        if (next == successors->end() || reached.contains(*next))
            return last;
        reached.insert(*next);
        last = *next;
    }
}

void CategoryChains::relink(qint32 category, const Value& before, const Value& after) {
    if (const std::optional<qint32> from = named(before)) {
        const auto it = m_successors.find(*from);
        if (it != m_successors.end()) {
            it->erase(category);
            // The empty set is erased so that end() sees no successor instead of an empty one.
            if (it->empty())
                m_successors.erase(it);
        }
    }
    if (const std::optional<qint32> to = named(after))
        m_successors[*to].insert(category);
}
