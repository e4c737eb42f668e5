/*
 * Implements a cursor over rows that come from a SQLite query or from a RowStore (Kind::Table or
 * Kind::Memory). All rows are held in m_rows, and m_pos points into the view: every row, or the
 * sorted m_view when a filter is set. Field writes collect in m_edit until save(), which each
 * move, filter, find and seek calls first; with a store, save writes through before the rows
 * change. Rows of a store are read again as the cursor lands on them (settle, refresh), and the
 * current row's fresh values sit in m_buffer. Filter, Find and Seek look rows up through
 * hash-bucket indexes that appendRow and setCell keep in step.
 */
#include "platform/RowSet.h"

#include "platform/RowStore.h"
#include "platform/RuntimeError.h"
#include "platform/SqliteHandle.h"

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace {

// Limit on criteria texts kept compiled; when it is reached the whole cache is emptied before the
// next one is added, not trimmed one by one.
constexpr int kCriteriaCacheLimit = 256;

// Keeps v ascending. Bucket row lists rely on this, because Seek takes their first or last match
// and Find uses lower_bound on the matches.
void sortedInsert(std::vector<int>& v, int x) {
    v.insert(std::lower_bound(v.begin(), v.end(), x), x);
}

// Removes one x if present; a missing x leaves v as it is.
void sortedErase(std::vector<int>& v, int x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x)
        v.erase(it);
}

} // namespace

RowSet::RowSet() = default;
RowSet::~RowSet() = default; // a pending row is discarded

// No reload is run, so the result has no handle, no columns and no rows.
RowSetPtr RowSet::closedResult() {
    auto rs = std::make_shared<RowSet>();
    rs->m_kind = Kind::Query;
    return rs;
}

// The handle, SQL and params are kept so that requery can run the statement again through reload.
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

// Reads the rows afresh from the query or the table.
void RowSet::reload() {
    // Columns and rows are built in locals first. If the store or the statement throws, the
    // previous rows, indexes and position stay untouched.
    std::vector<Column> columns;
    std::vector<Row> rows;
    if (m_store) {
        m_store->load(columns, rows);
    } else {
        m_handle->ensureOpen();
        SqliteHandle::Statement st(*m_handle, m_sql, m_params);
        const int n = st.columnCount();
        sqlite3_stmt* s = st.get();
        // known[i] is true when the column has a declared type, so its values are read through
        // that type. A column without one, such as an expression, is read raw.
        std::vector<bool> known(n, false);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s, i));
            const char* decl = sqlite3_column_decltype(s, i);
            known[i] = decl != nullptr;
            if (!decl) {
                // An undeclared column starts as text until a value shows its storage type.
                columns.push_back(Column::fromStorage(name, SQLITE_TEXT));
                continue;
            }
            int notNull = 0;
            int primaryKey = 0;
            const char* table = sqlite3_column_table_name(s, i);
            const char* origin = sqlite3_column_origin_name(s, i);
            // Table metadata applies only to a column taken straight from a table. Otherwise
            // notNull and primaryKey stay 0.
            if (table && origin)
                sqlite3_table_column_metadata(m_handle->db(), sqlite3_column_database_name(s, i), table,
                                              origin, nullptr, nullptr, &notNull, &primaryKey, nullptr);
            Column c = Column::fromDeclaration(name, QString::fromUtf8(decl), notNull, primaryKey);
            // A query's columns are never updatable; ensureWritable refuses Kind::Query as well.
            c.attributes &= ~Column::Updatable;
            columns.push_back(c);
        }
        // The first non-NULL value of an undeclared column fixes its type. For example, values
        // NULL, 5, 'x' make it an integer column at the second row, and it stays integer.
        std::vector<bool> typed = known;
        while (st.step()) {
            Row row;
            row.values.reserve(n);
            for (int i = 0; i < n; ++i) {
                if (known[i]) {
                    row.values.push_back(SqliteHandle::read(s, i, columns[i]));
                    continue;
                }
                if (!typed[i] && sqlite3_column_type(s, i) != SQLITE_NULL) {
                    columns[i] = Column::fromStorage(columns[i].name, sqlite3_column_type(s, i));
                    typed[i] = true;
                }
                row.values.push_back(SqliteHandle::readRaw(s, i));
            }
            rows.push_back(std::move(row));
        }
    }
    // Indexes hold column numbers and row indexes of the old rows, so they are dropped. Their
    // compiled criteria go too, because those remember index slots.
    setColumns(std::move(columns));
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
    // An active filter is compiled again for the new columns, and resolve throws ItemNotFound if
    // one of its columns is gone.
    if (m_filtered)
        m_view = matching(compiled(m_filterText), m_filterParams);
    m_pos = 0;
    // Lands on the first row that is not deleted, or at EOF when there is none.
    settle(1);
}

