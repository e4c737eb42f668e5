#include "platform/RowSet.h"

#include "platform/RowStore.h"
#include "platform/RuntimeError.h"
#include "platform/SqliteHandle.h"

#include <algorithm>

#include <sqlite3.h>

namespace {

constexpr int kCriteriaCacheLimit = 256;

void sortedInsert(std::vector<int>& v, int x) {
    v.insert(std::lower_bound(v.begin(), v.end(), x), x);
}

void sortedErase(std::vector<int>& v, int x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x)
        v.erase(it);
}

} // namespace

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

// Reads the rows afresh from the query or the table.
void RowSet::reload() {
    std::vector<Column> columns;
    std::vector<Row> rows;
    if (m_store) {
        m_store->load(columns, rows);
    } else {
        m_handle->ensureOpen();
        SqliteHandle::Statement st(*m_handle, m_sql, m_params);
        const int n = st.columnCount();
        sqlite3_stmt* s = st.get();
        std::vector<bool> known(n, false);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s, i));
            const char* decl = sqlite3_column_decltype(s, i);
            known[i] = decl != nullptr;
            if (!decl) {
                columns.push_back(Column::fromStorage(name, SQLITE_TEXT));
                continue;
            }
            int notNull = 0;
            int primaryKey = 0;
            const char* table = sqlite3_column_table_name(s, i);
            const char* origin = sqlite3_column_origin_name(s, i);
            if (table && origin)
                sqlite3_table_column_metadata(m_handle->db(), sqlite3_column_database_name(s, i), table,
                                              origin, nullptr, nullptr, &notNull, &primaryKey, nullptr);
            Column c = Column::fromDeclaration(name, QString::fromUtf8(decl), notNull, primaryKey);
            c.attributes &= ~Column::Updatable;
            columns.push_back(c);
        }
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
    setColumns(std::move(columns));
    clearIndexes();
    m_rows.clear();
    m_rowids.clear();
    for (Row& r : rows)
        appendRow(std::move(r));
    m_open = true;
    m_edit = Edit();
    if (m_filtered) {
        const Criteria c = Criteria::parse(m_filterText);
        applyFilter(c, m_filterParams);
    }
    m_pos = 0;
    settle(1);
}

void RowSet::setColumns(std::vector<Column> columns) {
    m_columns = std::move(columns);
    m_names.clear();
    for (int i = static_cast<int>(m_columns.size()) - 1; i >= 0; --i)
        m_names.insert(m_columns[i].name.toCaseFolded(), i);
    m_chunkOffset.assign(m_columns.size(), 0);
    m_chunkStarted.assign(m_columns.size(), false);
}

