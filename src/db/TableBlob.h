#pragma once

#include "db/Column.h"
#include "db/LongData.h"
#include "db/Value.h"

#include <QByteArray>

#include <memory>
#include <vector>

class SqliteHandle;
struct sqlite3_blob;
struct sqlite3_stmt;

// Where the long binary column of a query result is kept: its table and column, and the result
// columns that carry the table's rowid.
struct BlobSource {
    std::shared_ptr<SqliteHandle> handle;
    QByteArray table;
    QByteArray column;
    std::vector<int> rowidColumns;
};

// The long binary field of one table row, read from the table in pieces when it is used, so that a
// query over large stored files holds none of them. A row set answers for it as for bytes it holds.
// Only a database opened for reading only is read this way, so that nothing of ours changes the
// row in between; a row that changed all the same, or a connection closed meanwhile, raises
// DatabaseError (ObjectClosed) when the bytes are read.
class TableBlob final : public LongData {
public:
    TableBlob(std::shared_ptr<const BlobSource> source, qint64 rowid, qint64 size);
    ~TableBlob() override;
    TableBlob(const TableBlob&) = delete;
    TableBlob& operator=(const TableBlob&) = delete;

    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, qint64 length) const override;

    // Marks the long binary columns of a query's result that are read this way: the statement reads
    // a table of the main database, opened for reading only, through one cursor (so the rowid and the
    // field come from the same row) and its result carries the table's rowid.
    static void plan(const std::shared_ptr<SqliteHandle>& handle, sqlite3_stmt* stmt,
                     std::vector<Column>& columns);
    // The value of a marked column in the current result row: bytes read when used, or read now
    // where the row gives no single rowid or the field is empty.
    static Value fromResult(sqlite3_stmt* stmt, int index, const Column& column);

private:
    void closeBlob() const;

    std::shared_ptr<const BlobSource> m_source;
    qint64 m_rowid;
    qint64 m_size;
    mutable sqlite3_blob* m_blob = nullptr; // kept open while the bytes are read piece by piece
};
