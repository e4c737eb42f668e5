/*
 * Forwards each call to the row set at this field's column index, reading the declaration from its
 * column and the value and long-field chunks from its current row. Nothing is cached, so reads
 * follow the row set's moves.
 */
#include "db/Field.h"

#include "db/RowSet.h"

QString Field::name() const {
    return m_rs->column(m_index).name;
}
int Field::type() const {
    return m_rs->column(m_index).type;
}
int Field::definedSize() const {
    return m_rs->column(m_index).definedSize;
}
int Field::attributes() const {
    return m_rs->column(m_index).attributes;
}
Value Field::value() const {
    return m_rs->fieldValue(m_index);
}
void Field::setValue(const Value& v) {
    m_rs->setFieldValue(m_index, v);
}
qint64 Field::actualSize() const {
    return m_rs->actualSize(m_index);
}
Value Field::getChunk(qint64 size) {
    return m_rs->getChunk(m_index, size);
}
void Field::appendChunk(const Value& chunk) {
    m_rs->appendChunk(m_index, chunk);
}
