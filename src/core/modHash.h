#pragma once

#include <QByteArray>
#include <QString>

// MD5 and SHA-1 digests as lower-case hexadecimal text. The update service sends the MD5 digest
// of every answer; text answers are checked through hashString, downloaded packs through
// hashBytes.
namespace modHash {

// Algorithm numbers.
constexpr qint32 kMd5 = 0;
constexpr qint32 kSha1 = 1;

// The digest of the text's Windows-1252 bytes; empty for any other algorithm number.
QString hashString(const QString& data, qint32 alg);
// The digest of the bytes less their trailing blanks (0x20), as the service digests its packs;
// empty for any other algorithm number.
QString hashBytes(const QByteArray& bytes, qint32 alg);
// The bytes as Windows-1252 text with the blanks at its end removed.
QString bytesToString(const QByteArray& bytes);

} // namespace modHash
