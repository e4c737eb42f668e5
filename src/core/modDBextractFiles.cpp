#include "core/modDBextractFiles.h"

#include "db/Field.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <array>
#include <cerrno>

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

namespace {

// The byte of every 16-bit unit: its Windows-1252 byte, or "?" for a unit that is none.
const std::array<char, 65536>& byteOfUnit() {
    static const std::array<char, 65536> table = [] {
        std::array<char, 65536> t{};
        for (char32_t unit = 0; unit < t.size(); ++unit) {
            const int b = Cp1252::byteOf(unit);
            t[unit] = static_cast<char>(b < 0 ? '?' : b);
        }
        return t;
    }();
    return table;
}

} // namespace

QByteArray decode(QByteArrayView fieldBytes) {
    const std::array<char, 65536>& table = byteOfUnit();
    const qsizetype n = fieldBytes.size() / 2;
    QByteArray out(n, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(fieldBytes.data());
    char* to = out.data();
    for (qsizetype i = 0; i < n; ++i)
        to[i] = table[in[2 * i] | (in[2 * i + 1] << 8)];
    return out;
}

bool extractFieldToFile(Field field, const QString& path, DiskWrite::File::Mode mode) {
    const qint64 stored = field.actualSize();
    if (stored <= 0)
        return true;
    const qint64 expected = stored / 2;
    const QString native = MachineRoot::toNative(path);
    DiskWrite::File file;
    // Run-time error 75, its log line naming the system's cause (a full disk, a denied access), which
    // it carries for a page's cause line too, with the file.
    // The file is named by its Windows path also where it was given by its native one.
    const auto accessError = [&](int error) {
        const QString named = MachineRoot::isNativePath(path) ? MachineRoot::toWindows(native) : path;
        return RuntimeError(RuntimeError::PathFileAccess,
                            QStringLiteral("Path/File access error: ") + named + QStringLiteral(" (") +
                                Cause::text(error) + u')',
                            error, named);
    };
    // Nothing is written off the machine's drives, and a CD takes no files: the write door refuses
    // one as a read-only drive does.
    if (!MachineRoot::isOnDrive(native))
        throw accessError(EROFS);
    if (!file.open(native, mode))
        throw accessError(file.error());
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
            if (!file.write(bytes))
                throw accessError(file.error());
            written += bytes.size();
        }
        if (!file.close())
            throw accessError(file.error());
    } catch (...) {
        // A file that fails part way is not left half written: it goes, or where it has a second name,
        // it keeps what it held by every name.
        file.discard();
        throw;
    }
    // Half of an odd size is no whole length: such a field never gives a file of the expected length.
    return stored % 2 == 0 && written == expected;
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
