/*
 * Serves a long binary result column lazily. plan, given a prepared query, marks each such column
 * whose table row can be identified by a rowid column of the same result. fromResult then turns
 * each marked field into a TableBlob that holds only the source, rowid and byte count. read opens
 * an SQLite incremental blob handle on first use and keeps it open across successive reads. It
 * closes the handle at the field's last byte, when the connection has been closed, and on errors.
 * Whether a row can be identified rests on EXPLAIN output: isRowid and oneCursor inspect the
 * opcodes SQLite compiles to, not just declarations.
 */
#include "db/TableBlob.h"

#include "db/SqliteHandle.h"
#include "db/TextBytes.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <functional>

#include <sqlite3.h>

namespace {

// Each step of the program SQLite compiles a statement to: its opcode, P2 and P3.
void forEachStep(sqlite3* db, const QByteArray& sql,
                 const std::function<void(const char* opcode, int p2, int p3)>& step) {
    sqlite3_stmt* explain = nullptr;
    // EXPLAIN makes SQLite return the compiled program, one row per step, instead of running it;
    // columns 1, 3 and 4 of each row are the opcode, P2 and P3.
    const QByteArray text = "EXPLAIN " + sql;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &explain, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(explain) == SQLITE_ROW)
            step(reinterpret_cast<const char*>(sqlite3_column_text(explain, 1)),
                 sqlite3_column_int(explain, 3), sqlite3_column_int(explain, 4));
    }
    // Runs even when preparing failed, since sqlite3_finalize on a null statement does nothing; a
    // statement that fails to prepare just yields no steps.
    sqlite3_finalize(explain);
}

QByteArray quoted(const char* name) {
    return TextBytes::toBytes(SqliteHandle::quoteName(TextBytes::toText(name)));
}

// Whether the column is the table's rowid under another name (its INTEGER PRIMARY KEY): reading it
// reads the rowid, never a column of the record (as it would for a WITHOUT ROWID table or a key
// declared DESC).
bool isRowid(sqlite3* db, const char* table, const char* column) {
    const char* declared = nullptr;
    int primaryKey = 0;
    // Only a primary-key column declared exactly INTEGER (case ignored) can alias the rowid;
    // anything else returns false without compiling a query.
    if (sqlite3_table_column_metadata(db, "main", table, column, &declared, nullptr, nullptr, &primaryKey,
                                      nullptr) != SQLITE_OK ||
        !primaryKey || !declared || qstricmp(declared, "INTEGER") != 0)
        return false;
    bool rowid = false;
    bool record = false;
    forEachStep(db, "SELECT " + quoted(column) + " FROM main." + quoted(table),
                [&](const char* opcode, int, int) {
                    // A rowid opcode shows the column is read as the rowid, from the table or from
                    // an index; a Column opcode shows it is also read from a record, which rules
                    // it out.
                    rowid = rowid || qstrcmp(opcode, "Rowid") == 0 || qstrcmp(opcode, "IdxRowid") == 0;
                    record = record || qstrcmp(opcode, "Column") == 0;
                });
    return rowid && !record;
}

// Whether the statement reads the table (or its indexes) through a single cursor, so that every
// column of that table in a result row comes from the same table row.
bool oneCursor(sqlite3* db, sqlite3_stmt* stmt, const char* table) {
    std::vector<int> roots;
    sqlite3_stmt* schema = nullptr;
    // tbl_name matches both the table and its indexes, so roots collects the root page of every
    // b-tree that serves the table.
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM main.sqlite_schema WHERE tbl_name=?", -1, &schema,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(schema, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(schema) == SQLITE_ROW)
            roots.push_back(sqlite3_column_int(schema, 0));
    }
    sqlite3_finalize(schema);
    int cursors = 0;
    forEachStep(db, sqlite3_sql(stmt), [&](const char* opcode, int p2, int p3) {
        // In OpenRead, P3 is the database number (0 is main) and P2 the root page. Each read
        // cursor on one of the table's b-trees is counted, so a self-join, which opens two, fails
        // the test, as does a statement that opens none.
        if (qstrcmp(opcode, "OpenRead") == 0 && p3 == 0 &&
            std::find(roots.begin(), roots.end(), p2) != roots.end())
            ++cursors;
    });
    return cursors == 1;
}

} // namespace

TableBlob::TableBlob(std::shared_ptr<const BlobSource> source, qint64 rowid, qint64 size)
    : m_source(std::move(source)), m_rowid(rowid), m_size(size) {}

TableBlob::~TableBlob() {
    closeBlob();
}

void TableBlob::closeBlob() const {
    // sqlite3_blob_close on null does nothing, so this runs whether or not a handle is open; it is
    // const because m_blob is mutable.
    sqlite3_blob_close(m_blob);
    m_blob = nullptr;
}

