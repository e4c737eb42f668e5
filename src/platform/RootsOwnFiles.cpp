#include "platform/RootsOwnFiles.h"

#include "platform/CdDrives.h"
#include "platform/MachineRoot.h"

#include <QFile>

#include <algorithm>

#include <fts.h>

namespace RootsOwnFiles {

namespace {

bool isTheFile(const struct stat& opened, const QString& nativePath) {
    struct stat st;
    return ::stat(QFile::encodeName(nativePath).constData(), &st) == 0 && st.st_dev == opened.st_dev &&
           st.st_ino == opened.st_ino;
}

bool isOneOfTheRootsOwn(const struct stat& opened) {
    const QString root = MachineRoot::rootDir();
    for (const char* name :
         {"/registry.reg", "/registry.reg.lock", "/TalvoUpdate.lock", "/qt/QtProject.conf"}) {
        if (isTheFile(opened, root + QLatin1String(name)))
            return true;
    }
    return isTheFile(opened, MachineRoot::toNative(accountFile()));
}

// Whether the folder `nativeFolder` holds the file `opened` anywhere below it, on its own file system,
// no link followed.
bool holdsBelow(const QString& nativeFolder, const struct stat& opened) {
    QByteArray folder = QFile::encodeName(nativeFolder);
    char* paths[] = {folder.data(), nullptr};
    FTS* tree = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (!tree)
        return false;
    bool found = false;
    while (const FTSENT* entry = ::fts_read(tree)) {
        if ((entry->fts_info == FTS_F || entry->fts_info == FTS_DEFAULT) &&
            entry->fts_statp->st_ino == opened.st_ino && entry->fts_statp->st_dev == opened.st_dev) {
            found = true;
            break;
        }
    }
    ::fts_close(tree);
    return found;
}

// Whether a file with more than one name is a CD's too: only one on the disk of a CD's folder (a folder
// named in TALVO_CDROM, or a part of a CD mounted again) can be, and that CD is searched for it then.
bool isACdFileByAnotherName(const struct stat& opened) {
    const std::shared_ptr<const CdDrives::Known> known = CdDrives::known();
    for (qsizetype i = 0; i < known->drives.size(); ++i) {
        const QList<CdDrives::Identity>& folders = known->identities[i];
        const bool sameDisk =
            std::any_of(folders.cbegin(), folders.cend(),
                        [&](const CdDrives::Identity& id) { return id.device == quint64(opened.st_dev); });
        if (sameDisk && holdsBelow(known->realFolder(i), opened))
            return true;
    }
    return false;
}

} // namespace

QString accountFile() {
    return MachineRoot::programFolder() + QStringLiteral("\\account");
}

bool keptFromTheDrives(const struct stat& opened, const QByteArray& name) {
    if (opened.st_nlink <= 1)
        return name.compare("account", Qt::CaseInsensitive) == 0 &&
               isTheFile(opened, MachineRoot::toNative(accountFile()));
    return isOneOfTheRootsOwn(opened) || isACdFileByAnotherName(opened);
}

} // namespace RootsOwnFiles
