#include "platform/WinPath.h"

namespace {
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}
bool isSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}
} // namespace

namespace WinPath {

QString parentFolder(const QString& path) {
    QString p = path;
    while (p.size() > 1 && isSeparator(p.back()) && !(p.size() == 3 && p[1] == u':'))
        p.chop(1);
    const qsizetype sep = lastSeparator(p);
    if (sep < 0)
        return QString();
    // Keep the separator of a drive's root ("C:\") and of a rooted path ("\x").
    if ((sep == 2 && p[1] == u':') || sep == 0)
        return p.left(sep + 1);
    return p.left(sep);
}

QString fileName(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

QString join(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    // "C:" + "x" is "C:x", relative to the drive's current folder.
    const bool folderEnds = isSeparator(folder.back()) || folder.back() == u':';
    const bool nameStarts = isSeparator(name.front());
    if (folderEnds && nameStarts)
        return folder + name.mid(1);
    if (folderEnds || nameStarts)
        return folder + name;
    return folder + u'\\' + name;
}

} // namespace WinPath
