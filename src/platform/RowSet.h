#pragma once

#include "platform/Column.h"
#include "platform/Criteria.h"
#include "platform/Field.h"
#include "platform/Row.h"
#include "platform/Value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class RowStore;
class SqliteHandle;

// A row set as the program uses ADO recordsets: the materialised result of a query, a row set
// declared field by field in memory, or (through a RowStore) the rows of one table written back
// by rowid. Rows can be walked, filtered and searched; fields are found by name without regard
// to case. A row begun with AddNew, or a changed row, is pending until Update or until any move,
// Requery, Seek, Find, AddNew, Filter change or Close saves it; releasing the row set without any
// of these discards it.
class RowSet {
public:
    enum class Kind { Memory, Query, Table, Keyed };
    enum Affect { AffectCurrent = 1, AffectGroup = 2 };
    enum SeekOption { SeekFirstEQ = 1, SeekLastEQ = 2 };
    enum { SearchForward = 1, SearchBackward = -1 };

    // A new in-memory row set, closed: append its fields, then open it.
    RowSet();
    ~RowSet();
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    // The closed row set a statement without result rows answers.
    static std::shared_ptr<RowSet> closedResult();
    // Runs a query and keeps all of its rows; `affected` receives -1 (rows are not counted).
    static std::shared_ptr<RowSet> fromQuery(const std::shared_ptr<SqliteHandle>& handle, const QString& sql,
                                             const Params& params);
    // The rows of a table (or of part of it) that the store reads and writes.
    static std::shared_ptr<RowSet> fromStore(Kind kind, std::shared_ptr<RowStore> store);

    Kind kind() const { return m_kind; }
    int state() const { return m_open ? 1 : 0; }

    // In-memory declaration; only while closed.
    void appendField(const QString& name, int type, int definedSize = 0,
                     int attributes = Column::Unspecified);
    void open();
    void close();

    bool bof() const;
    bool eof() const;
    void moveFirst();
    void moveNext();
    void moveLast();
    void requery();
    qint64 recordCount() const;

    int fieldCount() const;
    int fieldIndex(QStringView name) const; // -1 when there is none
    const Column& column(int index) const;
    Field field(int index);
    Field field(QStringView name);
    Field operator[](int index) { return field(index); }
    Field operator[](QStringView name) { return field(name); }
    Field operator[](const char* name) { return field(QString::fromUtf8(name)); }
    Value value(int index) const;
    Value value(QStringView name) const;

    // Narrows the rows to those that meet the criteria ("" shows all again) and moves to the first.
    void setFilter(const QString& criteria, const Params& params = {});
    const QString& filter() const { return m_filterText; }
    // Searches from the current row (after skipping rows) for the first row that meets one
    // condition; not found leaves the row set at its end (or start, searching backward).
    void find(const QString& criterion, int skipRecords = 0, int direction = SearchForward,
              const Params& params = {});
    // The rows from the current one on as text (clip format 2); leaves the row set at its end.
    QString getString(int format = 2, int numRows = -1, const QString& columnDelimiter = QStringLiteral("\t"),
                      const QString& rowDelimiter = QStringLiteral("\r"),
                      const QString& nullExpr = QString());

    void addNew();
    void update();
    bool isPending() const { return m_edit.active; }
    // Deletes the current row, or every row of the filtered view.
    void deleteRows(int affect = AffectCurrent);

    // Table row sets only: the index that Seek uses ("PrimaryKey" or an index of the table).
    void setIndex(const QString& name);
    const QString& index() const { return m_index; }
    void seek(const Params& keys, int option = SeekFirstEQ);

private:
    friend class Field;
    struct Edit {
        bool active = false;
        bool isNew = false;
        int row = -1;
        std::vector<Value> values;
        std::vector<bool> assigned;
    };
    struct KeyIndex {
        std::vector<int> columns;
        QHash<QString, std::vector<int>> buckets;
    };

    void setColumns(std::vector<Column> columns);
    void ensureOpen() const;
    void ensureWritable() const;
    int viewSize() const {
        return m_filtered ? static_cast<int>(m_view.size()) : static_cast<int>(m_rows.size());
    }
    int rowAt(int pos) const { return m_filtered ? m_view[pos] : pos; }
    int currentRow() const; // raises NoCurrentRow
    void settle(int direction);
    bool refresh(int row) const;
    void rowChanged();
    void save();
    void appendRow(Row row);
    void setCell(int row, int column, const Value& v) const;
    KeyIndex& indexFor(std::vector<int> columns) const;
    static QString keyOf(const Value& v);
    QString keyOf(const KeyIndex& index, int row) const;
    void clearIndexes();
    const Criteria& compiled(const QString& text);
    int resolve(const QString& name) const;
    std::vector<int> matching(const Criteria& c, const Params& params, const std::vector<int>& columns) const;
    void applyFilter(const Criteria& c, const Params& params);
    void reload();

    Value fieldValue(int index) const;
    void setFieldValue(int index, const Value& v);
    qint64 actualSize(int index) const;
    Value getChunk(int index, qint64 size);
    void appendChunk(int index, const Value& v);

    Kind m_kind = Kind::Memory;
    bool m_open = false;
    std::vector<Column> m_columns;
    QHash<QString, int> m_names;
    mutable std::vector<Row> m_rows;
    mutable std::vector<KeyIndex> m_indexes;
    QHash<qint64, int> m_rowids;
    bool m_filtered = false;
    std::vector<int> m_view;
    QString m_filterText;
    Params m_filterParams;
    QHash<QString, Criteria> m_criteria;
    int m_pos = 0;
    Edit m_edit;
    std::vector<qint64> m_chunkOffset;
    std::vector<bool> m_chunkStarted;
    QString m_index;
    std::vector<int> m_indexColumns;
    std::shared_ptr<SqliteHandle> m_handle; // query row sets: for Requery
    QString m_sql;
    Params m_params;
    std::shared_ptr<RowStore> m_store;
};

using RowSetPtr = std::shared_ptr<RowSet>;
