#pragma once

#include "db/RowStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class SqliteHandle;
struct sqlite3_stmt;

// The rows of one table, or of the part of it where given columns equal given values, read and
// written back by rowid. Index names are per table: "PrimaryKey" is the table's primary key, any
// other name N is the SQLite index "<table>_N" (or an index of that very name on this table),
// since SQLite's index names are global.
class TableLink : public RowStore {
public:
    TableLink(std::shared_ptr<SqliteHandle> handle, QString table,
              QList<std::pair<QString, Value>> conditions = {});
    ~TableLink() override;
    TableLink(const TableLink&) = delete;
    TableLink& operator=(const TableLink&) = delete;

    void load(std::vector<Column>& columns, std::vector<Row>& rows) override;
    void loadColumns(std::vector<Column>& columns) override;
    bool reread(qint64 rowid, std::vector<Value>& values) override;
    qint64 insert(const std::vector<Column>& columns, const std::vector<Value>& values,
                  const Assigned& assigned) override;
    void update(qint64 rowid, const std::vector<Column>& columns, const std::vector<Value>& values,
                const Assigned& assigned) override;
    void remove(qint64 rowid) override;
    std::vector<int> indexColumns(const QString& indexName) override;
    bool seekRow(const std::vector<int>& columns, const Params& keys, bool last, qint64& rowid,
                 std::vector<Value>& values) override;

private:
    int position(const QString& columnName) const;
    // A statement of this table kept prepared for the row set's life; `key` tells its variants apart.
    sqlite3_stmt* prepared(const QByteArray& key, const QString& sql);
    // Runs a prepared statement to its end and makes it ready again.
    void finish(sqlite3_stmt* stmt);
    static QByteArray maskOf(const Assigned& assigned);

    QHash<QByteArray, sqlite3_stmt*> m_statements;
    sqlite3_stmt* m_lastInsert = nullptr;
    Assigned m_lastInsertAssigned;
    sqlite3_stmt* m_lastSeek = nullptr;
    std::vector<int> m_lastSeekColumns;
    bool m_lastSeekLast = false;
    QByteArray m_lastSeekCollations;

    std::shared_ptr<SqliteHandle> m_handle;
    QString m_table;
    QString m_quoted;
    QList<std::pair<QString, Value>> m_conditions;
    std::vector<Column> m_columns;
    QString m_columnList;
    QString m_rereadSql;
    QString m_deleteSql;
};
