#include "platform/InstanceLock.h"

#include "platform/DiskWrite.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Empties the lock file; a failure leaves a number that no longer names the holder, nothing worse.
bool clear(int fd) {
    return ::ftruncate(fd, 0) == 0;
}

} // namespace

InstanceLock::InstanceLock(QString nativePath) : m_path(std::move(nativePath)) {}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Result InstanceLock::tryTake() {
    m_failure.clear();
    if (m_fd >= 0)
        return Result::Taken;
    const auto failed = [this](const char* step, int error) {
        m_failure =
            QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(step), m_path, DiskWrite::causeText(error));
    };
    // Not inherited by the programs the instance starts, which would hold the lock after it ends.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failed("open", errno);
        return Result::Failed;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Result::HeldByAnother;
        failed("lock", error);
        return Result::Failed;
    }
    m_fd = fd;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (!clear(fd) || ::lseek(fd, 0, SEEK_SET) != 0) {
        failed("write", errno);
    } else if (const int error = DiskWrite::writeAll(fd, m_path, pid.constData(), pid.size())) {
        failed("write", error);
        // A cut number names no process.
        clear(fd);
    }
    return Result::Taken;
}

void InstanceLock::release() {
    if (m_fd < 0)
        return;
    // Cleared before the lock goes, so that no reader takes the number of an ended instance for a
    // running one; releasing needs no space either.
    clear(m_fd);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
