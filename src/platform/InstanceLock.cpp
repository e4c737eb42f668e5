#include "platform/InstanceLock.h"

#include "platform/DiskWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Answers 0 or the error number (EWOULDBLOCK while another holds it).
int lockRetrying(int fd) {
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

void unlockAndClose(int& fd) {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

// Whether the opened lock file is the folder's own file and nothing else: a regular file with no other
// name. Only such a file takes the number; a second name (a hard link to the registry file, or to a
// file on a CD) would see it written and cut.
bool ownFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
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
    m_failure = QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(step), path, DiskWrite::causeText(error));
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
    if (const int error = lockRetrying(fd)) {
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Result::HeldByAnother;
        fail("lock", folder, error);
        return Result::Failed;
    }
    m_folderFd = fd;
    const Result file = takeFile();
    if (file == Result::HeldByAnother)
        unlockAndClose(m_folderFd);
    return file;
}

InstanceLock::Result InstanceLock::takeFile() {
    // The root's own entry, opened in the folder the write door opened and never through a link: the
    // number goes into the root's own file or nowhere, and a root on a CD takes no file.
    m_fileFd = DiskWrite::openEntry(m_path, O_RDWR | O_CREAT, 0644);
    bool writable = m_fileFd >= 0;
    if (!writable) {
        const int error = errno;
        fail("open", m_path, error);
        // A file this user may not write is still locked for the earlier versions' sake.
        if (error == EACCES || error == EPERM || error == EROFS)
            m_fileFd = DiskWrite::openEntry(m_path, O_RDONLY);
        // A pipe, a socket or a device, which the door opens for no one.
        else if (error == DiskWrite::kNoRegularFile)
            writable = takeOwnFile();
        if (m_fileFd < 0)
            return Result::Taken;
    }
    if (!ownFile(m_fileFd)) {
        // A file with a second name: an earlier version that locked it keeps this one out; otherwise
        // the name gets a file of its own, and the old one keeps its bytes under its other names.
        const int earlier = lockRetrying(m_fileFd);
        ::close(m_fileFd);
        m_fileFd = -1;
        if (earlier == EWOULDBLOCK) {
            m_failure.clear();
            return Result::HeldByAnother;
        }
        writable = takeOwnFile();
        if (!writable)
            return Result::Taken;
    }
    if (lockRetrying(m_fileFd) == EWOULDBLOCK) {
        // An earlier version runs on this root: it knows only the file's lock.
        ::close(m_fileFd);
        m_fileFd = -1;
        m_failure.clear();
        return Result::HeldByAnother;
    }
    if (!writable)
        return Result::Taken; // opened for reading only: no number
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (!clear(m_fileFd) || ::lseek(m_fileFd, 0, SEEK_SET) != 0) {
        fail("write", m_path, errno);
    } else if (const int error = DiskWrite::writeAll(m_fileFd, m_path, pid.constData(), pid.size())) {
        fail("write", m_path, error);
        // A cut number names no process.
        clear(m_fileFd);
    }
    return Result::Taken;
}

bool InstanceLock::takeOwnFile() {
    DiskWrite::NewFile own(m_path);
    if (!own.open(0644) || !own.commit()) {
        fail("write", m_path, own.error());
        return false;
    }
    m_failure.clear();
    m_fileFd = DiskWrite::openEntry(m_path, O_RDWR);
    if (m_fileFd >= 0 && ownFile(m_fileFd))
        return true;
    // Replaced again in the meantime: whatever is there now is left alone.
    fail("open", m_path, m_fileFd < 0 ? errno : EEXIST);
    if (m_fileFd >= 0) {
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    return false;
}

void InstanceLock::release() {
    // The number is cleared before the lock goes, so that no reader takes the number of an ended
    // instance for a running one; releasing needs no space either. A file that got a second name
    // meanwhile is left as it is.
    if (m_fileFd >= 0 && ownFile(m_fileFd))
        clear(m_fileFd);
    unlockAndClose(m_fileFd);
    unlockAndClose(m_folderFd);
}
