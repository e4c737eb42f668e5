#pragma once

#include "db/Column.h"
#include "db/Criteria.h"
#include "db/Field.h"
#include "db/Row.h"
#include "db/RowStore.h"
#include "db/Value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class SqliteHandle;

// A row set as the program uses ADO recordsets: the materialised result of a query, a row set
// declared field by field in memory, or (through a RowStore) the rows of one table written back
// by rowid. Rows can be walked, filtered and searched; fields are found by name without regard
// to case. A row begun with AddNew, or a changed row, is pending until Update or until any move,
// Requery, Seek, Find, AddNew, Filter change or Close saves it; releasing the row set without any
// of these discards it. Rows of a table are read afresh whenever one becomes current; Filter and
// Find compare the values read when the row set was filled or written through it.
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
    // Runs a query and keeps all of its rows, so they can be walked again after the statement is done.
    static std::shared_ptr<RowSet> fromQuery(const std::shared_ptr<SqliteHandle>& handle, const QString& sql,
                                             const Params& params);
    // The rows of a table (or of part of it) that the store reads and writes.
    static std::shared_ptr<RowSet> fromStore(Kind kind, std::shared_ptr<RowStore> store);
    // A table row set that only adds rows: none of the table's rows are read, and a row saved is
    // written to the table and not kept, so the row set stays empty. A row begun with AddNew is
    // pending as in any table row set. It has no index to Seek on.
    static std::shared_ptr<RowSet> forAdding(std::shared_ptr<RowStore> store);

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
    const Column& column(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= m_columns.size()) [[unlikely]]
            noSuchField();
        return m_columns[index];
    }
    Field field(int index) {
        column(index);
        return Field(this, index);
    }
    Field field(QStringView name);
    Field field(const char* name) { return field(QString::fromUtf8(name)); }
    Field operator[](int index) { return field(index); }
    Field operator[](QStringView name) { return field(name); }
    Field operator[](const char* name) { return field(QString::fromUtf8(name)); }
    Value value(int index) const;
    Value value(QStringView name) const;
    Value value(const char* name) const { return value(QString::fromUtf8(name)); }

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

    // Reads each text of the rows through `as`, now and at every Requery: for a source whose texts
    // mean other characters than the file's bytes say (a pack made on Windows). Row sets of a query
    // or in memory only: a table's rows are read afresh from the file.
    void readTextsAs(QString (*as)(QStringView));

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
        Assigned assigned;
    };
    struct KeyIndex {
        std::vector<int> columns; // ascending
        QHash<quint64, std::vector<int>> buckets;
    };
    struct Compiled {
        Criteria criteria;
        std::vector<int> columns;   // per term
        std::vector<int> eqColumns; // columns of the equal terms, ascending
        std::vector<int> eqTerms;   // the term that gives each of them its value
        int slot = -1;              // their lookup index, once built
    };
    struct SeekPlan {
        int parts = 0;
        std::vector<int> columns; // the index's first `parts` columns
        std::vector<int> sorted;  // the same columns in ascending order
        std::vector<int> order;   // key positions in that order
        int slot = -1;            // the lookup index on `sorted`, once built
    };

    void setColumns(std::vector<Column> columns, QHash<QString, int> positions);
    void readTexts(Row& row) const;
    // Checked on every field read and write, so the checks are inline and the faults are not.
    void ensureOpen() const {
        if (!m_open) [[unlikely]]
            closedFault();
    }
    void ensureWritable() const {
        ensureOpen();
        if (m_kind == Kind::Query) [[unlikely]]
            notUpdatableFault();
    }
    [[noreturn]] static void closedFault();
    [[noreturn]] static void notUpdatableFault();
    [[noreturn]] static void noSuchField();
    int viewSize() const {
        return m_filtered ? static_cast<int>(m_view.size()) : static_cast<int>(m_rows.size());
    }
    int rowAt(int pos) const { return m_filtered ? m_view[pos] : pos; }
    int currentRow() const; // raises NoCurrentRow
    void settle(int direction);
    bool refresh(int row) const;
    void rowChanged();
    void save();
    void endNewRow();
    void appendRow(Row row);
    void setCell(int row, int column, const Value& v) const;
    static quint64 hashOf(const Value& v);
    static quint64 combine(quint64 seed, quint64 h);
    quint64 rowKey(const KeyIndex& index, int row) const;
    int indexSlot(const std::vector<int>& columns) const;
    const std::vector<int>* bucket(int slot, quint64 key) const;
    void clearIndexes();
    Compiled& compiled(const QString& text);
    int resolve(const QString& name) const;
    bool meetsAll(const Compiled& c, const Params& params, int row) const;
    std::vector<int> matching(Compiled& c, const Params& params) const;
    void reload();
    int adopt(qint64 rowid, std::vector<Value> values);
    void applyValues(int row, std::vector<Value> values) const;
    const std::vector<Value>& rowValues(int row) const;
    void refreshStale() const;

    Value fieldValue(int index) const;
    void setFieldValue(int index, const Value& v);
    void editCurrentRow();
    qint64 actualSize(int index) const;
    Value getChunk(int index, qint64 size);
    void appendChunk(int index, const Value& v);

    Kind m_kind = Kind::Memory;
    bool m_open = false;
    bool m_addOnly = false;
    std::vector<Column> m_columns;
    QHash<QString, int> m_names;
    mutable std::vector<Row> m_rows;
    mutable std::vector<KeyIndex> m_indexes;
    mutable std::vector<bool> m_indexed; // per column: part of a lookup index
    mutable std::vector<Value> m_buffer; // the values of row m_bufferRow as last read from its table
    mutable int m_bufferRow = -1;
    mutable std::vector<int> m_staleRows; // rows written here and not read back yet
    QHash<qint64, int> m_rowids;          // rowid -> row, for table rows
    bool m_rowidsBuilt = false;
    bool m_filtered = false;
    std::vector<int> m_view;
    QString m_filterText;
    Params m_filterParams;
    QHash<QString, Compiled> m_criteria;
    SeekPlan m_seek;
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
    QString (*m_textsAs)(QStringView) = nullptr;
};

using RowSetPtr = std::shared_ptr<RowSet>;
