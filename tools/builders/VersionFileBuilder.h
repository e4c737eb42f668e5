#pragma once

#include <QByteArray>

// Program files with a version resource, as a Windows program file holds it: a VS_VERSIONINFO block
// (length, value length, type, the UTF-16 key "VS_VERSION_INFO", padding) and its fixed version
// record, somewhere inside other bytes.
class VersionFileBuilder {
public:
    // A block for version major.minor.build.revision.
    static QByteArray block(quint16 major, quint16 minor, quint16 build, quint16 revision,
                            quint32 signature = 0xFEEF04BD, quint32 strucVersion = 0x00010000);
    // A file: `before` bytes of filler, then the block (or whatever is given), then some filler.
    static QByteArray file(const QByteArray& block, int before = 1024);
};