void RowSet::setColumns(std::vector<Column> columns) {
    m_columns = std::move(columns);
    m_names.clear();
    // Runs from the last column down so that, of two columns whose names fold to the same text,
    // the first one wins the name.
    for (int i = static_cast<int>(m_columns.size()) - 1; i >= 0; --i)
        m_names.insert(m_columns[i].name.toCaseFolded(), i);
    m_chunkOffset.assign(m_columns.size(), 0);
    m_chunkStarted.assign(m_columns.size(), false);
}

// Only a closed memory row set takes new fields. The columns are copied and rebuilt so that the
// name map follows.
void RowSet::appendField(const QString& name, int type, int definedSize, int attributes) {
    if (m_open || m_kind != Kind::Memory)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    std::vector<Column> columns = m_columns;
    columns.emplace_back(name, type, definedSize, attributes);
    setColumns(std::move(columns));
}

// Only a memory row set is opened this way. Opening an open one is a no-op and keeps the position.
void RowSet::open() {
    if (m_kind != Kind::Memory)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    if (m_open)
        return;
    m_open = true;
    m_pos = 0;
}

// The pending edit is saved first; if that throws, the row set stays open. Columns are kept, so a
// memory row set opened again has its fields but no rows.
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

void RowSet::ensureOpen() const {
    if (!m_open)
        throw RuntimeError(RuntimeError::ObjectClosed);
}

void RowSet::ensureWritable() const {
    ensureOpen();
    if (m_kind == Kind::Query)
        throw RuntimeError(RuntimeError::NotUpdatable);
}

// ---- navigation -------------------------------------------------------------------------------

bool RowSet::bof() const {
    ensureOpen();
    // While a new row is pending, the cursor is on it and is neither at BOF nor at EOF.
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
    // A new position restarts GetChunk and AppendChunk for every column.
    rowChanged();
    while (m_pos >= 0 && m_pos < viewSize()) {
        const int row = rowAt(m_pos);
        // refresh answers false and marks the row deleted when the table has lost it, so the loop
        // steps past it.
        if (!m_rows[row].deleted && refresh(row))
            return;
        m_pos += direction;
    }
    // Stepping off either end leaves -1 (BOF) or viewSize (EOF). For example, with three rows all
    // deleted, starting at 0 forward, m_pos runs to 3 and stays there.
    if (m_pos < 0)
        m_pos = -1;
    else if (m_pos > viewSize())
        m_pos = viewSize();
}

// Without a store (query or memory), rows are taken as held. With one, the row is read again by
// rowid, and a missing row is marked deleted.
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
    // Only a row written here and not yet read back copies every column into its stored values.
    const bool whole = r.stale;
    for (size_t c = 0; c < values.size(); ++c) {
        // Indexed columns go through setCell so that their bucket moves when the key changes.
        if (c < m_indexed.size() && m_indexed[c]) {
            if (!(values[c] == r.values[c]))
                setCell(row, static_cast<int>(c), values[c]);
        } else if (whole) {
            r.values[c] = values[c];
        }
    }
    r.stale = false;
    // The buffer keeps every fresh column of this row, and rowValues answers from it while it is
    // the buffered row.
    m_buffer = std::move(values);
    m_bufferRow = row;
}

const std::vector<Value>& RowSet::rowValues(int row) const {
    // A stale row (inserted here, not read back) is read before its values are handed out, unless
    // it is already buffered.
    if (row != m_bufferRow && m_rows[row].stale)
        refresh(row);
    return row == m_bufferRow ? m_buffer : m_rows[row].values;
}

