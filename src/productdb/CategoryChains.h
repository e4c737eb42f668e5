#pragma once

#include "db/RowSet.h"

#include <QHash>

#include <set>

// The sibling chains of a category tree whose categories keep their order as a chain: the
// successor of a category is one whose KatNr_Previous names it, whatever its parent. Read once from
// the tree's table and kept up to date as categories are placed, so that finding a chain's end
// needs no statement per step.
class CategoryChains {
public:
    // The links of every row of a row set of the table (fields KatNr and KatNr_Previous); a
    // KatNr_Previous that is empty or no number links nothing. Leaves the row set at its first row.
    explicit CategoryChains(RowSet& table);

    // The last category of the chain that begins at `first`: successors are followed, the one with
    // the lowest number where several name the same category, and `self` is never one. Links that
    // lead back to a category already reached end the walk at the last category reached before, so
    // links that form a cycle cannot hold the program up.
    qint32 end(qint32 self, qint32 first) const;

    // The category's KatNr_Previous was `before` (Null for a new category) and is now `after`.
    void relink(qint32 category, const Value& before, const Value& after);

private:
    QHash<qint32, std::set<qint32>> m_successors;
};
