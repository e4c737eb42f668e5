#pragma once

#include "platform/RowStore.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class SqliteHandle;

// The rows of one table, or of the part of it where given columns equal given values, read and
// written back by rowid. Index names are per table: "PrimaryKey" is the table's primary key, any
// other name N is the SQLite index "<table>_N" (or an index of that very name on this table),
// since SQLite's index names are global.
class TableLink : public RowStore {
public:
    TableLink(std::shared_ptr<SqliteHandle> handle, QString table,
              QList<std::pair<QString, Value>> conditions = {});

    void load(std::vector<Column>& columns, std::vector<Row>& rows) override;
    bool reread(qint64 rowid, std::vector<Value>& values) override;
    qint64 insert(const std::vector<Column>& columns, const std::vector<Value>& values,
                  const std::vector<bool>& assigned) override;
    void update(qint64 rowid, const std::vector<Column>& columns, const std::vector<Value>& values,
                const std::vector<bool>& assigned) override;
    void remove(qint64 rowid) override;
    std::vector<int> indexColumns(const QString& indexName) override;
    std::optional<qint64> lookup(const std::vector<int>& columns, const Params& keys) override;

private:
    int position(const QString& columnName) const;

    std::shared_ptr<SqliteHandle> m_handle;
    QString m_table;
    QString m_quoted;
    QList<std::pair<QString, Value>> m_conditions;
    std::vector<Column> m_columns;
    QString m_columnList;
};