QByteArray TableBlob::read(qint64 offset, qint64 length) const {
    // Both bounds are clamped into the field: with m_size 100, offset 90 and length 50 read 10
    // bytes, and offset 150 becomes 100 with length 0.
    offset = std::clamp<qint64>(offset, 0, m_size);
    length = std::clamp<qint64>(length, 0, m_size - offset);
    SqliteHandle& handle = *m_source->handle;
    // A blob handle belongs to the connection that opened it, so after the connection was closed
    // the old handle is dropped before reopening, and a fresh one is opened below.
    if (!handle.isOpen()) {
        closeBlob();
        handle.ensureOpen();
    }
    if (length == 0)
        return QByteArray();
    if (!m_blob) {
        if (sqlite3_blob_open(handle.db(), "main", m_source->table.constData(), m_source->column.constData(),
                              m_rowid, 0, &m_blob) != SQLITE_OK) {
            closeBlob();
            handle.fail();
        }
        // The byte count taken from the result row must still match; a different size means the
        // row was rewritten after the query ran.
        if (sqlite3_blob_bytes(m_blob) != m_size) {
            closeBlob();
            throw RuntimeError(RuntimeError::DatabaseError,
                               QStringLiteral("The field of row %1 of table %2 changed after it was read.")
                                   .arg(m_rowid)
                                   .arg(QString::fromUtf8(m_source->table)));
        }
    }
    QByteArray out(length, Qt::Uninitialized);
    // Both casts fit in int because m_size came from sqlite3_column_bytes, which returns int.
    const int rc = sqlite3_blob_read(m_blob, out.data(), static_cast<int>(length), static_cast<int>(offset));
    if (rc != SQLITE_OK) {
        closeBlob();
        throw SqliteHandle::faultOf(handle.lastFailure(), QString::fromUtf8(sqlite3_errstr(rc)));
    }
    // Read to its end: the handle is given back, so the connection holds nothing open.
    if (offset + length == m_size)
        closeBlob();
    return out;
}

void TableBlob::plan(const std::shared_ptr<SqliteHandle>& handle, sqlite3_stmt* stmt,
                     std::vector<Column>& columns) {
    sqlite3* db = handle->db();
    // sqlite3_db_readonly returns 1 only for a read-only main database (0 when writable, -1 when
    // absent), so on any other connection no column is marked and every field is read at once.
    if (sqlite3_db_readonly(db, "main") != 1)
        return;
    const int count = static_cast<int>(columns.size());
    for (int i = 0; i < count; ++i) {
        if (columns[i].type != Column::LongVarBinary)
            continue;
        const char* database = sqlite3_column_database_name(stmt, i);
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        // Origin names exist only for a plain table column, so expressions are skipped, and so are
        // columns of attached databases.
        if (!database || !table || !origin || qstrcmp(database, "main") != 0)
            continue;
        std::vector<int> rowid;
        for (int j = 0; j < count; ++j) {
            // qstrcmp accepts the null names of expression columns, which match neither string, so
            // such columns never count as rowid carriers.
            if (j != i && qstrcmp(sqlite3_column_database_name(stmt, j), "main") == 0 &&
                qstrcmp(sqlite3_column_table_name(stmt, j), table) == 0 &&
                isRowid(db, table, sqlite3_column_origin_name(stmt, j)))
                rowid.push_back(j);
        }
        if (rowid.empty() || !oneCursor(db, stmt, table))
            continue;
        columns[i].blobSource = std::make_shared<const BlobSource>(BlobSource{handle, table, origin, rowid});
    }
}

Value TableBlob::fromResult(sqlite3_stmt* stmt, int index, const Column& column) {
    // sqlite3_column_bytes is 0 for a NULL or empty field, which is then read at once rather than
    // deferred.
    const qint64 size = sqlite3_column_bytes(stmt, index);
    bool single = size > 0;
    qint64 rowid = 0;
    const std::vector<int>& rowidColumns = column.blobSource->rowidColumns;
    // Every rowid column must be an integer equal to the first. Columns giving 7 and 7 defer the
    // read with rowid 7. Columns giving 7 and 8, or a NULL, stop the loop and the bytes are read
    // now.
    for (size_t k = 0; single && k < rowidColumns.size(); ++k) {
        const int at = rowidColumns[k];
        single = sqlite3_column_type(stmt, at) == SQLITE_INTEGER &&
                 (k == 0 || sqlite3_column_int64(stmt, at) == rowid);
        rowid = sqlite3_column_int64(stmt, at);
    }
    if (!single)
        return column.blobSource->handle->readRaw(stmt, index);
    // The size recorded here is what read later checks against the opened blob.
    return Value(std::make_shared<const TableBlob>(column.blobSource, rowid, size));
}
