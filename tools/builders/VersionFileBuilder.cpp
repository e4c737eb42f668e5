/*
 * Builds test bytes holding a Windows version resource: block lays out a VS_VERSIONINFO header and
 * fixed record little-endian, and file places it after "MZ" and filler.
 */
#include "builders/VersionFileBuilder.h"

namespace {

void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

} // namespace

QByteArray VersionFileBuilder::block(quint16 major, quint16 minor, quint16 build, quint16 revision,
                                     quint32 signature, quint32 strucVersion) {
    QByteArray out;
    // 92 is 40 bytes of header, key, NUL and padding plus thirteen 32-bit words.
    put16(out, 92); // length
    put16(out, 52); // value length
    put16(out, 0);  // binary
    for (char c : QByteArrayView("VS_VERSION_INFO"))
        put16(out, quint16(c));
    put16(out, 0); // key's NUL
    put16(out, 0); // padding to a 4-byte boundary
    const quint32 ms = quint32(major) << 16 | minor;
    const quint32 ls = quint32(build) << 16 | revision;
    for (quint32 v : {signature, strucVersion, ms, ls, ms, ls, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
        put32(out, v);
    return out;
}

QByteArray VersionFileBuilder::file(const QByteArray& block, int before) {
    QByteArray out("MZ");
    // The "MZ" counts toward before, so the block starts at offset before.
    out.append(QByteArray(before - 2, '\x90'));
    out.append(block);
    out.append(QByteArray(64, '\0'));
    return out;
}
