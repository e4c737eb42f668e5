#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// Which file a path names and when it was last written: inode and modification time to the
// nanosecond. A file replaced by a rename gets a new inode, so even a rewrite with the same bytes
// within one clock tick shows. "missing" when there is no file.
inline QByteArray fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}
