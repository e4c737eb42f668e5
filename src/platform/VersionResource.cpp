#include "platform/VersionResource.h"

#include "platform/BoundedRead.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// The key as it stands in a VS_VERSIONINFO block: UTF-16LE with its terminating NUL.
QByteArray versionKey() {
    QByteArray key;
    for (char c : QByteArrayView("VS_VERSION_INFO")) {
        key.append(c);
        key.append('\0');
    }
    key.append(2, '\0');
    return key;
}

quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

FixedFileInfo VersionResource::read(const QString& nativePath) {
    FixedFileInfo info;
    QFile file;
    if (BoundedRead::open(nativePath, file) != 0 || file.size() <= 0)
        return info;
    const qint64 size = std::min(file.size(), kScannedBytes);
    const uchar* data = file.map(0, size);
    if (!data)
        return info;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), size);
    const QByteArray key = versionKey();

    // The block starts 6 bytes before its key (length, value length, type); the value follows the
    // key, padded to a 4-byte boundary of the block.
    for (qsizetype pos = bytes.indexOf(key); pos >= 0; pos = bytes.indexOf(key, pos + 1)) {
        const qsizetype keyEnd = 6 + key.size();
        const qsizetype valueAt = pos - 6 + ((keyEnd + 3) & ~qsizetype(3));
        if (valueAt + qsizetype(sizeof(FixedFileInfo)) > size)
            break;
        const uchar* value = data + valueAt;
        if (le32(value) != fixedSignature || le32(value + 4) != fixedStrucVersion)
            continue;
        quint32 fields[13];
        for (int i = 0; i < 13; ++i)
            fields[i] = le32(value + 4 * i);
        std::memcpy(&info, fields, sizeof info);
        break;
    }
    file.unmap(const_cast<uchar*>(data));
    return info;
}
