/*
 * Makes the odd things that a whole-file reader must refuse, each kind paired with the error it
 * expects, and ends what it started. endlessPipe forks one writer per pipe and records its pid,
 * which the destructor kills and reaps. entry lets a test see whether a path was left as it was.
 * limitMemory caps the address space at what the process holds now plus a margin.
 */
#include "support/OddFiles.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool fifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// The address space the process holds now, from /proc/self/status ("VmSize:  1234 kB"); -1 unknown.
qint64 addressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) {
            bool ok = false;
            // From "VmSize:  1234 kB" this takes "1234" and gives 1234 * 1024 = 1263616 bytes; a
            // first field that is no number gives -1.
            const qint64 kb = line.mid(7).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    }
    return -1;
}

} // namespace

OddFiles::~OddFiles() {
    for (const pid_t writer : m_writers) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
}

// The last kind is a sparse file of bound + 1 bytes, for example 1048577 bytes for a bound of
// 1048576.
QList<OddFiles::Kind> OddFiles::kinds(qint64 bound) {
    return {
        {"a pipe no one writes", fifo, Cause::kNoRegularFile},
        {"a pipe whose writer never ends", [this](const QString& path) { return endlessPipe(path); },
         Cause::kNoRegularFile},
        {"a link to a device of endless zeros",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         Cause::kNoRegularFile},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, EISDIR},
        {"a sparse file one byte beyond the bound",
         [bound](const QString& path) { return sparseFile(path, bound + 1); }, Cause::kTooLarge},
    };
}

bool OddFiles::endlessPipe(const QString& path) {
    if (!fifo(path))
        return false;
    // Opened for reading and writing, the pipe's opening waits for no reader; the writer holds its
    // end open, so that a reader never meets the pipe's end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const pid_t writer = ::fork();
    // PDEATHSIG kills the writer if the parent dies before the destructor runs. Writes block while
    // the pipe is full, and only an error other than EINTR ends the loop.
    if (writer == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        static const char zeros[4096] = {};
        for (;;) {
            if (::write(fd, zeros, sizeof zeros) < 0 && errno != EINTR)
                std::_Exit(1);
        }
    }
    ::close(fd);
    if (writer < 0)
        return false;
    m_writers << writer;
    return true;
}

bool OddFiles::sparseFile(const QString& path, qint64 size) {
    QFile file(path);
    // resize lengthens the empty file without writing data.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

QString OddFiles::entry(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    // The type bits are shown in octal, so a pipe shows as 10000 and a regular file as 100000,
    // followed by the inode and the size.
    return QStringLiteral("%1:%2:%3")
        .arg(st.st_mode & S_IFMT, 0, 8)
        .arg(static_cast<qulonglong>(st.st_ino))
        .arg(static_cast<qlonglong>(st.st_size));
}

bool OddFiles::limitMemory(qint64 extra) {
    const qint64 now = addressSpace();
    if (now < 0)
        return false;
    // The soft and hard limits are both set to now + extra. A process without privilege cannot
    // raise the hard limit back.
    const rlimit limit{static_cast<rlim_t>(now + extra), static_cast<rlim_t>(now + extra)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