// Reads back the rows written here that nobody has read yet, before rows are compared.
void RowSet::refreshStale() const {
    // The list holds rows that save appended with a store. A row deleted meanwhile is not read.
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
    // The pending edit is written before moving; if that throws, the position stays.
    save();
    m_pos = 0;
    settle(1);
}

void RowSet::moveNext() {
    ensureOpen();
    save();
    // At EOF, moving on throws. From BOF (-1), moving on lands on position 0.
    if (m_pos >= viewSize())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    ++m_pos;
    settle(1);
}

void RowSet::moveLast() {
    ensureOpen();
    save();
    // Steps back over deleted rows. If none is left, settle leaves -1, and the cursor is then put
    // at EOF rather than BOF.
    m_pos = viewSize() - 1;
    settle(-1);
    if (m_pos < 0)
        m_pos = viewSize();
}

void RowSet::requery() {
    ensureOpen();
    save();
    // A memory row set has no source to read again, so it only rewinds. Other kinds reload, which
    // also applies the filter again.
    if (m_kind == Kind::Memory) {
        m_pos = 0;
        settle(1);
        return;
    }
    reload();
}

// Counts the view's rows not marked deleted. A row that the table lost but the cursor has not
// visited still counts, because only refresh marks it.
qint64 RowSet::recordCount() const {
    ensureOpen();
    qint64 n = 0;
    for (int p = 0; p < viewSize(); ++p)
        n += m_rows[rowAt(p)].deleted ? 0 : 1;
    return n;
}

// Throws at BOF, at EOF or on a deleted row.
int RowSet::currentRow() const {
    if (m_pos < 0 || m_pos >= viewSize())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    const int row = rowAt(m_pos);
    if (m_rows[row].deleted)
        throw RuntimeError(RuntimeError::NoCurrentRow);
    return row;
}

// ---- fields -----------------------------------------------------------------------------------

int RowSet::fieldCount() const {
    return static_cast<int>(m_columns.size());
}

int RowSet::fieldIndex(QStringView name) const {
    // Case-insensitive through case folding; -1 when no column has the name.
    return m_names.value(name.toString().toCaseFolded(), -1);
}

int RowSet::resolve(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw RuntimeError(RuntimeError::ItemNotFound);
    return i;
}

const Column& RowSet::column(int index) const {
    if (index < 0 || index >= fieldCount())
        throw RuntimeError(RuntimeError::ItemNotFound);
    return m_columns[index];
}

Field RowSet::field(int index) {
    // Called only for its range check, which throws ItemNotFound.
    column(index);
    return Field(this, index);
}

Field RowSet::field(QStringView name) {
    return Field(this, resolve(name.toString()));
}

Value RowSet::value(int index) const {
    column(index);
    return fieldValue(index);
}

Value RowSet::value(QStringView name) const {
    return fieldValue(resolve(name.toString()));
}

Value RowSet::fieldValue(int index) const {
    ensureOpen();
    // Pending edit values win over the stored row.
    if (m_edit.active)
        return m_edit.values[index];
    return rowValues(currentRow())[index];
}

void RowSet::setFieldValue(int index, const Value& v) {
    ensureWritable();
    // The value is coerced to the column's type before anything is changed.
    Value stored = m_columns[index].coerce(v);
    // The first assignment starts an edit of the current row from its fresh values. assigned marks
    // the columns that save will write.
    if (!m_edit.active) {
        const int row = currentRow();
        m_edit.values = rowValues(row);
        m_edit.active = true;
        m_edit.isNew = false;
        m_edit.row = row;
        m_edit.assigned.assign(m_columns.size(), false);
    }
    m_edit.values[index] = std::move(stored);
    m_edit.assigned[index] = true;
}

qint64 RowSet::actualSize(int index) const {
    const Value v = fieldValue(index);
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Empty:
        return 0;
    case Value::Type::Bytes:
        return v.toBytes().size();
    case Value::Type::Text:
        // Text in a VarChar or LongVarChar column counts UTF-16 units; other text counts two bytes
        // per unit, so "abc" gives 6. Fixed-size types give definedSize.
        return m_columns[index].type == Column::VarChar || m_columns[index].type == Column::LongVarChar
                   ? v.toText().size()
                   : v.toText().size() * 2;
    default:
        return m_columns[index].definedSize;
    }
}

