#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// Every entry below a folder, sorted: a file with its bytes ("path: bytes"), a folder as "path/", a
// link as "path -> target" (links are listed, not followed). Two listings that are equal show that
// nothing there was made, changed or removed.
inline QStringList treeContents(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo entry(path);
        if (entry.isSymLink()) {
            found << path + " -> " + entry.symLinkTarget();
        } else if (entry.isDir()) {
            found << path + "/";
        } else {
            QFile file(path);
            found << path + ": " + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
    }
    found.sort();
    return found;
}
