#pragma once

#include <QByteArray>

// Bytes that are not held but read from where they are kept when they are used, in pieces: a long
// binary field stands for them so that a row set of large stored files does not hold them all.
class LongData {
public:
    virtual ~LongData() = default;
    // The number of bytes, known without reading them.
    virtual qint64 size() const = 0;
    // The bytes from `offset` on, at most `length` of them (fewer at the end). Raises DatabaseError
    // when they can no longer be read.
    virtual QByteArray read(qint64 offset, qint64 length) const = 0;
};
