#include "db/RowSet.h"

#include "db/RowStore.h"
#include "db/SqliteHandle.h"
#include "db/TableBlob.h"
#include "platform/RuntimeError.h"

#include <algorithm>

#include <sqlite3.h>

// Filling, opening and closing a row set, and moving through its rows. Field access, writing,
// lookup indexes, Filter/Find and Seek live in the RowSet*.cpp files beside this one.

RowSet::RowSet() = default;
RowSet::~RowSet() = default; // a pending row is discarded

RowSetPtr RowSet::closedResult() {
    auto rs = std::make_shared<RowSet>();
    rs->m_kind = Kind::Query;
    return rs;
}

RowSetPtr RowSet::fromQuery(const std::shared_ptr<SqliteHandle>& handle, const QString& sql,
                            const Params& params) {
    auto rs = std::make_shared<RowSet>();
    rs->m_kind = Kind::Query;
    rs->m_handle = handle;
    rs->m_sql = sql;
    rs->m_params = params;
    rs->reload();
    return rs;
}

RowSetPtr RowSet::fromStore(Kind kind, std::shared_ptr<RowStore> store) {
    auto rs = std::make_shared<RowSet>();
    rs->m_kind = kind;
    rs->m_store = std::move(store);
    rs->reload();
    return rs;
}

RowSetPtr RowSet::forAdding(std::shared_ptr<RowStore> store) {
    auto rs = std::make_shared<RowSet>();
    rs->m_kind = Kind::Table;
    rs->m_addOnly = true;
    rs->m_store = std::move(store);
    rs->reload();
    return rs;
}

// Reads the rows afresh from the query or the table.
void RowSet::reload() {
    std::vector<Column> columns;
    QHash<QString, int> positions;
    std::vector<Row> rows;
    if (m_store) {
        if (m_addOnly)
            m_store->loadColumns(columns);
        else
            m_store->load(columns, rows);
        positions = SqliteHandle::positionsOf(columns);
    } else {
        m_handle->ensureOpen();
        SqliteHandle::Statement st(*m_handle, m_sql, m_params);
        bool more = st.step();
        const std::shared_ptr<const SqliteHandle::ResultColumns> described = st.resultColumns();
        columns = described->columns;
        positions = described->positions;
        const std::vector<bool>& known = described->declared;
        const int n = static_cast<int>(columns.size());
        sqlite3_stmt* s = st.get();
        // Long binary fields of a read-only table are read when asked for, not now.
        TableBlob::plan(m_handle, s, columns);
        std::vector<bool> typed = known;
        for (; more; more = st.step()) {
            Row row;
            row.values.reserve(n);
            for (int i = 0; i < n; ++i) {
                if (known[i]) {
                    row.values.push_back(m_handle->read(s, i, columns[i]));
                    continue;
                }
                if (!typed[i] && sqlite3_column_type(s, i) != SQLITE_NULL) {
                    columns[i] = Column::fromStorage(columns[i].name, sqlite3_column_type(s, i));
                    typed[i] = true;
                }
                row.values.push_back(m_handle->readRaw(s, i));
            }
            rows.push_back(std::move(row));
        }
    }
    if (m_textsAs) {
        for (Row& r : rows)
            readTexts(r);
    }
    setColumns(std::move(columns), std::move(positions));
    clearIndexes();
    m_rows.clear();
    m_bufferRow = -1;
    m_staleRows.clear();
    m_rowids.clear();
    m_rowidsBuilt = false;
    for (Row& r : rows)
        appendRow(std::move(r));
    m_open = true;
    m_edit = Edit();
    if (m_filtered)
        m_view = matching(compiled(m_filterText), m_filterParams);
    m_pos = 0;
    settle(1);
}

void RowSet::readTextsAs(QString (*as)(QStringView)) {
    if (m_store || m_edit.active)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    m_textsAs = as;
    for (Row& r : m_rows)
        readTexts(r);
    // Lookups and the filtered view were made of the texts as they were.
    clearIndexes();
    if (m_filtered)
        m_view = matching(compiled(m_filterText), m_filterParams);
}

void RowSet::readTexts(Row& row) const {
    for (Value& v : row.values) {
        if (const QString* text = v.textData())
            v = m_textsAs(*text);
    }
}

void RowSet::setColumns(std::vector<Column> columns, QHash<QString, int> positions) {
    m_columns = std::move(columns);
    m_names = std::move(positions);
    m_chunkOffset.assign(m_columns.size(), 0);
    m_chunkStarted.assign(m_columns.size(), false);
}

void RowSet::appendField(const QString& name, int type, int definedSize, int attributes) {
    if (m_open || m_kind != Kind::Memory)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    std::vector<Column> columns = m_columns;
    columns.emplace_back(name, type, definedSize, attributes);
    QHash<QString, int> positions = SqliteHandle::positionsOf(columns);
    setColumns(std::move(columns), std::move(positions));
}

