/*
 * Links a row set to one SQLite table and addresses each row by its rowid. loadColumns reads the
 * table's declared columns and builds the column list and the reread and delete SQL from them, so
 * it must run, directly or through load, before any other call. load selects the rowid and every
 * column, filtered by the column = value conditions, in rowid order. reread, insert, update,
 * remove and seekRow run statements that are prepared once and cached in m_statements. Each is
 * keyed by its operation and variant, and the destructor finalizes them; insert and seekRow also
 * remember their last statement to skip building the key.
 */
#include "db/TableLink.h"

#include "db/SqliteHandle.h"
#include "db/TextBytes.h"
#include "platform/RuntimeError.h"

#include <QStringList>

#include <algorithm>

#include <sqlite3.h>

namespace {

// Files compare text with SQLite's NOCASE, which folds ASCII letters only, so that any tool can
// read them. A text with other letters compares through the layer's Unicode collation instead
// (without the column's index).
bool needsUnicodeCollation(const Value& v) {
    if (!v.isText())
        return false;
    const QString text = v.toText();
    // Any UTF-16 unit at or above 0x80 is outside ASCII: "Zoe" keeps the file's NOCASE comparison,
    // while "Zoë" switches to the Unicode collation.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

QString unicodeCollate() {
    // Placed after a column name in WHERE or ORDER BY, this makes SQLite compare that term with
    // the collation registered as SqliteHandle::collation.
    return QStringLiteral(" COLLATE ") + QLatin1String(SqliteHandle::collation);
}

} // namespace

TableLink::TableLink(std::shared_ptr<SqliteHandle> handle, QString table,
                     QList<std::pair<QString, Value>> conditions)
    : m_handle(std::move(handle)), m_table(std::move(table)), m_quoted(SqliteHandle::quoteName(m_table)),
      m_conditions(std::move(conditions)) {}

void TableLink::loadColumns(std::vector<Column>& columns) {
    m_handle->ensureOpen();
    m_columns.clear();
    QStringList names;
    {
        SqliteHandle::Statement info(*m_handle,
                                     QStringLiteral("SELECT name, type, \"notnull\", pk FROM "
                                                    "pragma_table_info(?)"),
                                     {m_table});
        while (info.step()) {
            const QString name = m_handle->readRaw(info.get(), 0).toText();
            m_columns.push_back(Column::fromDeclaration(name, m_handle->readRaw(info.get(), 1).toText(),
                                                        m_handle->readRaw(info.get(), 2).toInt64() != 0,
                                                        m_handle->readRaw(info.get(), 3).toInt64() > 0));
            names << SqliteHandle::quoteName(name);
        }
    }
    if (m_columns.empty())
        throw RuntimeError(
            RuntimeError::DatabaseError,
            QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(m_table));
    m_columnList = names.join(u", ");
    // The reread statement selects no rowid, so its column c is m_columns[c]; load and seekRow
    // select the rowid first and read column c at c + 1.
    m_rereadSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(m_columnList, m_quoted);
    m_deleteSql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_quoted);
    columns = m_columns;
}

