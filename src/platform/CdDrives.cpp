#include "platform/CdDrives.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// Mount points of optical file systems from the kernel's mount table, sorted.
QStringList opticalMounts() {
    QStringList mounts;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || (fields[2] != "iso9660" && fields[2] != "udf"))
            continue;
        // The table writes blanks and other special characters in a path as octal escapes.
        QByteArray path = fields[1];
        path.replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\");
        mounts << QFile::decodeName(path);
    }
    mounts.sort();
    return mounts;
}

} // namespace

void CdDrives::makeFoldersAbsolute() {
    const QString named = qEnvironmentVariable("TALVO_CDROM");
    QStringList folders;
    for (const QString& folder : named.split(u':', Qt::SkipEmptyParts))
        folders << QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QString absolute = folders.join(u':');
    if (absolute != named)
        qputenv("TALVO_CDROM", QFile::encodeName(absolute));
}

QList<CdDrives::Drive> CdDrives::list() {
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("TALVO_CDROM").split(u':', Qt::SkipEmptyParts))
        folders << QDir::cleanPath(folder);
    folders << opticalMounts();
    QList<Drive> drives;
    char16_t letter = u'D';
    for (const QString& folder : folders) {
        if (letter > u'Z')
            break;
        drives.append({QChar(letter++), folder});
    }
    return drives;
}

std::optional<QString> CdDrives::folderOf(QChar letter) {
    const QChar upper = letter.toUpper();
    if (upper < u'D' || upper > u'Z')
        return std::nullopt;
    for (const Drive& drive : list()) {
        if (drive.letter == upper)
            return drive.folder;
    }
    return std::nullopt;
}