Value RowSet::getChunk(int index, qint64 size) {
    const Value v = fieldValue(index);
    if (v.isNull())
        return Value::null();
    // Successive calls hand out consecutive pieces from this offset, which rowChanged resets. For
    // example, "abcdef" with size 4 gives "abcd", then "ef", then Null.
    qint64& offset = m_chunkOffset[index];
    if (v.isText()) {
        const QString s = v.toText();
        if (offset >= s.size())
            return Value::null();
        const QString part = s.mid(offset, size);
        offset += part.size();
        return part;
    }
    const QByteArray b = v.toBytes();
    if (offset >= b.size())
        return Value::null();
    const QByteArray part = b.mid(offset, size);
    offset += part.size();
    return part;
}

void RowSet::appendChunk(int index, const Value& chunk) {
    ensureWritable();
    // Binary when either the column or the chunk is binary.
    const bool binary = m_columns[index].isBinary() || chunk.type() == Value::Type::Bytes;
    // Only while the edit that an earlier append started is still pending.
    if (m_chunkStarted[index] && m_edit.active) {
        // Appended in place: a stored file arrives in many small blocks.
        m_edit.values[index].append(binary ? Value(chunk.toBytes()) : Value(chunk.toText()));
        return;
    }
    Value start = binary ? Value(chunk.toBytes()) : Value(chunk.toText());
    if (m_chunkStarted[index]) { // saved since the last append, not moved: go on from the value
        Value before = fieldValue(index);
        before.append(start);
        start = std::move(before);
    }
    // The first chunk goes through setFieldValue so that it starts the edit and is coerced.
    setFieldValue(index, start);
    m_chunkStarted[index] = true;
}

// ---- writing ----------------------------------------------------------------------------------

void RowSet::addNew() {
    ensureWritable();
    save();
    // The new row starts all Null with no column assigned, and it is appended only by save.
    m_edit.active = true;
    m_edit.isNew = true;
    m_edit.row = -1;
    m_edit.values.assign(m_columns.size(), Value::null());
    m_edit.assigned.assign(m_columns.size(), false);
    rowChanged();
}

void RowSet::update() {
    // Throws NotUpdatable on a query before anything is written.
    ensureWritable();
    save();
}

// Writes the pending row; it stays pending when the write fails.
void RowSet::save() {
    // No pending edit, nothing to write.
    if (!m_edit.active)
        return;
    if (m_edit.isNew) {
        Row row;
        if (m_store) {
            // The table gives the rowid. The row is marked stale so that the values the table
            // filled in are read before it is compared or shown.
            row.rowid = m_store->insert(m_columns, m_edit.values, m_edit.assigned);
            row.stale = true;
        }
        row.values = std::move(m_edit.values);
        // The edit is cleared only after the insert succeeded, so a throwing insert leaves it
        // pending.
        m_edit = Edit();
        appendRow(std::move(row));
        if (m_store)
            m_staleRows.push_back(static_cast<int>(m_rows.size()) - 1);
        const int rowIndex = static_cast<int>(m_rows.size()) - 1;
        // The new row joins the filtered view at its end, whether or not it meets the filter.
        if (m_filtered)
            m_view.push_back(rowIndex);
        // The cursor lands on the new row, the last of the view.
        m_pos = viewSize() - 1;
        return;
    }
    // The table is written first; if that throws, the edit stays pending and the rows are
    // unchanged.
    if (m_store)
        m_store->update(m_rows[m_edit.row].rowid, m_columns, m_edit.values, m_edit.assigned);
    const Edit edit = std::move(m_edit);
    m_edit = Edit();
    // Only assigned columns change in the stored row, through setCell so that the indexes follow.
    for (size_t c = 0; c < edit.values.size(); ++c) {
        if (edit.assigned[c])
            setCell(edit.row, static_cast<int>(c), edit.values[c]);
    }
}

