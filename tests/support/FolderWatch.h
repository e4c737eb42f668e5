#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Every change made in a folder and the folders below it while the object lives, whoever makes it
// and by whatever path: an entry made, removed or renamed, a file written, cut or opened for writing,
// its mode, owner or times set (inotify). Changes that leave the bytes as they were show here too,
// where a comparison of contents misses them. Where the system offers no watch, `watching` is false
// and `whyNot` says why.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return m_fd >= 0; }
    const QString& whyNot() const { return m_whyNot; }
    // The changes seen since the last call, in order, each as "name: what" ("a.db-wal: made").
    QStringList changes();

private:
    int m_fd = -1;
    QHash<int, QString> m_folders; // by watch descriptor
    QString m_whyNot;
};
