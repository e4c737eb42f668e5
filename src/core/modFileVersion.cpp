/*
 * Reads a file's fixed version record and turns it into one comparable number; the path is made
 * native before VersionResource reads it, and an empty path gives an all-zero record.
 */
#include "core/modFileVersion.h"

#include "platform/MachineRoot.h"

#include <cmath>

namespace modFileVersion {

FixedFileInfo readVersionInfo(const QString& path) {
    if (path.isEmpty())
        return FixedFileInfo{};
    return VersionResource::read(MachineRoot::toNative(path));
}

qint64 fileVersionNumber(const QString& path) {
    const FixedFileInfo info = readVersionInfo(path);
    // The high word is read as signed, so a record whose top bit is set gives a negative major
    // part.
    const auto high = static_cast<qint32>(info.fileVersionMS);
    // The default rounding mode sends halves to the even neighbour.
    const auto major = static_cast<qint64>(std::nearbyint(high / 65536.0));
    const qint64 minor = info.fileVersionMS & 0xFFFF;
    // For a high word of 0x00020003 and a low word of 7, this gives 2 × 100000000 + 3 × 10000 + 7
    // = 200030007.
    return major * 100000000 + minor * 10000 + static_cast<qint64>(info.fileVersionLS);
}

} // namespace modFileVersion
