/*
 * Computes MD5 or SHA-1 digests as hex text: algorithmOf maps the algorithm numbers to Qt
 * algorithms, digestOf hashes with them, and the public functions supply the bytes, either text as
 * Windows-1252 or raw bytes without their trailing blanks.
 */
#include "core/modHash.h"

#include "platform/Cp1252.h"

#include <QCryptographicHash>

#include <optional>

namespace modHash {

namespace {

std::optional<QCryptographicHash::Algorithm> algorithmOf(qint32 alg) {
    switch (alg) {
    case kMd5:
        return QCryptographicHash::Md5;
    case kSha1:
        return QCryptographicHash::Sha1;
    default:
        return std::nullopt;
    }
}

QString digestOf(QByteArrayView bytes, qint32 alg) {
    const auto algorithm = algorithmOf(alg);
    if (!algorithm)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, *algorithm).toHex());
}

// The bytes without the blanks at their end.
QByteArrayView withoutTrailingBlanks(const QByteArray& bytes) {
    qsizetype length = bytes.size();
    // Only 0x20 counts as a blank here, so a tab or NUL at the end stays, and input that is all
    // blanks gives an empty view.
    while (length > 0 && bytes.at(length - 1) == ' ')
        --length;
    return QByteArrayView(bytes.constData(), length);
}

} // namespace

QString hashString(const QString& data, qint32 alg) {
    // The algorithm is checked before encoding, so an unknown number skips converting the text.
    if (!algorithmOf(alg))
        return QString();
    return digestOf(Cp1252::fromUnicode(data), alg);
}

QString hashBytes(const QByteArray& bytes, qint32 alg) {
    return digestOf(withoutTrailingBlanks(bytes), alg);
}

QString bytesToString(const QByteArray& bytes) {
    return Cp1252::toUnicode(withoutTrailingBlanks(bytes));
}

} // namespace modHash
