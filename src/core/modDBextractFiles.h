#pragma once

#include "platform/DiskWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class Field;

// Files kept in long binary database fields: each file byte is stored as the 16-bit little-endian
// unit of the character the Windows-1252 code page gives it, so the field is twice the file's size.
namespace modDBextractFiles {

// Chunk sizes: fields are read 10000 bytes at a time, files written into fields 1024 bytes at a time.
constexpr qint64 readChunk = 10000;
constexpr qint64 writeBlock = 1024;

QByteArray encode(const QByteArray& fileBytes);
// Units back to bytes; a trailing odd byte is dropped.
QByteArray decode(QByteArrayView fieldBytes);

// Writes the file stored in `field` to `path` (a Windows path, or a native one inside the machine,
// which costs no look-up of its folders): an existing file is replaced (Truncate), or where `mode` is
// CreateNew, the file is made new and anything at that name, a link too, fails the write (EEXIST).
// An empty field writes nothing and answers true. Answers whether the written file has the
// expected length (half the field's size). A file that cannot be written raises, and what was written
// of it is removed.
bool extractFieldToFile(Field field, const QString& path,
                        DiskWrite::File::Mode mode = DiskWrite::File::Mode::Truncate);

// Appends the file at `path` to `field`, block by block; answers false when it cannot be read.
bool appendFileToField(Field field, const QString& path);

} // namespace modDBextractFiles