void RowSet::deleteRows(int affect) {
    ensureWritable();
    // A pending edit is dropped. A pending new row is dropped with nothing else deleted.
    if (m_edit.active) {
        const bool wasNew = m_edit.isNew;
        m_edit = Edit();
        if (wasNew)
            return; // the pending row never existed
    }
    std::vector<int> rows;
    if (affect == AffectCurrent) {
        rows.push_back(currentRow());
    } else if (affect == AffectGroup) {
        // A group delete needs a filter and takes every live row of the view.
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
        // Rows stay in m_rows, marked deleted, so that row indexes, buckets and positions keep
        // their meaning.
        m_rows[r].deleted = true;
    }
}

void RowSet::appendRow(Row row) {
    const int index = static_cast<int>(m_rows.size());
    // The rowid map is kept up only once adopt has built it.
    if (m_rowidsBuilt)
        m_rowids.insert(row.rowid, index);
    m_rows.push_back(std::move(row));
    for (KeyIndex& k : m_indexes)
        k.buckets[rowKey(k, index)].push_back(index);
}

// Changes a stored value and keeps the lookup indexes in step.
void RowSet::setCell(int row, int column, const Value& v) const {
    // Keeps the buffered current row in step with the stored one.
    if (row == m_bufferRow)
        m_buffer[column] = v;
    if (static_cast<size_t>(column) >= m_indexed.size() || !m_indexed[column]) {
        m_rows[row].values[column] = v;
        return;
    }
    // Takes every index's key before and after the change. A row moves only in the indexes whose
    // key changed, and an index without this column keeps its key.
    std::vector<quint64> before;
    for (const KeyIndex& k : m_indexes)
        before.push_back(rowKey(k, row));
    m_rows[row].values[column] = v;
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        KeyIndex& k = m_indexes[i];
        const quint64 after = rowKey(k, row);
        if (after == before[i])
            continue;
        sortedErase(k.buckets[before[i]], row);
        sortedInsert(k.buckets[after], row);
    }
}

// ---- lookup indexes ---------------------------------------------------------------------------
// Rows are filed under a hash of their key values, so that values the layer counts as equal
// (numbers by value, texts that are numbers, texts without regard to case) share a bucket. Every
// candidate of a bucket is checked against the real condition, so hash collisions are harmless.

namespace {

// Spreads the bits of x so that close inputs land on unrelated keys.
quint64 mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

quint64 numberHash(double d) {
    if (d == 0)
        d = 0; // -0 and 0 are equal
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(bits);
}

} // namespace

// Null and Empty get fixed, distinct codes. Text that parses as a number hashes as that number, so
// "5" and 5 share a bucket. Text of at least ten characters with '-' at positions 4 and 7 that
// parses as a date hashes as that date's number. Other text is case folded, so "ABC" and "abc"
// share a bucket.
quint64 RowSet::hashOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
        return 1;
    case Value::Type::Empty:
        return 2;
    case Value::Type::Bytes:
        return mix(qHash(v.toBytes()));
    case Value::Type::Text: {
        const QString s = v.toText();
        if (auto d = Value::parseNumber(s))
            return numberHash(*d);
        // A text in date form is filed with the date it stands for.
        if (s.size() >= 10 && s[4] == u'-' && s[7] == u'-') {
            const QDateTime date = Value::parseDate(s);
            if (date.isValid())
                return numberHash(Value(date).toDouble());
        }
        return mix(qHash(s.toCaseFolded()));
    }
    default:
        return numberHash(v.toDouble());
    }
}

// The result depends on order, so a row's key and a lookup key must combine their columns in the
// same (ascending) order.
quint64 RowSet::combine(quint64 seed, quint64 h) {
    return mix(seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)));
}

// Starts from 0 and combines the hashes of the row's stored values in the index's column order.
quint64 RowSet::rowKey(const KeyIndex& index, int row) const {
    quint64 key = 0;
    for (int c : index.columns)
        key = combine(key, hashOf(m_rows[row].values[c]));
    return key;
}

// The index on these (ascending) columns, built on first use.
int RowSet::indexSlot(const std::vector<int>& columns) const {
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes[i].columns == columns)
            return static_cast<int>(i);
    }
    KeyIndex k;
    k.columns = columns;
    m_indexes.push_back(std::move(k));
    // Marks the columns so that setCell and applyValues keep this index in step. The new index
    // files every row, deleted ones included; the matching checks skip those.
    m_indexed.resize(m_columns.size(), false);
    for (int c : columns)
        m_indexed[c] = true;
    KeyIndex& added = m_indexes.back();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        added.buckets[rowKey(added, r)].push_back(r);
    return static_cast<int>(m_indexes.size()) - 1;
}

