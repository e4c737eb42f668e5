#include "platform/TableLink.h"

#include "platform/RuntimeError.h"
#include "platform/SqliteHandle.h"

#include <QStringList>

#include <sqlite3.h>

TableLink::TableLink(std::shared_ptr<SqliteHandle> handle, QString table,
                     QList<std::pair<QString, Value>> conditions)
    : m_handle(std::move(handle)), m_table(std::move(table)), m_quoted(SqliteHandle::quoteName(m_table)),
      m_conditions(std::move(conditions)) {}

void TableLink::load(std::vector<Column>& columns, std::vector<Row>& rows) {
    m_handle->ensureOpen();
    m_columns.clear();
    QStringList names;
    {
        // The table name is bound as a parameter, so it needs no quoting here; "notnull" is quoted
        // because it is a keyword.
        SqliteHandle::Statement info(*m_handle,
                                     QStringLiteral("SELECT name, type, \"notnull\", pk FROM "
                                                    "pragma_table_info(?)"),
                                     {m_table});
        while (info.step()) {
            const QString name = SqliteHandle::readRaw(info.get(), 0).toText();
            // pk is a column's place in the primary key, counted from 1, and 0 for any other
            // column, so > 0 marks a key column.
            m_columns.push_back(Column::fromDeclaration(name, SqliteHandle::readRaw(info.get(), 1).toText(),
                                                        SqliteHandle::readRaw(info.get(), 2).toInt64() != 0,
                                                        SqliteHandle::readRaw(info.get(), 3).toInt64() > 0));
            names << SqliteHandle::quoteName(name);
        }
    }
    if (m_columns.empty())
        throw RuntimeError(
            RuntimeError::DatabaseError,
            QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(m_table));
    m_columnList = names.join(u", ");
    QString sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(m_columnList, m_quoted);
    Params params;
    QStringList where;
    for (const auto& [column, value] : m_conditions) {
        // Called only to check that the column exists: a condition on an unknown column throws
        // ItemNotFound before any SQL runs.
        position(column);
        where << SqliteHandle::quoteName(column) + QStringLiteral(" = ?");
        params << value;
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY rowid");
    SqliteHandle::Statement st(*m_handle, sql, params);
    while (st.step()) {
        Row row;
        // Column 0 is the rowid, so the table's columns are read from index 1 on; reread selects
        // no rowid and reads from 0.
        row.rowid = sqlite3_column_int64(st.get(), 0);
        row.values.reserve(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            row.values.push_back(SqliteHandle::read(st.get(), static_cast<int>(c) + 1, m_columns[c]));
        rows.push_back(std::move(row));
    }
    columns = m_columns;
}

int TableLink::position(const QString& columnName) const {
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    }
    throw RuntimeError(RuntimeError::ItemNotFound);
}

// Uses the column list that load cached, so load must run first. It returns false and leaves
// values untouched when the row is gone.
bool TableLink::reread(qint64 rowid, std::vector<Value>& values) {
    SqliteHandle::Statement st(
        *m_handle, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(m_columnList, m_quoted), {rowid});
    if (!st.step())
        return false;
    values.clear();
    values.reserve(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        values.push_back(SqliteHandle::read(st.get(), static_cast<int>(c), m_columns[c]));
    return true;
}

qint64 TableLink::insert(const std::vector<Column>& columns, const std::vector<Value>& values,
                         const std::vector<bool>& assigned) {
    QStringList names;
    QStringList marks;
    Params params;
    for (size_t c = 0; c < columns.size(); ++c) {
        // Only assigned columns enter the statement, so the rest take the table's defaults;
        // assigned must be at least as long as columns.
        if (!assigned[c])
            continue;
        names << SqliteHandle::quoteName(columns[c].name);
        marks << QStringLiteral("?");
        params << values[c];
    }
    // With nothing assigned, DEFAULT VALUES still inserts a row, made of defaults alone.
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quoted)
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(m_quoted, names.join(u", "), marks.join(u", "));
    m_handle->run(sql, params);
    // The new row's rowid is read from the connection right after the insert, before any other
    // statement runs on it.
    return sqlite3_last_insert_rowid(m_handle->db());
}

void TableLink::update(qint64 rowid, const std::vector<Column>& columns, const std::vector<Value>& values,
                       const std::vector<bool>& assigned) {
    QStringList sets;
    Params params;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!assigned[c])
            continue;
        sets << SqliteHandle::quoteName(columns[c].name) + QStringLiteral(" = ?");
        params << values[c];
    }
    // With nothing assigned, no statement runs and the row stays as it was.
    if (sets.isEmpty())
        return;
    // The rowid is bound last, to match the final ? that comes after the SET marks.
    params << rowid;
    m_handle->run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_quoted, sets.join(u", ")), params);
}

void TableLink::remove(qint64 rowid) {
    m_handle->run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_quoted), {rowid});
}

std::vector<int> TableLink::indexColumns(const QString& indexName) {
    m_handle->ensureOpen();
    // The per-table name wins: for table Orders and index Date, Orders_Date replaces an earlier
    // match on a plain "Date". A plain "Date" is taken only while nothing is found yet.
    const QString perTable = m_table + u'_' + indexName;
    QString found;
    {
        SqliteHandle::Statement list(*m_handle, QStringLiteral("SELECT name FROM pragma_index_list(?)"),
                                     {m_table});
        while (list.step()) {
            const QString name = SqliteHandle::readRaw(list.get(), 0).toText();
            if (name.compare(perTable, Qt::CaseInsensitive) == 0 ||
                (found.isEmpty() && name.compare(indexName, Qt::CaseInsensitive) == 0))
                found = name;
        }
    }
    std::vector<int> positions;
    if (!found.isEmpty()) {
        SqliteHandle::Statement info(
            *m_handle, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {found});
        while (info.step())
            positions.push_back(position(SqliteHandle::readRaw(info.get(), 0).toText()));
    } else if (indexName.compare(u"PrimaryKey", Qt::CaseInsensitive) == 0) {
        SqliteHandle::Statement info(
            *m_handle, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
            {m_table});
        while (info.step())
            positions.push_back(position(SqliteHandle::readRaw(info.get(), 0).toText()));
    }
    // An empty result, whether there is no such index or the table has no key, is reported as no
    // such index.
    if (positions.empty())
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("'%1' isn't an index in this table.").arg(indexName));
    return positions;
}

std::optional<qint64> TableLink::lookup(const std::vector<int>& columns, const Params& keys) {
    QStringList where;
    QStringList order;
    // columns holds positions into m_columns, as indexColumns returns them, and keys binds in the
    // same order.
    for (int c : columns) {
        where << SqliteHandle::quoteName(m_columns[c].name) + QStringLiteral(" = ?");
        order << SqliteHandle::quoteName(m_columns[c].name);
    }
    // Among rows with equal keys, the trailing rowid in the order picks the lowest one, so the
    // same row answers every time.
    SqliteHandle::Statement st(*m_handle,
                               QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3, rowid LIMIT 1")
                                   .arg(m_quoted, where.join(QStringLiteral(" AND ")), order.join(u", ")),
                               keys);
    if (!st.step())
        return std::nullopt;
    return sqlite3_column_int64(st.get(), 0);
}