void TableLink::load(std::vector<Column>& columns, std::vector<Row>& rows) {
    loadColumns(columns);
    QString sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(m_columnList, m_quoted);
    Params params;
    QStringList where;
    for (const auto& [column, value] : m_conditions) {
        // Called only for its check: a condition on a column the table lacks throws ItemNotFound
        // before any SQL runs.
        position(column);
        where << SqliteHandle::quoteName(column) +
                     (needsUnicodeCollation(value) ? unicodeCollate() : QString()) + QStringLiteral(" = ?");
        params << value;
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY rowid");
    SqliteHandle::Statement st(*m_handle, sql, params);
    while (st.step()) {
        Row row;
        // Column 0 is the rowid, selected ahead of the table's columns.
        row.rowid = sqlite3_column_int64(st.get(), 0);
        row.values.reserve(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            row.values.push_back(m_handle->read(st.get(), static_cast<int>(c) + 1, m_columns[c]));
        rows.push_back(std::move(row));
    }
}

int TableLink::position(const QString& columnName) const {
    for (size_t c = 0; c < m_columns.size(); ++c) {
        // The first column whose name matches, case ignored, is taken; a name matching none throws
        // ItemNotFound.
        if (m_columns[c].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    }
    throw RuntimeError(RuntimeError::ItemNotFound);
}

TableLink::~TableLink() {
    // std::as_const keeps the range loop from detaching the hash; each cached statement is
    // finalized whatever its key.
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
}

sqlite3_stmt* TableLink::prepared(const QByteArray& key, const QString& sql) {
    m_handle->ensureOpen();
    // QHash::value returns a null pointer for a missing key, so a first request falls through to
    // preparing.
    if (sqlite3_stmt* stmt = m_statements.value(key))
        return stmt;
    // The names a statement holds were read through TextBytes, and are written back so.
    const QByteArray utf8 = TextBytes::toBytes(sql);
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and run many times.
    if (sqlite3_prepare_v3(m_handle->db(), utf8.constData(), static_cast<int>(utf8.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        m_handle->fail();
    m_statements.insert(key, stmt);
    return stmt;
}

void TableLink::finish(sqlite3_stmt* stmt) {
    // Every parameter is bound again before the next run, so the bindings need no clearing.
    const int rc = sqlite3_step(stmt);
    // Resetting at once releases the statement's hold on the connection and readies it for new
    // bindings.
    sqlite3_reset(stmt);
    // SQLITE_ROW is accepted too, because one step is all an INSERT, UPDATE or DELETE needs.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        m_handle->fail();
}

QByteArray TableLink::maskOf(const Assigned& assigned) {
    // One character per column, '1' where assigned: {1, 0, 1} gives "101", so "insert101" and
    // "update101" stay apart from statements for other column choices.
    QByteArray mask(static_cast<qsizetype>(assigned.size()), '0');
    for (size_t c = 0; c < assigned.size(); ++c) {
        if (assigned[c])
            mask[static_cast<qsizetype>(c)] = '1';
    }
    return mask;
}

bool TableLink::reread(qint64 rowid, std::vector<Value>& values) {
    sqlite3_stmt* stmt = prepared(QByteArrayLiteral("reread"), m_rereadSql);
    sqlite3_bind_int64(stmt, 1, rowid);
    // One step yields the row, or SQLITE_DONE when it was deleted meanwhile; in that case values
    // is left untouched and false is returned.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        values.clear();
        values.reserve(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            values.push_back(m_handle->read(stmt, static_cast<int>(c), m_columns[c]));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_handle->fail();
    return rc == SQLITE_ROW;
}

qint64 TableLink::insert(const std::vector<Column>& columns, const std::vector<Value>& values,
                         const Assigned& assigned) {
    // Rows added one after another assign the same fields: keep the last statement at hand.
    sqlite3_stmt* stmt = assigned == m_lastInsertAssigned ? m_lastInsert : nullptr;
    const QByteArray mask = stmt ? QByteArray() : maskOf(assigned);
    if (!stmt)
        stmt = m_statements.value("insert" + mask);
    if (!stmt) {
        QStringList names;
        QStringList marks;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (assigned[c]) {
                names << SqliteHandle::quoteName(columns[c].name);
                marks << QStringLiteral("?");
            }
        }
        // With no column assigned, DEFAULT VALUES lets every column take its default.
        stmt = prepared("insert" + mask, names.isEmpty()
                                             ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quoted)
                                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                   .arg(m_quoted, names.join(u", "), marks.join(u", ")));
    }
    if (stmt != m_lastInsert) {
        m_lastInsert = stmt;
        m_lastInsertAssigned = assigned;
    }
    // The shortcut path bypasses prepared, which otherwise makes sure the connection is open.
    m_handle->ensureOpen();
    int i = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        // Parameters are numbered over the assigned columns only: with {1, 0, 1}, values[0] binds
        // to ?1 and values[2] to ?2.
        if (assigned[c])
            m_handle->bind(stmt, ++i, values[c]);
    }
    finish(stmt);
    // The rowid SQLite gave the new row, taken from the connection's most recent successful
    // insert.
    return sqlite3_last_insert_rowid(m_handle->db());
}

void TableLink::update(qint64 rowid, const std::vector<Column>& columns, const std::vector<Value>& values,
                       const Assigned& assigned) {
    // There is nothing to write; returning here also avoids building an UPDATE with an empty SET
    // list.
    if (std::none_of(assigned.begin(), assigned.end(), [](unsigned char a) { return a != 0; }))
        return;
    const QByteArray mask = maskOf(assigned);
    sqlite3_stmt* stmt = m_statements.value("update" + mask);
    if (!stmt) {
        QStringList sets;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (assigned[c])
                sets << SqliteHandle::quoteName(columns[c].name) + QStringLiteral(" = ?");
        }
        stmt = prepared("update" + mask,
                        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_quoted, sets.join(u", ")));
    }
    m_handle->ensureOpen();
    int i = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (assigned[c])
            m_handle->bind(stmt, ++i, values[c]);
    }
    // The rowid takes the parameter after the assigned values: with {0, 1}, values[1] binds to ?1
    // and the rowid to ?2.
    sqlite3_bind_int64(stmt, ++i, rowid);
    finish(stmt);
}

void TableLink::remove(qint64 rowid) {
    sqlite3_stmt* stmt = prepared(QByteArrayLiteral("delete"), m_deleteSql);
    sqlite3_bind_int64(stmt, 1, rowid);
    finish(stmt);
}

std::vector<int> TableLink::indexColumns(const QString& indexName) {
    m_handle->ensureOpen();
    // SQLite index names are database-wide, so an index of this table is first looked for as
    // "<table>_<name>".
    const QString perTable = m_table + u'_' + indexName;
    QString found;
    {
        SqliteHandle::Statement list(*m_handle, QStringLiteral("SELECT name FROM pragma_index_list(?)"),
                                     {m_table});
        while (list.step()) {
            const QString name = m_handle->readRaw(list.get(), 0).toText();
            // A per-table match replaces anything found before it, while the bare name is taken
            // only when nothing has been found yet, so the per-table index wins in any listing
            // order.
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
            positions.push_back(position(m_handle->readRaw(info.get(), 0).toText()));
    } else if (indexName.compare(u"PrimaryKey", Qt::CaseInsensitive) == 0) {
        SqliteHandle::Statement info(
            *m_handle, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
            {m_table});
        while (info.step())
            positions.push_back(position(m_handle->readRaw(info.get(), 0).toText()));
    }
    // The list is empty when no index matched, or when the name is PrimaryKey and the table
    // declares no key.
    if (positions.empty())
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("'%1' isn't an index in this table.").arg(indexName));
    return positions;
}

bool TableLink::seekRow(const std::vector<int>& columns, const Params& keys, bool last, qint64& rowid,
                        std::vector<Value>& values) {
    // Each key column compares as the file does ('a') or through the Unicode collation ('u').
    QByteArray collations(static_cast<qsizetype>(columns.size()), 'a');
    // Keys beyond the column count are ignored here, and columns without a key keep 'a'.
    for (int i = 0; i < keys.size() && i < static_cast<int>(columns.size()); ++i) {
        if (needsUnicodeCollation(keys[i]))
            collations[i] = 'u';
    }
    // A row set seeks on one index, again and again: keep its statement at hand.
    sqlite3_stmt* stmt =
        columns == m_lastSeekColumns && last == m_lastSeekLast && collations == m_lastSeekCollations
            ? m_lastSeek
            : nullptr;
    QByteArray key;
    if (!stmt) {
        // For example, a first-seek on columns {2, 5} with collations "au" is keyed
        // "seekFirstau,2,5".
        key = (last ? QByteArrayLiteral("seekLast") : QByteArrayLiteral("seekFirst")) + collations;
        for (int c : columns)
            key += ',' + QByteArray::number(c);
        stmt = m_statements.value(key);
    }
    if (!stmt) {
        QStringList where;
        QStringList order;
        // Every term, the final rowid included, takes DESC for a last-seek, so LIMIT 1 yields the
        // last matching row instead of the first.
        const QString direction = last ? QStringLiteral(" DESC") : QString();
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString name = SqliteHandle::quoteName(m_columns[columns[i]].name);
            const QString collate =
                collations[static_cast<qsizetype>(i)] == 'u' ? unicodeCollate() : QString();
            where << name + collate + QStringLiteral(" = ?");
            // The ORDER BY terms carry the same collation as the WHERE terms, so rows are ordered
            // by the comparison they were matched with.
            order << name + collate + direction;
        }
        // rowid breaks ties between rows with equal keys, so the row chosen is always the same.
        order << QStringLiteral("rowid") + direction;
        stmt = prepared(
            key, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                     .arg(m_columnList, m_quoted, where.join(QStringLiteral(" AND ")), order.join(u", ")));
    }
    if (stmt != m_lastSeek) {
        m_lastSeek = stmt;
        m_lastSeekColumns = columns;
        m_lastSeekLast = last;
        m_lastSeekCollations = collations;
    }
    m_handle->ensureOpen();
    // Only keys.size() parameters are bound; any further placeholder holds NULL, the value of an
    // unbound or cleared parameter.
    for (int i = 0; i < keys.size(); ++i)
        m_handle->bind(stmt, i + 1, keys[i]);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        rowid = sqlite3_column_int64(stmt, 0);
        values.clear();
        values.reserve(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            values.push_back(m_handle->read(stmt, static_cast<int>(c) + 1, m_columns[c]));
    }
    sqlite3_reset(stmt);
    // Unlike finish, this clears the bindings, so a later call with fewer keys does not reuse this
    // call's values.
    sqlite3_clear_bindings(stmt);
    // SQLITE_DONE means that no row matched, and it leaves rowid and values untouched.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_handle->fail();
    return rc == SQLITE_ROW;
}
