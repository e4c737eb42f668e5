#include "support/ProcessReads.h"

#include <QByteArray>
#include <QFile>

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

qint64 bytesReadBy(pid_t pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

qint64 bytesReadDoing(const std::function<void()>& work, qint64 bound) {
    int answer[2];
    if (::pipe(answer) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(answer[0]);
        const qint64 before = bytesReadBy(::getpid());
        work();
        const qint64 read = bytesReadBy(::getpid()) - before;
        const bool told = ::write(answer[1], &read, sizeof read) == sizeof read;
        ::_exit(told && before >= 0 ? 0 : 1);
    }
    ::close(answer[1]);
    // Waits for the child's answer, looking at what it has read meanwhile: a child that reads past the
    // bound is ended rather than waited for.
    qint64 read = -1;
    pollfd ready{answer[0], POLLIN, 0};
    for (;;) {
        if (::poll(&ready, 1, 20) > 0) {
            if (::read(answer[0], &read, sizeof read) != sizeof read)
                read = -1;
            break;
        }
        if (bytesReadBy(child) > bound) {
            ::kill(child, SIGKILL);
            break;
        }
    }
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && read <= bound ? read : -1;
}
