/*
 * Reads and writes the current row's fields by position or by case-folded name. A read comes from
 * the pending edit while one is open, otherwise from the stored row. The first assignment opens an
 * edit of the current row, and each assigned field is flagged so that save writes back only those
 * fields. Chunked reads keep a read offset for each field, and chunked appends keep adding to the
 * same pending value.
 */
#include "db/RowSet.h"

#include "db/TextBytes.h"
#include "platform/RuntimeError.h"

#include <algorithm>

// Fields by index or name, their values whole or in chunks, and the rows as text.

int RowSet::fieldCount() const {
    return static_cast<int>(m_columns.size());
}

int RowSet::fieldIndex(QStringView name) const {
    // An unknown name gives -1 here, while resolve turns that -1 into an ItemNotFound error.
    return m_names.value(TextBytes::caseFolded(name), -1);
}

int RowSet::resolve(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw RuntimeError(RuntimeError::ItemNotFound);
    return i;
}

void RowSet::noSuchField() {
    throw RuntimeError(RuntimeError::ItemNotFound);
}

Field RowSet::field(QStringView name) {
    return Field(this, resolve(name.toString()));
}

Value RowSet::value(int index) const {
    column(index);
    return fieldValue(index);
}

Value RowSet::value(QStringView name) const {
    return fieldValue(resolve(name.toString()));
}

Value RowSet::fieldValue(int index) const {
    ensureOpen();
    // While an edit is open, its values are the ones read, so a field shows its new value before
    // the row is saved.
    if (m_edit.active)
        return m_edit.values[index];
    return rowValues(currentRow())[index];
}

void RowSet::setFieldValue(int index, const Value& v) {
    ensureWritable();
    const Column& column = m_columns[index];
    // Most values already have the column's form: copied into the row as they are, without the
    // conversion's temporary.
    if (column.holds(v)) {
        if (!m_edit.active)
            editCurrentRow();
        m_edit.values[index] = v;
    } else {
        // The conversion runs before editCurrentRow, so the current row is copied into the edit
        // only after the stored value exists.
        Value stored = column.coerce(v);
        if (!m_edit.active)
            editCurrentRow();
        m_edit.values[index] = std::move(stored);
    }
    // Only flagged fields are written back, so fields that were not assigned keep their stored
    // values.
    m_edit.assigned[index] = true;
}

// The current row becomes the pending row (no row is pending).
void RowSet::editCurrentRow() {
    const int row = currentRow();
    m_edit.values = rowValues(row);
    m_edit.active = true;
    m_edit.isNew = false;
    m_edit.row = row;
    m_edit.assigned.assign(m_columns.size(), false);
}

qint64 RowSet::actualSize(int index) const {
    const Value v = fieldValue(index);
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Empty:
        return 0;
    case Value::Type::Bytes:
        return v.bytesSize();
    case Value::Type::Text:
        // Text in VarChar or LongVarChar columns counts one per character, and other text counts
        // two; for example, "abc" gives 3 or 6.
        return m_columns[index].type == Column::VarChar || m_columns[index].type == Column::LongVarChar
                   ? v.toText().size()
                   : v.toText().size() * 2;
    default:
        // Numbers, dates and other fixed types report the column's defined size, not a size of
        // their own.
        return m_columns[index].definedSize;
    }
}

Value RowSet::getChunk(int index, qint64 size) {
    const Value v = fieldValue(index);
    if (v.isNull())
        return Value::null();
    // The offset persists between calls, so repeated calls walk the value: "abcdef" read in sizes
    // of 4 gives "abcd", then "ef", then null.
    qint64& offset = m_chunkOffset[index];
    if (v.isText()) {
        const QString s = v.toText();
        if (offset >= s.size())
            return Value::null();
        const QString part = s.mid(offset, size);
        offset += part.size();
        return part;
    }
    // Bytes read when used are read piece by piece here.
    if (offset >= v.bytesSize())
        return Value::null();
    const QByteArray part = v.bytesMid(offset, size);
    offset += part.size();
    return part;
}

void RowSet::appendChunk(int index, const Value& chunk) {
    ensureWritable();
    const bool binary = m_columns[index].isBinary() || chunk.type() == Value::Type::Bytes;
    if (m_chunkStarted[index] && m_edit.active) {
        // Appended in place: a stored file arrives in many small blocks.
        m_edit.values[index].append(binary ? Value(chunk.toBytes()) : Value(chunk.toText()));
        return;
    }
    Value start = binary ? Value(chunk.toBytes()) : Value(chunk.toText());
    if (m_chunkStarted[index]) { // saved since the last append, not moved: go on from the value
        Value before = fieldValue(index);
        before.append(start);
        start = std::move(before);
    }
    // The first chunk goes through setFieldValue, which converts it and opens the edit; later
    // chunks then append in place.
    setFieldValue(index, start);
    m_chunkStarted[index] = true;
}

QString RowSet::getString(int format, int numRows, const QString& columnDelimiter,
                          const QString& rowDelimiter, const QString& nullExpr) {
    ensureOpen();
    // Any pending row is written first, because the loop below moves the position.
    save();
    if (format != 2)
        throw RuntimeError(RuntimeError::InvalidArgument);
    QString out;
    // A negative numRows takes every row to the end, and the position is left just after the last
    // row read.
    for (int count = 0; !eof() && (numRows < 0 || count < numRows); ++count) {
        for (int c = 0; c < fieldCount(); ++c) {
            if (c > 0)
                out += columnDelimiter;
            const Value v = fieldValue(c);
            // A null field becomes nullExpr, and every row, including the last, ends with
            // rowDelimiter.
            out += v.isNull() ? nullExpr : v.toText();
        }
        out += rowDelimiter;
        moveNext();
    }
    return out;
}