void RowSet::appendField(const QString& name, int type, int definedSize, int attributes) {
    if (m_open || m_kind != Kind::Memory)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Operation is not allowed in this context."));
    std::vector<Column> columns = m_columns;
    columns.emplace_back(name, type, definedSize, attributes);
    setColumns(std::move(columns));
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
    m_rowids.clear();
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
    for (size_t c = 0; c < values.size(); ++c) {
        if (!(values[c] == r.values[c]))
            setCell(row, static_cast<int>(c), values[c]);
    }
    r.stale = false;
    return true;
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

// ---- fields -----------------------------------------------------------------------------------

int RowSet::fieldCount() const {
    return static_cast<int>(m_columns.size());
}

int RowSet::fieldIndex(QStringView name) const {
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
    if (m_edit.active)
        return m_edit.values[index];
    const int row = currentRow();
    if (m_rows[row].stale)
        refresh(row);
    return m_rows[row].values[index];
}

void RowSet::setFieldValue(int index, const Value& v) {
    ensureWritable();
    const Value stored = m_columns[index].coerce(v);
    if (!m_edit.active) {
        const int row = currentRow();
        if (m_rows[row].stale)
            refresh(row);
        m_edit.active = true;
        m_edit.isNew = false;
        m_edit.row = row;
        m_edit.values = m_rows[row].values;
        m_edit.assigned.assign(m_columns.size(), false);
    }
    m_edit.values[index] = stored;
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
    const bool first = !m_chunkStarted[index];
    const Value before = first ? Value() : fieldValue(index);
    if (m_columns[index].isBinary() || chunk.type() == Value::Type::Bytes) {
        QByteArray b = before.isNull() || before.isEmpty() ? QByteArray() : before.toBytes();
        b += chunk.toBytes();
        setFieldValue(index, b);
    } else {
        QString s = before.isNull() || before.isEmpty() ? QString() : before.toText();
        s += chunk.toText();
        setFieldValue(index, s);
    }
    m_chunkStarted[index] = true;
}

// ---- writing ----------------------------------------------------------------------------------

void RowSet::addNew() {
    ensureWritable();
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
    if (m_edit.isNew) {
        Row row;
        row.values = m_edit.values;
        if (m_store) {
            row.rowid = m_store->insert(m_columns, m_edit.values, m_edit.assigned);
            row.stale = true;
        }
        m_edit = Edit();
        appendRow(std::move(row));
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
        if (edit.assigned[c])
            setCell(edit.row, static_cast<int>(c), edit.values[c]);
    }
}

void RowSet::deleteRows(int affect) {
    ensureWritable();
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

void RowSet::appendRow(Row row) {
    const int index = static_cast<int>(m_rows.size());
    if (m_store)
        m_rowids.insert(row.rowid, index);
    m_rows.push_back(std::move(row));
    for (KeyIndex& k : m_indexes)
        k.buckets[keyOf(k, index)].push_back(index);
}

// Changes a stored value and keeps the lookup indexes in step.
void RowSet::setCell(int row, int column, const Value& v) const {
    std::vector<std::pair<KeyIndex*, QString>> touched;
    for (KeyIndex& k : m_indexes) {
        if (std::find(k.columns.begin(), k.columns.end(), column) != k.columns.end())
            touched.emplace_back(&k, keyOf(k, row));
    }
    m_rows[row].values[column] = v;
    for (auto& [k, oldKey] : touched) {
        const QString newKey = keyOf(*k, row);
        if (newKey == oldKey)
            continue;
        sortedErase(k->buckets[oldKey], row);
        sortedInsert(k->buckets[newKey], row);
    }
}

// ---- lookup indexes ---------------------------------------------------------------------------

// The key under which a value is filed: numbers (and texts that are numbers) by value, other
// texts folded, so that equal values under the layer's comparison share a key.
QString RowSet::keyOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
        return QStringLiteral("\x01");
    case Value::Type::Empty:
        return QStringLiteral("\x02");
    case Value::Type::Bytes:
        return u'b' + QString::fromLatin1(v.toBytes().toHex());
    case Value::Type::Text: {
        const QString s = v.toText();
        if (auto d = Value::parseNumber(s))
            return u'n' + QString::number(*d, 'g', 17);
        return u't' + s.toCaseFolded();
    }
    default:
        return u'n' + QString::number(v.toDouble(), 'g', 17);
    }
}

QString RowSet::keyOf(const KeyIndex& index, int row) const {
    if (index.columns.size() == 1)
        return keyOf(m_rows[row].values[index.columns[0]]);
    QString key;
    for (int c : index.columns) {
        key += keyOf(m_rows[row].values[c]);
        key += QChar(0x1F);
    }
    return key;
}

RowSet::KeyIndex& RowSet::indexFor(std::vector<int> columns) const {
    for (KeyIndex& k : m_indexes) {
        if (k.columns == columns)
            return k;
    }
    KeyIndex k;
    k.columns = std::move(columns);
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        k.buckets[keyOf(k, r)].push_back(r);
    m_indexes.push_back(std::move(k));
    return m_indexes.back();
}

void RowSet::clearIndexes() {
    m_indexes.clear();
}

// ---- Filter and Find --------------------------------------------------------------------------

