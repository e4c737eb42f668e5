#pragma once

#include "core/clsDatabase.h"
#include "db/RowSet.h"
#include "platform/RuntimeError.h"

#include "productdb/FileFolder.h"

#include <QList>
#include <QString>

// The rules every writing member of a product-database writer follows: how tables are opened,
// how a stored row is looked up, when an incoming row is written over a stored one, when a stored
// file is written, the per-row yield and the error trap. Key values are bound or read as numbers,
// never joined into a text.
namespace modWriterRules {

// A product field and the incoming field it takes its value from.
struct FieldCopy {
    QString target;
    QString source;
    FieldCopy(const char* name) : target(QString::fromUtf8(name)), source(target) {}
    FieldCopy(const char* t, const char* s) : target(QString::fromUtf8(t)), source(QString::fromUtf8(s)) {}
};
using FieldList = QList<FieldCopy>;

// A table opened directly with its indexes, "PrimaryKey" selected when asked; none when it does
// not open.
RowSetPtr openForWriting(clsDatabase& db, const QString& table, bool primaryKey = true);
// A table opened only to add rows to it: its rows are neither read nor kept; none when it does not
// open.
RowSetPtr openForAdding(clsDatabase& db, const QString& table);
// The rows of a table whose columns equal the given values, writable; rows added through it join
// them. What a statement opened for update gives, with the values bound.
RowSetPtr openForUpdate(clsDatabase& db, const QString& table, const QList<std::pair<QString, Value>>& keys);
// A row set that must be there: none is the object-not-set fault.
RowSet& use(const RowSetPtr& rs);
RowSetPtr required(RowSetPtr rs);

// Moves to the first row; a row set without rows stays as it is.
void toFirstRow(RowSet& rs);

// A key value of the current incoming row as a whole number: empty, Null or no number is a fault.
qint32 numberKey(RowSet& incoming, const QString& field);
// The same as text (the value as it comes); empty or Null is a fault.
QString textKey(RowSet& incoming, const QString& field);

// Lookups; each answers whether the table now stands on a stored row.
bool seek(RowSet& table, const Params& keys);
// The filter stays on the table until the next one replaces it.
bool filter(RowSet& table, const QStringList& columns, const Params& keys);
// From the first row forward.
bool find(RowSet& table, const QString& column, const Value& key);
// The stored row of a key the schema's way: with the table's "PrimaryKey" selected, Seek; on a
// table opened without an index, Find from the first row for a key of one column, else Filter.
bool locate(RowSet& table, bool indexed, const QStringList& columns, const Params& keys);

// Write rule: a missing row is added; a stored one is written over only with `overwritedb`.
// Answers whether the fields are to be written.
bool beginWrite(RowSet& table, bool found, bool overwritedb);
// Copies the listed fields in order from the incoming row; a listed field the incoming row set
// lacks is a fault.
void copyFields(RowSet& target, RowSet& incoming, const FieldList& fields);

// File rule: writes the file stored in the incoming row's field to `path` when no file is there or
// `overwritefile` is set; the field is read only then. With `checked`, answers false when the file
// was not written completely; an empty field writes nothing and passes.
// `folder` knows the files of the path's folder.
bool fileRule(FileFolder& folder, const QString& path, RowSet& incoming, const QString& field,
              bool overwritefile, bool checked);
// Writes the stored file of a field that may have been found; answers what fileRule answers.
bool writeStoredFile(FileFolder& folder, const QString& path, Field stored, bool checked);

// Lets the program's windows run once; called after each incoming row of the loops that yield.
void rowYield();

// Error trap: any run-time fault in `body` ends it with `failure`.
template <typename R, typename F> R trapped(R failure, F&& body) {
    try {
        return body();
    } catch (const RuntimeError& e) {
        TrappedFault::note(e);
        return failure;
    }
}

} // namespace modWriterRules
