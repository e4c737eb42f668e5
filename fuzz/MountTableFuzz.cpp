// The kernel's mount table as the CD drives read it (/proc/self/mountinfo): a mount point may carry
// a name from outside (a CD's label), written with octal escapes. Any text gives at most one mount a
// line, and a mount point keeps an escape's text only where the table escaped its backslash.
#include "FuzzSupport.h"
#include "platform/CdDrives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray table = FuzzSupport::bytes(data, size);
    const QList<CdDrives::Mount> mounts = CdDrives::parseMountTable(table);
    FUZZ_CHECK(mounts.size() <= table.count('\n') + 1, QString::number(mounts.size()));
    for (const CdDrives::Mount& mount : mounts)
        FUZZ_CHECK(!mount.point.contains(QStringLiteral("\\040")) || table.contains("\\134040"), mount.point);
    return 0;
}
