/*
 * Implements the shared writing rules. Tables are opened through clsDatabase with fixed cursor
 * options, and incoming key values are checked before use. A stored row is looked up by Seek, Find
 * or Filter, then beginWrite decides from that lookup whether the row is added or written over,
 * and copyFields and the file rules fill it. A missing row set or an empty key raises a
 * RuntimeError, which callers end with trapped.
 */
#include "productdb/modWriterRules.h"

#include "core/modDBextractFiles.h"
#include "platform/YieldHook.h"

namespace modWriterRules {

namespace {
constexpr qint32 kKeyset = 1;
constexpr qint32 kOptimistic = 3;
constexpr qint32 kTableDirect = 512;
constexpr qint32 kServer = 2;
} // namespace

RowSetPtr openForWriting(clsDatabase& db, const QString& table, bool primaryKey) {
    // All four options are fixed here; the index is set only on a row set that opened, so a failed
    // open returns null instead of faulting.
    RowSetPtr rs = db.recordset_db(table, kKeyset, kOptimistic, kTableDirect, kServer);
    if (rs && primaryKey)
        rs->setIndex(QStringLiteral("PrimaryKey"));
    return rs;
}

RowSetPtr openForAdding(clsDatabase& db, const QString& table) {
    return db.recordset_append(table);
}

RowSetPtr openForUpdate(clsDatabase& db, const QString& table, const QList<std::pair<QString, Value>>& keys) {
    return db.recordset_keyed(table, keys);
}

RowSet& use(const RowSetPtr& rs) {
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *rs;
}

// Goes through use, so a null row set throws here; otherwise the same pointer is handed back for
// chaining.
RowSetPtr required(RowSetPtr rs) {
    use(rs);
    return rs;
}

namespace {
Value keyValue(RowSet& incoming, const QString& field) {
    Value v = incoming.value(field);
    // An SQL Null and an empty value both count as a missing key and raise InvalidUseOfNull before
    // any conversion is tried.
    if (v.isNull() || v.isEmpty())
        throw RuntimeError(RuntimeError::InvalidUseOfNull);
    return v;
}
} // namespace

qint32 numberKey(RowSet& incoming, const QString& field) {
    return keyValue(incoming, field).toInt32();
}

QString textKey(RowSet& incoming, const QString& field) {
    return keyValue(incoming, field).toText();
}

bool seek(RowSet& table, const Params& keys) {
    table.seek(keys, RowSet::SeekFirstEQ);
    return !table.eof();
}

bool filter(RowSet& table, const QStringList& columns, const Params& keys) {
    // Builds one bound term per column: columns Nr and Typ give "[Nr]=? AND [Typ]=?", so keys must
    // match columns in count and order.
    QStringList terms;
    for (const QString& column : columns)
        terms << u'[' + column + QStringLiteral("]=?");
    table.setFilter(terms.join(QStringLiteral(" AND ")), keys);
    return !table.eof();
}

void toFirstRow(RowSet& rs) {
    if (!(rs.bof() && rs.eof()))
        rs.moveFirst();
}

bool find(RowSet& table, const QString& column, const Value& key) {
    // A row set with bof and eof both set has no rows and answers false without moving; otherwise
    // the search restarts at the first row, so the current position cannot hide a match.
    if (table.bof() && table.eof())
        return false;
    table.moveFirst();
    table.find(u'[' + column + QStringLiteral("]=?"), 0, RowSet::SearchForward, {key});
    return !table.eof();
}

bool locate(RowSet& table, bool indexed, const QStringList& columns, const Params& keys) {
    if (indexed)
        return seek(table, keys);
    // With one column only keys.first() is used; several columns on a table without index fall
    // back to a filter that stays set.
    if (columns.size() == 1)
        return find(table, columns.first(), keys.first());
    return filter(table, columns, keys);
}

bool beginWrite(RowSet& table, bool found, bool overwritedb) {
    // For a missing row the add is begun here and the answer is true; for a found row only
    // overwritedb decides, so found with overwritedb false returns false and leaves the stored row
    // untouched.
    if (!found) {
        table.addNew();
        return true;
    }
    return overwritedb;
}

void copyFields(RowSet& target, RowSet& incoming, const FieldList& fields) {
    for (const FieldCopy& f : fields)
        target.field(f.target).setValue(incoming.value(f.source));
}

bool fileRule(FileFolder& folder, const QString& path, RowSet& incoming, const QString& field,
              bool overwritefile, bool checked) {
    // A file already there is kept and counts as success unless overwritefile is set.
    if (folder.exists(path) && !overwritefile)
        return true;
    return writeStoredFile(folder, path, incoming.field(field), checked);
}

bool writeStoredFile(FileFolder& folder, const QString& path, Field stored, bool checked) {
    const QString native = folder.nativePath(path);
    // An empty field writes no file.
    const bool writes = stored.actualSize() > 0;
    const bool complete = modDBextractFiles::extractFieldToFile(stored, native);
    if (writes)
        folder.written(native);
    // Without checked, an incomplete extraction still passes.
    return complete || !checked;
}

void rowYield() {
    YieldHook::run();
}

} // namespace modWriterRules
