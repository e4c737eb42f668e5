/*
 * Adds, changes and deletes rows through one pending edit, which addNew or a field assignment
 * opens and save writes. A new row goes to the store and, unless the set only adds, is appended to
 * m_rows, queued as stale and added to a filtered view. A changed row is written to the store
 * first, and then its assigned cells pass through setCell, which keeps the lookup indexes in step.
 */
#include "db/RowSet.h"

#include "db/RowStore.h"
#include "platform/RuntimeError.h"

// Adding, changing and deleting rows; a pending row is saved by the next move.

void RowSet::addNew() {
    ensureWritable();
    // Any pending row is written before the new one opens.
    save();
    m_edit.active = true;
    m_edit.isNew = true;
    m_edit.row = -1;
    m_edit.values.assign(m_columns.size(), Value::null());
    m_edit.assigned.assign(m_columns.size(), false);
    rowChanged();
}

void RowSet::update() {
    ensureWritable();
    save();
}

// Writes the pending row; it stays pending when the write fails.
void RowSet::save() {
    if (!m_edit.active)
        return;
    // An add-only set keeps no rows: the row goes only to the store, and the position moves past
    // the end.
    if (m_edit.isNew && m_addOnly) {
        m_store->insert(m_columns, m_edit.values, m_edit.assigned);
        endNewRow();
        m_pos = viewSize();
        return;
    }
    if (m_edit.isNew) {
        Row row;
        if (m_store) {
            row.rowid = m_store->insert(m_columns, m_edit.values, m_edit.assigned);
            row.stale = true;
        }
        row.values = std::move(m_edit.values);
        endNewRow();
        appendRow(std::move(row));
        if (m_store)
            m_staleRows.push_back(static_cast<int>(m_rows.size()) - 1);
        const int rowIndex = static_cast<int>(m_rows.size()) - 1;
        if (m_filtered)
            m_view.push_back(rowIndex);
        m_pos = viewSize() - 1;
        return;
    }
    if (m_store)
        m_store->update(m_rows[m_edit.row].rowid, m_columns, m_edit.values, m_edit.assigned);
    const Edit edit = std::move(m_edit);
    m_edit = Edit();
    for (size_t c = 0; c < edit.values.size(); ++c) {
        // Only assigned cells change, so setCell updates only the indexes on those columns.
        if (edit.assigned[c])
            setCell(edit.row, static_cast<int>(c), edit.values[c]);
    }
}

// Rows are added one after another: the edit's buffers are kept for the next one.
void RowSet::endNewRow() {
    m_edit.active = false;
    m_edit.isNew = false;
    m_edit.row = -1;
    m_edit.values.clear();
}

void RowSet::deleteRows(int affect) {
    ensureWritable();
    if (m_edit.active) {
        const bool wasNew = m_edit.isNew;
        // A pending change is dropped unsaved, and a pending new row is simply discarded, with
        // nothing deleted.
        m_edit = Edit();
        if (wasNew)
            return; // the pending row never existed
    }
    std::vector<int> rows;
    if (affect == AffectCurrent) {
        rows.push_back(currentRow());
    } else if (affect == AffectGroup) {
        // AffectGroup deletes every undeleted row of the filter's view, so it needs a filter.
        if (!m_filtered)
            throw RuntimeError(RuntimeError::InvalidArgument);
        for (int r : m_view) {
            if (!m_rows[r].deleted)
                rows.push_back(r);
        }
    } else {
        throw RuntimeError(RuntimeError::InvalidArgument);
    }
    for (int r : rows) {
        if (m_store)
            m_store->remove(m_rows[r].rowid);
        m_rows[r].deleted = true;
    }
}
