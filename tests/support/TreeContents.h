#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>

// Every entry below a folder, sorted: a file with what `fileText` makes of its bytes ("path: text"), a
// folder as "path/", a link as "path -> target" (links are listed, not followed).
inline QStringList treeListing(const QString& folder,
                               const std::function<QString(const QByteArray&)>& fileText) {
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
            found << path + ": " +
                         (file.open(QIODevice::ReadOnly) ? fileText(file.readAll()) : QStringLiteral("?"));
        }
    }
    found.sort();
    return found;
}

// Every entry below a folder with a file's bytes as text. Two listings that are equal show that
// nothing there was made, changed or removed.
inline QStringList treeContents(const QString& folder) {
    return treeListing(folder, [](const QByteArray& bytes) { return QString::fromUtf8(bytes); });
}

// The same with a file's bytes given by their number and SHA-256, for files too large or too binary
// to be shown (databases).
inline QStringList treeDigests(const QString& folder) {
    return treeListing(folder, [](const QByteArray& bytes) {
        return QStringLiteral("%1 bytes, %2")
            .arg(bytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    });
}
