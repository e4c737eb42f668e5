#include "platform/InstanceLock.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Neither descriptor is inherited by the programs the instance starts, which would hold the lock
// after it ends (DiskWrite::openEntry closes the file's on exec too).
int openFolder(const QString& path) {
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Empties the lock file; a failure leaves a number that no longer names the holder, nothing worse.
bool clear(int fd) {
    return ::ftruncate(fd, 0) == 0;
}

} // namespace

InstanceLock::InstanceLock(QString nativePath) : m_path(std::move(nativePath)) {}

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::fail(const char* step, const QString& path, int error) {
    m_failure = FileLock::failureText(step, path, error);
}

InstanceLock::Result InstanceLock::tryTake() {
    m_failure.clear();
    if (m_folderFd >= 0)
        return Result::Taken;
    // Reading the folder is all it takes: no write access, no space.
    const QString folder = QFileInfo(m_path).absolutePath();
    const int fd = openFolder(folder);
    if (fd < 0) {
        fail("open", folder, errno);
        return Result::Failed;
    }
    if (const int error = FileLock::lock(fd, FileLock::Wait::None)) {
        ::close(fd);
        if (error == Cause::kHeldByAnother)
            return Result::HeldByAnother;
        fail("lock", folder, error);
        return Result::Failed;
    }
    m_folderFd = fd;
    const Result file = takeFile();
    if (file == Result::HeldByAnother)
        FileLock::unlockAndClose(m_folderFd);
    return file;
}

InstanceLock::Result InstanceLock::takeFile() {
    // The root's own entry, opened in the folder the write door opened and never through a link: the
    // number goes into the root's own file or nowhere, and a root on a CD takes no file. A file this user
    // may not write is still locked, for the earlier versions' sake.
    FileLock::Opened file = FileLock::openLockFile(m_path, FileLock::Replace::PipeSocketOrDevice);
    if (file.fd >= 0 && !FileLock::ownFile(file.fd)) {
        // A file with a second name: an earlier version that locked it keeps this one out; otherwise
        // the name gets a file of its own, and the old one keeps its bytes under its other names.
        const int earlier = FileLock::lock(file.fd, FileLock::Wait::None);
        ::close(file.fd);
        if (earlier == Cause::kHeldByAnother)
            return Result::HeldByAnother;
        file = FileLock::putOwnFile(m_path);
    }
    if (file.error != 0)
        fail(file.step, m_path, file.error);
    if (file.fd >= 0 && FileLock::lock(file.fd, FileLock::Wait::None) == Cause::kHeldByAnother) {
        // An earlier version runs on this root: it knows only the file's lock.
        ::close(file.fd);
        m_failure.clear();
        return Result::HeldByAnother;
    }
    m_fileFd = file.fd;
    if (file.writable)
        writeNumber();
    return Result::Taken;
}

void InstanceLock::writeNumber() {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (!clear(m_fileFd) || ::lseek(m_fileFd, 0, SEEK_SET) != 0) {
        fail("write", m_path, errno);
    } else if (const int error = DiskWrite::writeAll(m_fileFd, m_path, pid.constData(), pid.size())) {
        fail("write", m_path, error);
        // A cut number names no process.
        clear(m_fileFd);
    }
}

void InstanceLock::release() {
    // The number is cleared before the lock goes, so that no reader takes the number of an ended
    // instance for a running one; releasing needs no space either. A file that got a second name
    // meanwhile is left as it is.
    if (m_fileFd >= 0 && FileLock::ownFile(m_fileFd))
        clear(m_fileFd);
    FileLock::unlockAndClose(m_fileFd);
    FileLock::unlockAndClose(m_folderFd);
}
