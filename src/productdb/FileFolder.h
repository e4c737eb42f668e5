#pragma once

#include <QHash>
#include <QString>

// The files of the folder a step writes its stored files into, listed once: a step that writes
// thousands of files finds each one by its name without regard to case, as the file system of
// the products does (NameCase), without listing the folder again for every file.
class FileFolder {
public:
    // The native path of the file at a Windows path: the stored file whose name matches without
    // regard to case, else the name as given. Lists the path's folder when it is not the one listed.
    // A file name (after the last backslash) that could name anything but a file of that folder
    // (PathNames::isSafeFileName) is the fault "Bad file name or number" (52).
    QString nativePath(const QString& windowsPath);
    // False for such a file name.
    bool exists(const QString& windowsPath);
    // Tells the list that the step wrote the file at that native path, or deleted it.
    void written(const QString& nativePath);
    void removed(const QString& nativePath);

private:
    void list(const QString& windowsFolder);

    QString m_windowsFolder;
    QString m_nativeFolder;
    bool m_listed = false;
    QHash<QString, QString> m_files; // NameCase key -> name
};
