#pragma once

#include "platform/VersionResource.h"

#include <QString>

// The version of a program file.
namespace modFileVersion {

// The fixed version record of the file's version resource; all fields 0 without one.
FixedFileInfo readVersionInfo(const QString& path);

// major × 100000000 + minor × 10000 + (build × 65536 + revision), 0 without a version resource.
// The major part is the high version word / 65536 rounded to the nearest whole number, halves to
// even, so a minor part above 32768 raises it by one. Computed in 64 bits: never overflows.
qint64 fileVersionNumber(const QString& path);

} // namespace modFileVersion
