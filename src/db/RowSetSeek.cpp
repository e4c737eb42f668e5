#include "db/RowSet.h"

#include "db/RowStore.h"
#include "platform/RuntimeError.h"

#include <algorithm>

// Seek on a table's index: the table answers; under a filter, the rows read so far.

void RowSet::setIndex(const QString& name) {
    ensureOpen();
    if (!m_store || m_kind != Kind::Table || m_addOnly)
        throw RuntimeError(RuntimeError::NotUpdatable,
                           QStringLiteral("Current provider does not support the necessary interface for "
                                          "Index functionality."));
    m_indexColumns = m_store->indexColumns(name);
    m_index = name;
    m_seek = SeekPlan();
}

void RowSet::seek(const Params& keys, int option) {
    ensureOpen();
    save();
    if (!m_store || m_index.isEmpty())
        throw RuntimeError(RuntimeError::NotUpdatable,
                           QStringLiteral("Current provider does not support the necessary interface for "
                                          "Index functionality."));
    const int parts = static_cast<int>(keys.size());
    if ((option != SeekFirstEQ && option != SeekLastEQ) || parts == 0 ||
        parts > static_cast<int>(m_indexColumns.size()))
        throw RuntimeError(RuntimeError::InvalidArgument);
    if (m_seek.parts != parts) {
        // Which key goes with which column of the lookup index (its columns in ascending order).
        m_seek = SeekPlan();
        m_seek.parts = parts;
        m_seek.columns.assign(m_indexColumns.begin(), m_indexColumns.begin() + parts);
        std::vector<int> sorted = m_seek.columns;
        std::sort(sorted.begin(), sorted.end());
        for (int col : sorted)
            m_seek.order.push_back(static_cast<int>(
                std::find(m_seek.columns.begin(), m_seek.columns.end(), col) - m_seek.columns.begin()));
        m_seek.sorted = std::move(sorted);
    }
    auto meetsKeys = [&](int r) {
        if (m_rows[r].deleted)
            return false;
        for (int i = 0; i < parts; ++i) {
            if (!Criteria::meets(m_rows[r].values[m_seek.columns[i]], false, keys[i]))
                return false;
        }
        return true;
    };
    auto inView = [&](int r) { return std::binary_search(m_view.begin(), m_view.end(), r); };

    // Without a filter the table's index answers alone: it holds every row written here and sees
    // rows that statements added or changed meanwhile. A filter narrows the rows to those read so far.
    int found = -1;
    if (!m_filtered) {
        qint64 rowid = 0;
        std::vector<Value> values;
        if (m_store->seekRow(m_seek.columns, keys, option == SeekLastEQ, rowid, values))
            found = adopt(rowid, std::move(values));
    } else {
        // Among the rows read so far, keys compared as the layer compares them (text without case).
        refreshStale();
        quint64 key = 0;
        for (int i : m_seek.order)
            key = combine(key, hashOf(keys[i]));
        if (m_seek.slot < 0)
            m_seek.slot = indexSlot(m_seek.sorted);
        if (const std::vector<int>* rows = bucket(m_seek.slot, key)) {
            if (option == SeekFirstEQ) {
                auto it = std::find_if(rows->begin(), rows->end(),
                                       [&](int r) { return meetsKeys(r) && inView(r); });
                found = it == rows->end() ? -1 : *it;
            } else {
                auto it = std::find_if(rows->rbegin(), rows->rend(),
                                       [&](int r) { return meetsKeys(r) && inView(r); });
                found = it == rows->rend() ? -1 : *it;
            }
        }
        if (found >= 0 && (!refresh(found) || !meetsKeys(found)))
            found = -1;
    }
    if (found < 0) {
        m_pos = viewSize();
        rowChanged();
        return;
    }
    m_pos = m_filtered
                ? static_cast<int>(std::lower_bound(m_view.begin(), m_view.end(), found) - m_view.begin())
                : found;
    rowChanged();
}

// Takes a row as the table holds it now into the row set (a row added meanwhile is appended).
int RowSet::adopt(qint64 rowid, std::vector<Value> values) {
    if (!m_rowidsBuilt) {
        // Built on first use: rows written through the row set never need it.
        for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
            m_rowids.insert(m_rows[r].rowid, r);
        m_rowidsBuilt = true;
    }
    auto known = m_rowids.constFind(rowid);
    if (known == m_rowids.constEnd()) {
        Row row;
        row.rowid = rowid;
        row.values = std::move(values);
        appendRow(std::move(row));
        return static_cast<int>(m_rows.size()) - 1;
    }
    const int row = known.value();
    m_rows[row].deleted = false;
    applyValues(row, std::move(values));
    return row;
}
