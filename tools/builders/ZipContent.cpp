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
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("cannot add a test archive entry");
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                 e.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0)
        throw std::runtime_error("cannot write test archive");
}
