#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The layer's texts as SQLite holds them: UTF-8 bytes, which need not be valid. Decoding never
// loses a byte, so a text read from one database and written into another arrives with the bytes
// it had: valid UTF-8 becomes its characters (U+FEFF, U+FFFE and U+FFFF are characters like any
// other, never read as byte-order marks), and each byte that is not part of a valid sequence
// (encoded surrogates included) becomes the character U+EF00 + the byte (U+EF80..U+EFFF, private
// use), whose own encodings are read as such bytes too. Encoding reverses that exactly:
// toBytes(toText(b)) == b for every byte string. A lone surrogate, which decoding never makes,
// becomes U+FFFD.
namespace TextBytes {

QString toText(QByteArrayView bytes);
QByteArray toBytes(QStringView text);
// The bytes of `text` in a buffer of SQLite's allocator (for SQLite to free), written without a
// second copy; its length in `size`. Null (and size 0) only when memory runs out.
char* toSqliteBytes(QStringView text, qsizetype& size);
// The byte (0x80..0xFF) that a stand-in character of toText stands for; -1 for any other character.
int standInByte(QChar c);

} // namespace TextBytes
