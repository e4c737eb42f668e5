#pragma once

#include "db/Column.h"
#include "db/Row.h"
#include "db/Value.h"

#include <QString>

#include <vector>

// Which fields of a row were assigned, one flag per field (bytes rather than bits, so that comparing
// two is a plain memory compare).
using Assigned = std::vector<unsigned char>;

// Where the rows of a table row set live and are written back to, addressed by rowid.
class RowStore {
public:
    virtual ~RowStore() = default;

    virtual void load(std::vector<Column>& columns, std::vector<Row>& rows) = 0;
    // The fields alone, for a row set that only adds rows.
    virtual void loadColumns(std::vector<Column>& columns) = 0;
    // The row's current values; false when the row is gone.
    virtual bool reread(qint64 rowid, std::vector<Value>& values) = 0;
    // Writes the assigned values of a new row and answers its rowid.
    virtual qint64 insert(const std::vector<Column>& columns, const std::vector<Value>& values,
                          const Assigned& assigned) = 0;
    // Writes the assigned values of a stored row, and only those.
    virtual void update(qint64 rowid, const std::vector<Column>& columns, const std::vector<Value>& values,
                        const Assigned& assigned) = 0;
    virtual void remove(qint64 rowid) = 0;
    // The field positions of a named index of the table; raises when the table has no such index.
    virtual std::vector<int> indexColumns(const QString& indexName) = 0;
    // The first (or last) row, in the order of the given key columns, whose key columns equal the
    // keys, looked up in the table with the columns' own comparison: its rowid and values.
    virtual bool seekRow(const std::vector<int>& columns, const Params& keys, bool last, qint64& rowid,
                         std::vector<Value>& values) = 0;
};
