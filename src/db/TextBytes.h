#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

// The layer's texts as SQLite holds them: UTF-8 bytes, which need not be valid. Decoding never
// loses a byte, so a text read from one database and written into another arrives with the bytes
// it had: valid UTF-8 becomes its characters (U+FEFF, U+FFFE and U+FFFF are characters like any
// other, never read as byte-order marks), and each byte that is not part of a valid sequence
// (encoded surrogates included) becomes its stand-in (StandIn: the lone low surrogate U+DC00 + the
// byte, U+DC80..U+DCFF), which no valid text holds and decoding makes from nothing else. Encoding
// reverses that exactly: toBytes(toText(b)) == b for every byte string, and every real character
// is written as its UTF-8. Any other lone surrogate becomes U+FFFD. A stand-in is one unit, so a
// text counts each byte it stands for once.
namespace TextBytes {

QString toText(QByteArrayView bytes);
QByteArray toBytes(QStringView text);
// The bytes of `text` in a buffer of SQLite's allocator (for SQLite to free), written without a
// second copy; its length in `size`. Null (and size 0) only when memory runs out.
char* toSqliteBytes(QStringView text, qsizetype& size);
// The text as a UTF-16 database holds it: each stand-in, which has no UTF-16 form, and each other
// lone surrogate become U+FFFD; every character stays. A text read from such a database (which may
// hold lone surrogates that another program wrote) is read so too, and makes no stand-in.
QString toUtf16(QStringView text);

// Case folding and comparison without regard to case, as Filter, Find, Seek and the collation see
// texts: Unicode simple case folding around the stand-ins, each stand-in kept as it is (Qt's own
// folding of a text makes every lone surrogate U+FFFD, so texts differing in a byte would fold alike).
// compareNoCase orders texts as their caseFolded forms compare, without making them.
QString caseFolded(QStringView text);
int compareNoCase(QStringView a, QStringView b);

} // namespace TextBytes