void RowSet::open() {
    if (m_kind != Kind::Memory)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    if (m_open)
        return;
    m_open = true;
    m_pos = 0;
}

void RowSet::close() {
    ensureOpen();
    save();
    m_open = false;
    m_rows.clear();
    m_bufferRow = -1;
    m_staleRows.clear();
    m_rowids.clear();
    m_rowidsBuilt = false;
    clearIndexes();
    m_filtered = false;
    m_view.clear();
    m_filterText.clear();
}

void RowSet::closedFault() {
    throw RuntimeError(RuntimeError::ObjectClosed);
}

void RowSet::notUpdatableFault() {
    throw RuntimeError(RuntimeError::NotUpdatable);
}

// ---- navigation -------------------------------------------------------------------------------

bool RowSet::bof() const {
    ensureOpen();
    if (m_edit.active && m_edit.isNew)
        return false;
    return viewSize() == 0 || m_pos < 0;
}

bool RowSet::eof() const {
    ensureOpen();
    if (m_edit.active && m_edit.isNew)
        return false;
    return viewSize() == 0 || m_pos >= viewSize();
}

// Steps over deleted rows; rows of a table are read afresh on the way, so changes made meanwhile
// by statements are seen.
void RowSet::settle(int direction) {
    rowChanged();
    while (m_pos >= 0 && m_pos < viewSize()) {
        const int row = rowAt(m_pos);
        if (!m_rows[row].deleted && refresh(row))
            return;
        m_pos += direction;
    }
    if (m_pos < 0)
        m_pos = -1;
    else if (m_pos > viewSize())
        m_pos = viewSize();
}

bool RowSet::refresh(int row) const {
    if (!m_store)
        return true;
    Row& r = m_rows[row];
    std::vector<Value> values;
    if (!m_store->reread(r.rowid, values)) {
        r.deleted = true;
        return false;
    }
    applyValues(row, std::move(values));
    return true;
}

// Takes a row's values as just read from its table. The current row's values live in a buffer;
// the stored row keeps what was read when the row set was filled or written through it, except
// for the columns of lookup indexes, which follow every read. A row written here and not read
// back yet takes all of them, so that the defaults the table gave it are known.
void RowSet::applyValues(int row, std::vector<Value> values) const {
    Row& r = m_rows[row];
    const bool whole = r.stale;
    for (size_t c = 0; c < values.size(); ++c) {
        if (c < m_indexed.size() && m_indexed[c]) {
            if (!(values[c] == r.values[c]))
                setCell(row, static_cast<int>(c), values[c]);
        } else if (whole) {
            r.values[c] = values[c];
        }
    }
    r.stale = false;
    m_buffer = std::move(values);
    m_bufferRow = row;
}

const std::vector<Value>& RowSet::rowValues(int row) const {
    if (row != m_bufferRow && m_rows[row].stale)
        refresh(row);
    return row == m_bufferRow ? m_buffer : m_rows[row].values;
}

// Reads back the rows written here that nobody has read yet, before rows are compared.
void RowSet::refreshStale() const {
    for (int row : m_staleRows) {
        if (m_rows[row].stale && !m_rows[row].deleted)
            refresh(row);
    }
    m_staleRows.clear();
}

void RowSet::rowChanged() {
    std::fill(m_chunkOffset.begin(), m_chunkOffset.end(), 0);
    std::fill(m_chunkStarted.begin(), m_chunkStarted.end(), false);
}

void RowSet::moveFirst() {
    ensureOpen();
    save();
    m_pos = 0;
    settle(1);
}

void RowSet::moveNext() {
    ensureOpen();
    save();
    if (m_pos >= viewSize())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    ++m_pos;
    settle(1);
}

void RowSet::moveLast() {
    ensureOpen();
    save();
    m_pos = viewSize() - 1;
    settle(-1);
    if (m_pos < 0)
        m_pos = viewSize();
}

void RowSet::requery() {
    ensureOpen();
    save();
    if (m_kind == Kind::Memory) {
        m_pos = 0;
        settle(1);
        return;
    }
    reload();
}

qint64 RowSet::recordCount() const {
    ensureOpen();
    qint64 n = 0;
    for (int p = 0; p < viewSize(); ++p)
        n += m_rows[rowAt(p)].deleted ? 0 : 1;
    return n;
}

int RowSet::currentRow() const {
    if (m_pos < 0 || m_pos >= viewSize())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    const int row = rowAt(m_pos);
    if (m_rows[row].deleted)
        throw RuntimeError(RuntimeError::NoCurrentRow);
    return row;
}
