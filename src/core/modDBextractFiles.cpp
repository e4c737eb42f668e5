#include "core/modDBextractFiles.h"

#include "platform/Cp1252.h"
#include "platform/Field.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"

#include <QFile>

namespace modDBextractFiles {

QByteArray encode(const QByteArray& fileBytes) {
    QByteArray out;
    out.reserve(fileBytes.size() * 2);
    for (char b : fileBytes) {
        const char32_t unit = Cp1252::charOf(static_cast<unsigned char>(b));
        out.append(static_cast<char>(unit & 0xFF));
        out.append(static_cast<char>((unit >> 8) & 0xFF));
    }
    return out;
}

QByteArray decode(const QByteArray& fieldBytes) {
    QByteArray out;
    out.reserve(fieldBytes.size() / 2);
    for (qsizetype i = 0; i + 1 < fieldBytes.size(); i += 2) {
        const char32_t unit = static_cast<unsigned char>(fieldBytes[i]) |
                              (static_cast<char32_t>(static_cast<unsigned char>(fieldBytes[i + 1])) << 8);
        const int b = Cp1252::byteOf(unit);
        out.append(static_cast<char>(b < 0 ? '?' : b));
    }
    return out;
}

bool extractFieldToFile(Field field, const QString& path) {
    const qint64 stored = field.actualSize();
    if (stored <= 0)
        return true;
    const qint64 expected = stored / 2;
    QFile file(MachineRoot::toNative(path));
    const auto accessError = [&] {
        return RuntimeError(75, QStringLiteral("Path/File access error: ") + path);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw accessError();
    qint64 written = 0;
    try {
        // Stop when the expected length is reached, or when the field has no more data (a short or
        // odd-sized field must not keep the loop going).
        while (written < expected) {
            const Value chunk = field.getChunk(readChunk);
            if (chunk.isNull() || chunk.isEmpty())
                break;
            const QByteArray bytes = decode(chunk.toBytes());
            if (bytes.isEmpty())
                break;
            if (file.write(bytes) != bytes.size())
                throw accessError();
            written += bytes.size();
        }
        if (!file.flush())
            throw accessError();
    } catch (...) {
        // A file that fails part way is not left half written (closing first, whatever its
        // last flush answers).
        file.close();
        QFile::remove(file.fileName());
        throw;
    }
    file.close();
    // Half of an odd size is no whole length: such a field never gives a file of the expected length.
    return stored % 2 == 0 && file.size() == expected;
}

bool appendFileToField(Field field, const QString& path) {
    QFile file(MachineRoot::toNative(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray block = file.read(writeBlock);
        if (block.isEmpty())
            break;
        field.appendChunk(Value(encode(block)));
    }
    return true;
}

} // namespace modDBextractFiles
