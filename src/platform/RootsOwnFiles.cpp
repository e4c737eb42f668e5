#include "platform/RootsOwnFiles.h"

#include "platform/CdDrives.h"
#include "platform/MachineRoot.h"
#include "platform/TestSeam.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <fts.h>

namespace RootsOwnFiles {

namespace {

bool isTheFile(const struct stat& opened, const QString& nativePath) {
    struct stat st;
    return ::stat(QFile::encodeName(nativePath).constData(), &st) == 0 && st.st_dev == opened.st_dev &&
           st.st_ino == opened.st_ino;
}

bool isOneOfTheRootsOwn(const struct stat& opened) {
    const QStringList files = ownFiles();
    return std::any_of(files.cbegin(), files.cend(),
                       [&](const QString& file) { return isTheFile(opened, file); });
}

// Whether the file held open by `fd` is mounted at the name it was opened by (a file mounted again
// elsewhere, a bind mount): another name of a file that may have one name only.
bool isMountedThere(int fd) {
    struct statx st;
    return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) == 0 &&
           (st.stx_attributes & st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The files a CD's folder holds on its own file system, by inode, sorted. A CD of more files than a
// bound, or with a folder that cannot be read, is not known whole: every file of its disk with another
// name counts as the CD's then, as nothing tells it apart.
struct CdFiles {
    dev_t device = 0;
    bool whole = false;
    std::vector<ino_t> inodes;

    bool holds(const struct stat& opened) const {
        return opened.st_dev == device &&
               (!whole || std::binary_search(inodes.cbegin(), inodes.cend(), opened.st_ino));
    }
};

// A bound far above any update CD (a disc holds some ten thousand files): its inodes take 8 MiB.
constexpr size_t kMostCdFiles = 1'000'000;

TestSeam<std::function<void(const QString&, quint64)>>& readingCdHook() {
    static TestSeam<std::function<void(const QString&, quint64)>> hook;
    return hook;
}

// Reads the files below `nativeFolder` on its own file system, no link followed.
std::shared_ptr<const CdFiles> readCdFiles(const QString& nativeFolder) {
    auto files = std::make_shared<CdFiles>();
    QByteArray folder = QFile::encodeName(nativeFolder);
    char* paths[] = {folder.data(), nullptr};
    FTS* tree = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (!tree)
        return files;
    bool whole = true;
    while (const FTSENT* entry = ::fts_read(tree)) {
        if (entry->fts_level == 0 && (entry->fts_info == FTS_D || entry->fts_info == FTS_DNR))
            files->device = entry->fts_statp->st_dev;
        if (entry->fts_info == FTS_DNR || entry->fts_info == FTS_ERR || entry->fts_info == FTS_NS ||
            files->inodes.size() >= kMostCdFiles) {
            whole = false;
            break;
        }
        if ((entry->fts_info == FTS_F || entry->fts_info == FTS_DEFAULT) &&
            entry->fts_statp->st_dev == files->device)
            files->inodes.push_back(entry->fts_statp->st_ino);
    }
    ::fts_close(tree);
    files->whole = whole && files->device != 0;
    if (!files->whole) {
        files->inodes.clear();
        files->inodes.shrink_to_fit();
    } else {
        std::sort(files->inodes.begin(), files->inodes.end());
    }
    return files;
}

// The CDs' files as read for one reading of the drives (a new reading comes with a mount or a change of
// TALVO_CDROM or of where a drive's name leads), each CD read when a file on its disk is first asked
// about, so that no write walks a CD.
struct KnownCdFiles {
    std::mutex mutex;
    quint64 generation = 0;
    QHash<QString, std::shared_ptr<const CdFiles>> byFolder;
};

std::shared_ptr<const CdFiles> cdFiles(const QString& realFolder, quint64 generation) {
    static KnownCdFiles known;
    const std::lock_guard lock(known.mutex);
    if (known.generation != generation) {
        known.byFolder.clear();
        known.generation = generation;
    }
    std::shared_ptr<const CdFiles>& files = known.byFolder[realFolder];
    if (!files) {
        if (const std::function<void(const QString&, quint64)> reading = readingCdHook().get())
            reading(realFolder, generation);
        files = readCdFiles(realFolder);
    }
    return files;
}

// Whether a file reached by another name is a CD's too: only one on the disk of a CD's folder (a folder
// named in TALVO_CDROM, or a part of a CD mounted again) can be, and that CD's files are asked then.
bool isACdFileByAnotherName(const struct stat& opened) {
    const std::shared_ptr<const CdDrives::Known> known = CdDrives::known();
    for (qsizetype i = 0; i < known->drives.size(); ++i) {
        const QList<CdDrives::Identity>& folders = known->identities[i];
        const bool sameDisk =
            std::any_of(folders.cbegin(), folders.cend(),
                        [&](const CdDrives::Identity& id) { return id.device == quint64(opened.st_dev); });
        if (sameDisk && cdFiles(known->realFolder(i), known->generation)->holds(opened))
            return true;
    }
    return false;
}

} // namespace

QString accountFile() {
    return MachineRoot::programFolder() + QStringLiteral("\\account");
}

QStringList ownFiles() {
    const QString root = MachineRoot::rootDir();
    return {root + QStringLiteral("/registry.reg"), root + QStringLiteral("/registry.reg.lock"),
            root + QStringLiteral("/TalvoUpdate.lock"), root + QStringLiteral("/qt/QtProject.conf"),
            MachineRoot::toNative(accountFile())};
}

bool isRootsOwnOrACdsFile(int fd, const struct stat& opened, const QByteArray& name) {
    if (opened.st_nlink <= 1 && !isMountedThere(fd))
        return name.compare("account", Qt::CaseInsensitive) == 0 &&
               isTheFile(opened, MachineRoot::toNative(accountFile()));
    return isOneOfTheRootsOwn(opened) || isACdFileByAnotherName(opened);
}

void setReadingCdHook(std::function<void(const QString& cdFolder, quint64 generation)> hook) {
    readingCdHook().set(std::move(hook));
}

} // namespace RootsOwnFiles
