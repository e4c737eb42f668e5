/*
 * Parses Filter and Find criteria once and caches them, with each term's column and the sorted set
 * of equality columns. matching hashes one equality value per column, in ascending column order,
 * so the key lines up with rowKey for an index built by indexSlot on those columns. Every
 * candidate from the bucket is then rechecked by meetsAll. setFilter replaces the view with the
 * matching rows, and find moves the position forward or back, using the index only when no filter
 * is set.
 */
#include "db/RowSet.h"

#include "platform/RuntimeError.h"

#include <algorithm>

// Filter and Find: criteria are parsed once and kept; their equal terms are looked up in an index.

namespace {

// Once the cache holds this many texts, it is emptied whole rather than trimmed.
constexpr int kCriteriaCacheLimit = 256;

} // namespace

RowSet::Compiled& RowSet::compiled(const QString& text) {
    auto it = m_criteria.find(text);
    if (it != m_criteria.end())
        return it.value();
    Compiled c;
    c.criteria = Criteria::parse(text);
    const auto& terms = c.criteria.terms();
    for (const Criteria::Term& t : terms)
        c.columns.push_back(resolve(t.name));
    for (size_t i = 0; i < terms.size(); ++i) {
        // Only equality terms can use the index, and a column that appears in several of them is
        // listed once.
        if (!terms[i].notEqual &&
            std::find(c.eqColumns.begin(), c.eqColumns.end(), c.columns[i]) == c.eqColumns.end())
            c.eqColumns.push_back(c.columns[i]);
    }
    // Sorting gives the same column set however the terms are ordered: "b=1 AND a=2" and "a=2 AND
    // b=1" both use (a,b) and share one index.
    std::sort(c.eqColumns.begin(), c.eqColumns.end());
    for (int col : c.eqColumns) {
        for (size_t i = 0; i < terms.size(); ++i) {
            // The first equality term on each column supplies that column's part of the key, and
            // meetsAll still checks every term.
            if (!terms[i].notEqual && c.columns[i] == col) {
                c.eqTerms.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    if (m_criteria.size() >= kCriteriaCacheLimit)
        m_criteria.clear();
    return m_criteria.insert(text, std::move(c)).value();
}

bool RowSet::meetsAll(const Compiled& c, const Params& params, int row) const {
    const Row& r = m_rows[row];
    if (r.deleted)
        return false;
    const auto& terms = c.criteria.terms();
    for (size_t i = 0; i < terms.size(); ++i) {
        // Every term is rechecked, indexed or not, since a bucket may hold rows whose keys only
        // hash alike.
        if (!Criteria::meets(r.values[c.columns[i]], terms[i].notEqual, c.criteria.valueOf(terms[i], params)))
            return false;
    }
    return true;
}

// The rows that meet every term, in row order: the equal terms are looked up in an index.
std::vector<int> RowSet::matching(Compiled& c, const Params& params) const {
    refreshStale();
    std::vector<int> out;
    if (c.eqColumns.empty()) {
        for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
            if (meetsAll(c, params, r))
                out.push_back(r);
        }
        return out;
    }
    quint64 key = 0;
    // eqTerms follows ascending column order, the same order in which rowKey combines an index's
    // columns.
    for (int t : c.eqTerms)
        key = combine(key, hashOf(c.criteria.valueOf(c.criteria.terms()[t], params)));
    // The slot is kept in the cached entry, and clearIndexes empties this cache because slots
    // would go stale.
    if (c.slot < 0)
        c.slot = indexSlot(c.eqColumns);
    // Bucket rows are kept ascending, so the result stays in row order; a missing bucket means no
    // row matches.
    if (const std::vector<int>* rows = bucket(c.slot, key)) {
        for (int r : *rows) {
            if (meetsAll(c, params, r))
                out.push_back(r);
        }
    }
    return out;
}

void RowSet::setFilter(const QString& criteria, const Params& params) {
    ensureOpen();
    save();
    if (criteria.trimmed().isEmpty()) {
        m_filtered = false;
        m_view.clear();
        m_filterText.clear();
        m_filterParams.clear();
    } else {
        Compiled& c = compiled(criteria);
        // A criterion needing more parameters than were given is rejected before any row is read.
        if (c.criteria.paramCount() > params.size())
            throw RuntimeError(RuntimeError::InvalidArgument);
        m_view = matching(c, params);
        m_filtered = true;
        m_filterText = criteria;
        m_filterParams = params;
    }
    m_pos = 0;
    settle(1);
}

void RowSet::find(const QString& criterion, int skipRecords, int direction, const Params& params) {
    ensureOpen();
    save();
    Compiled& c = compiled(criterion);
    // Find takes exactly one term; "a=1 AND b=2" is rejected.
    if (c.criteria.terms().size() != 1)
        throw RuntimeError(RuntimeError::InvalidArgument);
    refreshStale();
    const int n = viewSize();
    // When the position is past the end, or before the start while searching back, it goes to that
    // edge (n forward, -1 back) without a search.
    if (n == 0 || m_pos >= n || (direction < 0 && m_pos < 0)) {
        m_pos = direction < 0 ? -1 : n;
        return;
    }
    // A position before the first row counts as 0; at 5 with a skip of 1, the search starts at 6
    // forward or 4 back.
    const int start = std::max(m_pos, 0) + (direction < 0 ? -skipRecords : skipRecords);
    if (direction >= 0) {
        int found = n;
        // Under a filter, positions index the view rather than m_rows, so indexed row numbers
        // cannot stand in for them and the view is scanned.
        if (!m_filtered && !c.eqColumns.empty()) {
            // Without a filter a position is a row: take the first indexed row at or after the start.
            std::vector<int> rows = matching(c, params);
            auto it = std::lower_bound(rows.begin(), rows.end(), start);
            if (it != rows.end())
                found = *it;
        } else {
            for (int p = std::max(start, 0); p < n; ++p) {
                if (meetsAll(c, params, rowAt(p))) {
                    found = p;
                    break;
                }
            }
        }
        m_pos = found;
        settle(1);
    } else {
        int found = -1;
        // A start past the end is clamped to the last position, and when nothing matches the
        // position becomes -1.
        for (int p = std::min(start, n - 1); p >= 0; --p) {
            if (meetsAll(c, params, rowAt(p))) {
                found = p;
                break;
            }
        }
        m_pos = found;
        settle(-1);
    }
}
