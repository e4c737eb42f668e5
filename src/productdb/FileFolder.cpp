#include "productdb/FileFolder.h"

#include "platform/Cp1252.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/PathNames.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFileInfo>

void FileFolder::list(const QString& windowsFolder) {
    if (m_listed && windowsFolder == m_windowsFolder)
        return;
    m_windowsFolder = windowsFolder;
    m_nativeFolder = MachineRoot::toNative(windowsFolder.isEmpty() ? QStringLiteral(".") : windowsFolder);
    m_files.clear();
    for (const QString& name : QDir(m_nativeFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        m_files.insert(NameCase::key(name), name);
    m_listed = true;
}

namespace {
// The folder and the file name, the name as Windows reads it: a byte of an update database's text
// (which keeps its bytes for the import's copies) that was no UTF-8 is its code-page character, so it
// is found and compared as that character ("è" as "È").
std::pair<QString, QString> split(const QString& windowsPath) {
    const qsizetype cut = windowsPath.lastIndexOf(u'\\');
    return {windowsPath.left(cut + 1), Cp1252::ansiText(windowsPath.mid(cut + 1))};
}
} // namespace

QString FileFolder::nativePath(const QString& windowsPath) {
    const auto [folder, name] = split(windowsPath);
    if (!PathNames::isSafeFileName(name))
        throw RuntimeError(RuntimeError::BadFileName,
                           RuntimeError::standardDescription(RuntimeError::BadFileName) +
                               QStringLiteral(": ") + windowsPath);
    list(folder);
    return m_nativeFolder + u'/' + m_files.value(NameCase::key(name), name);
}

bool FileFolder::exists(const QString& windowsPath) {
    const auto [folder, name] = split(windowsPath);
    if (!PathNames::isSafeFileName(name))
        return false;
    list(folder);
    return m_files.contains(NameCase::key(name));
}

void FileFolder::written(const QString& nativePath) {
    const QString name = nativePath.mid(nativePath.lastIndexOf(u'/') + 1);
    m_files.insert(NameCase::key(name), name);
}

void FileFolder::removed(const QString& nativePath) {
    const QString name = QFileInfo(nativePath).fileName();
    if (!QFileInfo::exists(nativePath))
        m_files.remove(NameCase::key(name));
}
