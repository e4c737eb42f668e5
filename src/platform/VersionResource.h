#pragma once

#include <QString>
#include <QtGlobal>

// The fixed part of a Windows version resource (VS_FIXEDFILEINFO): thirteen 32-bit fields.
struct FixedFileInfo {
    quint32 signature = 0;
    quint32 strucVersion = 0;
    quint32 fileVersionMS = 0; // major << 16 | minor
    quint32 fileVersionLS = 0; // build << 16 | revision
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlagsMask = 0;
    quint32 fileFlags = 0;
    quint32 fileOS = 0;
    quint32 fileType = 0;
    quint32 fileSubtype = 0;
    quint32 fileDateMS = 0;
    quint32 fileDateLS = 0;
};
static_assert(sizeof(FixedFileInfo) == 52);

// Reads the version of a program file: the first VS_FIXEDFILEINFO block that follows the UTF-16 key
// "VS_VERSION_INFO" in the file, so Windows program files and our own executable alike. Only a regular
// file is read, a pipe is not waited for, and only its first kScannedBytes are looked through.
class VersionResource {
public:
    static constexpr quint32 fixedSignature = 0xFEEF04BD;
    static constexpr quint32 fixedStrucVersion = 0x00010000;
    // Larger than any real program file, so that a huge file costs a bounded look.
    static constexpr qint64 kScannedBytes = qint64(256) << 20;

    // All fields 0 when the file is missing, is no regular file or holds no such block within
    // kScannedBytes.
    static FixedFileInfo read(const QString& nativePath);
};