const Criteria& RowSet::compiled(const QString& text) {
    auto it = m_criteria.constFind(text);
    if (it != m_criteria.constEnd())
        return it.value();
    Criteria c = Criteria::parse(text);
    for (const Criteria::Term& t : c.terms())
        resolve(t.name);
    if (m_criteria.size() >= kCriteriaCacheLimit)
        m_criteria.clear();
    return m_criteria.insert(text, std::move(c)).value();
}

// The rows among `candidates` (all rows when empty and no index applies) that meet every term.
std::vector<int> RowSet::matching(const Criteria& c, const Params& params,
                                  const std::vector<int>& columns) const {
    std::vector<int> eqColumns;
    std::vector<const Value*> eqValues;
    std::vector<std::pair<int, const Criteria::Term*>> terms;
    for (const Criteria::Term& t : c.terms()) {
        const int col = columns[terms.size()];
        terms.emplace_back(col, &t);
        if (!t.notEqual && std::find(eqColumns.begin(), eqColumns.end(), col) == eqColumns.end()) {
            eqColumns.push_back(col);
            eqValues.push_back(&c.valueOf(t, params));
        }
    }
    auto meetsAll = [&](int r) {
        const Row& row = m_rows[r];
        if (row.deleted)
            return false;
        for (const auto& [col, t] : terms) {
            if (!Criteria::meets(row.values[col], t->notEqual, c.valueOf(*t, params)))
                return false;
        }
        return true;
    };
    std::vector<int> out;
    if (eqColumns.empty()) {
        for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
            if (meetsAll(r))
                out.push_back(r);
        }
        return out;
    }
    // Look the equal terms up in an index on their columns, built on first use.
    std::vector<int> order(eqColumns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return eqColumns[a] < eqColumns[b]; });
    std::vector<int> sortedColumns;
    QString key;
    for (int i : order) {
        sortedColumns.push_back(eqColumns[i]);
        key += keyOf(*eqValues[i]);
        if (order.size() > 1)
            key += QChar(0x1F);
    }
    const KeyIndex& index = indexFor(sortedColumns);
    auto bucket = index.buckets.constFind(key);
    if (bucket == index.buckets.constEnd())
        return out;
    for (int r : bucket.value()) {
        if (meetsAll(r))
            out.push_back(r);
    }
    return out;
}