// Null when no row has this key.
const std::vector<int>* RowSet::bucket(int slot, quint64 key) const {
    const auto& buckets = m_indexes[slot].buckets;
    auto it = buckets.constFind(key);
    return it == buckets.constEnd() ? nullptr : &it.value();
}

void RowSet::clearIndexes() {
    m_indexes.clear();
    m_indexed.clear();
    m_criteria.clear(); // they remember index slots
    m_seek = SeekPlan();
}

// ---- Filter and Find --------------------------------------------------------------------------

RowSet::Compiled& RowSet::compiled(const QString& text) {
    // Parsing and resolving each term's column may throw (ItemNotFound for an unknown name), and
    // then nothing is cached.
    auto it = m_criteria.find(text);
    if (it != m_criteria.end())
        return it.value();
    Compiled c;
    c.criteria = Criteria::parse(text);
    const auto& terms = c.criteria.terms();
    for (const Criteria::Term& t : terms)
        c.columns.push_back(resolve(t.name));
    // eqColumns are the distinct columns of equal terms, ascending. eqTerms hold, for each one,
    // its first equal term, whose value goes into the lookup key. For terms b = 1, a = 2 with a as
    // column 0 and b as column 1: eqColumns [0, 1], eqTerms [1, 0].
    for (size_t i = 0; i < terms.size(); ++i) {
        if (!terms[i].notEqual &&
            std::find(c.eqColumns.begin(), c.eqColumns.end(), c.columns[i]) == c.eqColumns.end())
            c.eqColumns.push_back(c.columns[i]);
    }
    std::sort(c.eqColumns.begin(), c.eqColumns.end());
    for (int col : c.eqColumns) {
        for (size_t i = 0; i < terms.size(); ++i) {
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
    // Deleted rows never match. Terms are compared with the stored values, not the buffer.
    const Row& r = m_rows[row];
    if (r.deleted)
        return false;
    const auto& terms = c.criteria.terms();
    for (size_t i = 0; i < terms.size(); ++i) {
        if (!Criteria::meets(r.values[c.columns[i]], terms[i].notEqual, c.criteria.valueOf(terms[i], params)))
            return false;
    }
    return true;
}

// The rows that meet every term, in row order: the equal terms are looked up in an index.
std::vector<int> RowSet::matching(Compiled& c, const Params& params) const {
    // Rows inserted here are read back first, so their table-filled values are compared.
    refreshStale();
    std::vector<int> out;
    // With no equal term, every row is scanned.
    if (c.eqColumns.empty()) {
        for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
            if (meetsAll(c, params, r))
                out.push_back(r);
        }
        return out;
    }
    // Built from the term values in eqColumns order, so it equals rowKey of each row with those
    // values. Other terms, and a second equal term on the same column, are checked by meetsAll.
    quint64 key = 0;
    for (int t : c.eqTerms)
        key = combine(key, hashOf(c.criteria.valueOf(c.criteria.terms()[t], params)));
    // The index slot is found or built once and then kept in the compiled criteria; clearIndexes
    // drops both together.
    if (c.slot < 0)
        c.slot = indexSlot(c.eqColumns);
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
    // Blank criteria clear the filter.
    if (criteria.trimmed().isEmpty()) {
        m_filtered = false;
        m_view.clear();
        m_filterText.clear();
        m_filterParams.clear();
    } else {
        Compiled& c = compiled(criteria);
        // Throws before the view changes when the criteria need more params than were given.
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
    // Find takes exactly one term.
    if (c.criteria.terms().size() != 1)
        throw RuntimeError(RuntimeError::InvalidArgument);
    refreshStale();
    const int n = viewSize();
    // An empty view, EOF, or a backward search from BOF ends at once, at BOF for backward and at
    // EOF for forward.
    if (n == 0 || m_pos >= n || (direction < 0 && m_pos < 0)) {
        m_pos = direction < 0 ? -1 : n;
        return;
    }
    // BOF counts as position 0. From position 2 with skipRecords 1, forward starts at 3 and
    // backward at 1.
    const int start = std::max(m_pos, 0) + (direction < 0 ? -skipRecords : skipRecords);
    if (direction >= 0) {
        int found = n;
        // The index path is used only without a filter; matching answers row indexes in ascending
        // order.
        if (!m_filtered && !c.eqColumns.empty()) {
            // Without a filter a position is a row: take the first indexed row at or after the start.
            std::vector<int> rows = matching(c, params);
            auto it = std::lower_bound(rows.begin(), rows.end(), start);
            if (it != rows.end())
                found = *it;
        } else {
            // When nothing matches, found stays n, which is EOF.
            for (int p = std::max(start, 0); p < n; ++p) {
                if (meetsAll(c, params, rowAt(p))) {
                    found = p;
                    break;
                }
            }
        }
        m_pos = found;
        // settle moves past a found row that the table no longer has.
        settle(1);
    } else {
        int found = -1;
        // Scans back from min(start, n - 1); when nothing matches, the cursor ends at -1 (BOF).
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

QString RowSet::getString(int format, int numRows, const QString& columnDelimiter,
                          const QString& rowDelimiter, const QString& nullExpr) {
    ensureOpen();
    save();
    // Only format 2 is taken, and a negative numRows means every row. Every row ends with
    // rowDelimiter, the last one too.
    if (format != 2)
        throw RuntimeError(RuntimeError::InvalidArgument);
    QString out;
    for (int count = 0; !eof() && (numRows < 0 || count < numRows); ++count) {
        for (int c = 0; c < fieldCount(); ++c) {
            if (c > 0)
                out += columnDelimiter;
            const Value v = fieldValue(c);
            out += v.isNull() ? nullExpr : v.toText();
        }
        out += rowDelimiter;
        // The cursor moves as rows are read, ending at EOF or on the row after the last one
        // written.
        moveNext();
    }
    return out;
}

// ---- Seek -------------------------------------------------------------------------------------

void RowSet::setIndex(const QString& name) {
    ensureOpen();
    // Only a row set on a table store has named indexes.
    if (!m_store || m_kind != Kind::Table)
        throw RuntimeError(RuntimeError::NotUpdatable,
                           QStringLiteral("Current provider does not support the necessary interface for "
                                          "Index functionality."));
    m_indexColumns = m_store->indexColumns(name);
    m_index = name;
    // The seek plan depends on the index's columns, so it is reset here.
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
    // Only SeekFirstEQ and SeekLastEQ, with one key up to one per index column.
    if ((option != SeekFirstEQ && option != SeekLastEQ) || parts == 0 ||
        parts > static_cast<int>(m_indexColumns.size()))
        throw RuntimeError(RuntimeError::InvalidArgument);
    // The plan is rebuilt only when the key count changes. For index columns [3, 1] and two keys,
    // sorted is [1, 3] and order is [1, 0], so keys[1] is hashed first to match rowKey.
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
    // binary_search works because m_view is ascending: matching answers in row order, and save
    // appends a new row, which has the highest index.
    auto inView = [&](int r) { return !m_filtered || std::binary_search(m_view.begin(), m_view.end(), r); };

    // The table answers first: it sees rows that statements added or changed meanwhile.
    int found = -1;
    // The table is asked only without a filter, since the row it gives might be outside the view.
    if (!m_filtered) {
        qint64 rowid = 0;
        std::vector<Value> values;
        if (m_store->seekRow(m_seek.columns, keys, option == SeekLastEQ, rowid, values))
            found = adopt(rowid, std::move(values));
    }
    if (found < 0) {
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
        // The found row is read again from the table; if it is gone or no longer matches the keys,
        // the seek finds nothing.
        if (found >= 0 && (!refresh(found) || !meetsKeys(found)))
            found = -1;
    }
    // Nothing found leaves the cursor at EOF.
    if (found < 0) {
        m_pos = viewSize();
        rowChanged();
        return;
    }
    // With a filter, the position is the row's place in m_view.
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
    // A row not seen yet is appended to m_rows and the indexes, not to any view. A known row is
    // revived and takes the fresh values, becoming the buffered row.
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
