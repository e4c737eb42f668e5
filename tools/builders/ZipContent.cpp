/*
 * Reads and writes ZIP test archives straight through libzip, and patches declared sizes in their
 * raw bytes. zipEntries loads each entry's name, data and deflate flag in archive order,
 * zipEntryNames keeps only the names, writeZip builds an archive from such entries, and
 * setDeclaredSize walks the central directory from the end record with the little-endian helpers.
 */
#include "builders/ZipContent.h"

#include <QFile>

#include <stdexcept>
#include <zip.h>

QList<ZipEntry> zipEntries(const QString& nativePath) {
    QList<ZipEntry> out;
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(nativePath).constData(), ZIP_RDONLY, &error);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        // An entry that cannot be opened keeps this many zero bytes, and a short or long read is
        // replaced by the marker text.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(za, i, 0)) {
            if (zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
                data = "<unreadable>";
            zip_fclose(f);
        }
        out.append({QString::fromUtf8(st.name), data, st.comp_method == ZIP_CM_DEFLATE});
    }
    zip_discard(za);
    return out;
}

QStringList zipEntryNames(const QString& nativePath) {
    QStringList out;
    for (const ZipEntry& e : zipEntries(nativePath))
        out.append(e.name);
    return out;
}

void writeZip(const QString& nativePath, const QList<ZipEntry>& entries) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(nativePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        throw std::runtime_error("cannot create test archive");
    for (const ZipEntry& e : entries) {
        zip_source_t* src =
            zip_source_buffer(za, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
        // A repeated name replaces the earlier entry rather than failing.
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("cannot add a test archive entry");
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                 e.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0)
        throw std::runtime_error("cannot write test archive");
}

namespace {

quint32 le32(const QByteArray& bytes, qsizetype at) {
    quint32 v = 0;
    // Bytes 50 4B 01 02 give 0x02014b50.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

quint16 le16(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

void putLe32(QByteArray& bytes, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

void setDeclaredSize(const QString& nativePath, const QString& entryName, quint32 size) {
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open test archive");
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > bytes.size())
        throw std::runtime_error("test archive without end record");
    // In the end record, offset 16 holds where the central directory starts and offset 10 its
    // entry count.
    qsizetype at = le32(bytes, end + 16);
    const quint16 count = le16(bytes, end + 10);
    const QByteArray name = entryName.toUtf8();
    bool found = false;
    for (quint16 i = 0; i < count; ++i) {
        if (le32(bytes, at) != 0x02014b50)
            throw std::runtime_error("damaged central directory in test archive");
        const quint16 nameLength = le16(bytes, at + 28);
        if (bytes.mid(at + 46, nameLength) == name) {
            // Central header offset 24 and local header offset 22 both hold the uncompressed size,
            // and every entry with this name is changed.
            putLe32(bytes, at + 24, size);
            const qsizetype local = le32(bytes, at + 42);
            putLe32(bytes, local + 22, size);
            found = true;
        }
        // Each central header is 46 fixed bytes plus its name, extra and comment lengths.
        at += 46 + nameLength + le16(bytes, at + 30) + le16(bytes, at + 32);
    }
    if (!found)
        throw std::runtime_error("no such entry in test archive");
    file.seek(0);
    // The bytes keep the file's length, so writing from the start replaces it whole.
    file.write(bytes);
}
