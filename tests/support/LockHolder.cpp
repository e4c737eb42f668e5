/*
 * Starts a child process that takes an exclusive flock on a file and holds it until the parent
 * closes its end of a pipe. The child writes one byte on `taken` once it has the lock, then reads
 * `keep` until that pipe closes, so release or the destructor ends it. Its alarm ends it on its
 * own after the watchdog's seconds. stillHolds notices that end by reaping the child, and
 * listedBySystem looks for the child's pid, device and inode in /proc/locks.
 */
#include "support/LockHolder.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

LockHolder::LockHolder(const QString& nativePath, unsigned watchdogSeconds) : m_path(nativePath) {
    const QByteArray path = QFile::encodeName(nativePath);
    int keep[2];
    int taken[2];
    if (::pipe2(keep, O_CLOEXEC) != 0)
        return;
    if (::pipe2(taken, O_CLOEXEC) != 0) {
        ::close(keep[0]);
        ::close(keep[1]);
        return;
    }
    // After fork the child uses only plain system calls and leaves with _exit, as a child of a
    // threaded process must.
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only what a child of a process with threads may call.
        ::alarm(watchdogSeconds);
        ::close(keep[1]);
        ::close(taken[0]);
        // O_NONBLOCK keeps the open from waiting where the path is a pipe, and LOCK_NB makes the
        // child exit with 1 at once when someone else holds the lock.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        char byte = '!';
        if (::write(taken[1], &byte, 1) != 1)
            ::_exit(2);
        // Held until the test's end of the pipe closes.
        while (::read(keep[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(keep[0]);
    ::close(taken[1]);
    m_keep = keep[1];
    char byte = 0;
    // The read waits until the child writes its byte or exits. A child that exits first makes it
    // return 0, and a failed fork (m_pid -1) skips it, so holding stays false.
    m_holding = m_pid > 0 && ::read(taken[0], &byte, 1) == 1;
    ::close(taken[0]);
}

LockHolder::~LockHolder() {
    release();
}

bool LockHolder::stillHolds() {
    if (!m_holding)
        return false;
    int status = 0;
    // WNOHANG reaps the child only if it has already ended. Clearing m_pid keeps release from
    // waiting on it again.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_holding = false;
        m_pid = -1;
    }
    return m_holding;
}

void LockHolder::release() {
    if (m_keep >= 0) {
        ::close(m_keep);
        m_keep = -1;
    }
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_holding = false;
}

bool LockHolder::listedBySystem() const {
    QFile locks(QStringLiteral("/proc/locks"));
    struct stat st;
    if (!m_holding || ::stat(QFile::encodeName(m_path).constData(), &st) != 0 ||
        !locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = QByteArray::number(m_pid);
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 08:02:131074 0 EOF", the device's numbers in hex; a
    // waiter's has "->" after the number.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[4] != pid)
            continue;
        const QList<QByteArray> file = fields[5].split(':');
        bool ok[3] = {false, false, false};
        // The device is in hex and the inode in decimal, so "08:02:131074" matches device 8,2 with
        // inode 131074.
        if (file.size() == 3 && file[0].toUInt(&ok[0], 16) == ::major(st.st_dev) &&
            file[1].toUInt(&ok[1], 16) == ::minor(st.st_dev) &&
            file[2].toULongLong(&ok[2]) == static_cast<qulonglong>(st.st_ino) && ok[0] && ok[1] && ok[2])
            return true;
    }
    return false;
}
