#include "platform/RunFolder.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileLock.h"
#include "platform/PathNames.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder `nativePath`, opened for reading through the door, never through a link at its end; -1
// with errno set where it cannot be.
int openFolder(const QString& nativePath) {
    const int entry = DiskWrite::openEntry(nativePath, O_PATH | O_DIRECTORY, 0, DiskWrite::Link::Refused,
                                           DiskWrite::Writer::Root);
    if (entry < 0)
        return -1;
    int fd;
    do {
        fd = ::openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int error = errno;
    ::close(entry);
    errno = error;
    return fd;
}

// Whether an opened folder was not removed meanwhile: one that was has no link left.
bool notRemoved(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Removes the entries of an opened folder that are no folders, the only kind a run makes there.
void removeFilesIn(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names)
        ::unlinkat(folder, name.constData(), 0); // a folder in it stays, and so does the folder
}

} // namespace

RunFolder::RunFolder(const QString& nativeTarget) {
    const qsizetype slash = nativeTarget.lastIndexOf(u'/');
    const QString name = nativeTarget.mid(slash + 1);
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        const QString path = nativeTarget.left(slash + 1) + PathNames::temporaryName(name);
        m_error = DiskWrite::makeFolder(path, 0700, DiskWrite::Writer::Root);
        if (m_error == EEXIST)
            continue;
        if (m_error != 0)
            return;
        int fd = openFolder(path);
        const int error = fd < 0 ? errno : FileLock::lock(fd, FileLock::Wait::None);
        if (error == 0 && notRemoved(fd)) {
            // Whatever the umask left of the permissions, the folder is its owner's alone.
            ::fchmod(fd, 0700);
            m_fd = fd;
            m_path = path;
            return;
        }
        FileLock::unlockAndClose(fd);
        // A run that started meanwhile took it for a leftover before it was locked: that run removes
        // it (or already has), and another name is tried.
        if (error == 0 || error == ENOENT || error == Cause::kHeldByAnother)
            continue;
        // Anything else ends the tries: the folder goes again, as no later run could tell it from a
        // live run's where it takes no lock.
        DiskWrite::removeFolder(path, DiskWrite::Writer::Root);
        m_error = error;
        return;
    }
    // Every name tried was taken by another run, before it was made or before it was locked.
    m_error = Cause::kHeldByAnother;
}

RunFolder::~RunFolder() {
    if (m_fd < 0)
        return;
    removeFilesIn(m_fd);
    DiskWrite::removeFolder(m_path, DiskWrite::Writer::Root);
    FileLock::unlockAndClose(m_fd);
}

void RunFolder::removeLeftoversOf(const QString& nativeTarget) {
    const qsizetype slash = nativeTarget.lastIndexOf(u'/');
    const QString folder = nativeTarget.left(slash + 1);
    const QString name = nativeTarget.mid(slash + 1);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!PathNames::isTemporaryName(entry, name))
            continue;
        const QString path = folder + entry;
        int fd = openFolder(path);
        if (fd < 0)
            continue;
        // Only a folder whose lock this run takes is a leftover: one that takes no lock may be a live
        // run's.
        if (FileLock::lock(fd, FileLock::Wait::None) == 0) {
            removeFilesIn(fd);
            DiskWrite::removeFolder(path, DiskWrite::Writer::Root);
        }
        FileLock::unlockAndClose(fd);
    }
}
