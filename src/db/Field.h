#pragma once

#include "db/Value.h"

#include <QString>

class RowSet;

// One field of a row set's current row: its declaration and its value. Valid while its row set lives.
class Field {
public:
    Field(RowSet* rs, int index) : m_rs(rs), m_index(index) {}

    QString name() const;
    int type() const;
    int definedSize() const;
    int attributes() const;

    Value value() const;
    operator Value() const { return value(); }
    void setValue(const Value& v);
    Field& operator=(const Value& v) {
        setValue(v);
        return *this;
    }

    // Long fields: the stored size in bytes, the next chunk of at most `size` bytes (Null when
    // all has been read) and appending to the value (the first append after a move replaces it).
    qint64 actualSize() const;
    Value getChunk(qint64 size);
    void appendChunk(const Value& chunk);

private:
    RowSet* m_rs;
    int m_index;
};
