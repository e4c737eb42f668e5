#include "db/RowSet.h"

#include "db/TextBytes.h"

#include <algorithm>
#include <cstring>

// Rows are filed under a hash of their key values, so that values the layer counts as equal
// (numbers by value, texts that are numbers, texts without regard to case) share a bucket. Every
// candidate of a bucket is checked against the real condition, so hash collisions are harmless.

namespace {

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

void sortedInsert(std::vector<int>& v, int x) {
    v.insert(std::lower_bound(v.begin(), v.end(), x), x);
}

void sortedErase(std::vector<int>& v, int x) {
    auto it = std::lower_bound(v.begin(), v.end(), x);
    if (it != v.end() && *it == x)
        v.erase(it);
}

} // namespace

void RowSet::appendRow(Row row) {
    const int index = static_cast<int>(m_rows.size());
    if (m_rowidsBuilt)
        m_rowids.insert(row.rowid, index);
    m_rows.push_back(std::move(row));
    for (KeyIndex& k : m_indexes)
        k.buckets[rowKey(k, index)].push_back(index);
}

// Changes a stored value and keeps the lookup indexes in step.
void RowSet::setCell(int row, int column, const Value& v) const {
    if (row == m_bufferRow)
        m_buffer[column] = v;
    if (static_cast<size_t>(column) >= m_indexed.size() || !m_indexed[column]) {
        m_rows[row].values[column] = v;
        return;
    }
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
        // A text in date form is filed with the date it stands for. Value::parseDate reads a date only
        // where the text, trimmed and without a year's minus sign, has dashes after the year and month.
        QStringView form = QStringView(s).trimmed();
        if (form.startsWith(u'-'))
            form = form.sliced(1);
        if (form.size() >= 10 && form[4] == u'-' && form[7] == u'-') {
            const QDateTime date = Value::parseDate(s);
            if (date.isValid())
                return numberHash(Value(date).toDouble());
        }
        return mix(qHash(TextBytes::caseFolded(s)));
    }
    default:
        return numberHash(v.toDouble());
    }
}

quint64 RowSet::combine(quint64 seed, quint64 h) {
    return mix(seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)));
}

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
    m_indexed.resize(m_columns.size(), false);
    for (int c : columns)
        m_indexed[c] = true;
    KeyIndex& added = m_indexes.back();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        added.buckets[rowKey(added, r)].push_back(r);
    return static_cast<int>(m_indexes.size()) - 1;
}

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