void RowSet::applyFilter(const Criteria& c, const Params& params) {
    std::vector<int> columns;
    for (const Criteria::Term& t : c.terms())
        columns.push_back(resolve(t.name));
    m_view = matching(c, params, columns);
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
        const Criteria& c = compiled(criteria);
        std::vector<int> columns;
        for (const Criteria::Term& t : c.terms())
            columns.push_back(resolve(t.name));
        m_view = matching(c, params, columns);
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
    const Criteria& c = compiled(criterion);
    if (c.terms().size() != 1)
        throw RuntimeError(RuntimeError::InvalidArgument);
    const Criteria::Term& t = c.terms().front();
    const int col = resolve(t.name);
    const Value& wanted = c.valueOf(t, params);
    const int n = viewSize();
    if (n == 0 || m_pos >= n || (direction < 0 && m_pos < 0)) {
        m_pos = direction < 0 ? -1 : n;
        return;
    }
    int start = std::max(m_pos, 0) + (direction < 0 ? -skipRecords : skipRecords);
    auto meets = [&](int r) {
        return !m_rows[r].deleted && Criteria::meets(m_rows[r].values[col], t.notEqual, wanted);
    };
    if (direction >= 0) {
        int found = n;
        if (!m_filtered && !t.notEqual) {
            // Without a filter a position is a row: take the first indexed row at or after the start.
            const KeyIndex& index = indexFor({col});
            auto bucket = index.buckets.constFind(keyOf(wanted));
            if (bucket != index.buckets.constEnd()) {
                const std::vector<int>& rows = bucket.value();
                for (auto it = std::lower_bound(rows.begin(), rows.end(), start); it != rows.end(); ++it) {
                    if (meets(*it)) {
                        found = *it;
                        break;
                    }
                }
            }
        } else {
            for (int p = std::max(start, 0); p < n; ++p) {
                if (meets(rowAt(p))) {
                    found = p;
                    break;
                }
            }
        }
        m_pos = found;
        settle(1);
    } else {
        int found = -1;
        for (int p = std::min(start, n - 1); p >= 0; --p) {
            if (meets(rowAt(p))) {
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
    if (format != 2)
        throw RuntimeError(RuntimeError::InvalidArgument);
    QString out;
    for (int count = 0; !eof() && (numRows < 0 || count < numRows); ++count) {
        const int row = currentRow();
        for (int c = 0; c < fieldCount(); ++c) {
            if (c > 0)
                out += columnDelimiter;
            const Value& v = m_rows[row].values[c];
            out += v.isNull() ? nullExpr : v.toText();
        }
        out += rowDelimiter;
        moveNext();
    }
    return out;
}

// ---- Seek -------------------------------------------------------------------------------------

void RowSet::setIndex(const QString& name) {
    ensureOpen();
    if (!m_store || m_kind != Kind::Table)
        throw RuntimeError(RuntimeError::NotUpdatable,
                           QStringLiteral("Current provider does not support the necessary interface for "
                                          "Index functionality."));
    m_indexColumns = m_store->indexColumns(name);
    m_index = name;
}

void RowSet::seek(const Params& keys, int option) {
    ensureOpen();
    save();
    if (!m_store || m_index.isEmpty())
        throw RuntimeError(RuntimeError::NotUpdatable,
                           QStringLiteral("Current provider does not support the necessary interface for "
                                          "Index functionality."));
    if ((option != SeekFirstEQ && option != SeekLastEQ) || keys.isEmpty() ||
        keys.size() > static_cast<qsizetype>(m_indexColumns.size()))
        throw RuntimeError(RuntimeError::InvalidArgument);
    const std::vector<int> columns(m_indexColumns.begin(), m_indexColumns.begin() + keys.size());
    auto meetsKeys = [&](int r) {
        if (m_rows[r].deleted)
            return false;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!Criteria::meets(m_rows[r].values[columns[i]], false, keys[static_cast<qsizetype>(i)]))
                return false;
        }
        return true;
    };
    auto inView = [&](int r) { return !m_filtered || std::binary_search(m_view.begin(), m_view.end(), r); };

    int found = -1;
    std::vector<int> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    QString key;
    for (int c : sorted) {
        key += keyOf(keys[std::find(columns.begin(), columns.end(), c) - columns.begin()]);
        if (sorted.size() > 1)
            key += QChar(0x1F);
    }
    const KeyIndex& index = indexFor(sorted);
    auto bucket = index.buckets.constFind(key);
    if (bucket != index.buckets.constEnd()) {
        const std::vector<int>& rows = bucket.value();
        if (option == SeekFirstEQ) {
            for (int r : rows) {
                if (meetsKeys(r) && inView(r)) {
                    found = r;
                    break;
                }
            }
        } else {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                if (meetsKeys(*it) && inView(*it)) {
                    found = *it;
                    break;
                }
            }
        }
    }
    if (found < 0) {
        // Not among the rows read so far: a row that a statement added or changed meanwhile.
        if (auto rowid = m_store->lookup(columns, keys)) {
            auto known = m_rowids.constFind(*rowid);
            if (known != m_rowids.constEnd()) {
                found = known.value();
                m_rows[found].deleted = false;
            } else {
                Row row;
                row.rowid = *rowid;
                row.values.assign(m_columns.size(), Value::null());
                appendRow(std::move(row));
                found = static_cast<int>(m_rows.size()) - 1;
                if (m_filtered)
                    m_view.push_back(found);
            }
            if (!refresh(found) || !inView(found))
                found = -1;
        }
    }
    if (found < 0) {
        m_pos = viewSize();
        rowChanged();
        return;
    }
    m_pos = m_filtered
                ? static_cast<int>(std::lower_bound(m_view.begin(), m_view.end(), found) - m_view.begin())
                : found;
    settle(1);
}
