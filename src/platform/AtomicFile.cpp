/*
 * Replaces a file whole by writing a temporary file beside it and renaming that over the target.
 * writeAll repeats writes until every byte is out; write creates, sets rights, fills, syncs and
 * closes the temporary file, renames it, then syncs the folder. On any failed step the temporary
 * file is removed and `error` names the step.
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, or be interrupted (EINTR); the loop advances by
        // `n` and retries until every byte is written.
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool write(const QString& nativePath, const QByteArray& data, unsigned mode, QString* error) {
    const auto fail = [error](const char* step) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(step),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    const QByteArray target = QFile::encodeName(nativePath);
    // mkostemp replaces the six X's in place, so `temp` afterwards holds the real name used by
    // rename and unlink.
    QByteArray temp = target + ".XXXXXX";
    // mkostemp creates the file for its owner only (0600), whatever the process's umask.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("create temporary file");
    const char* failedStep = nullptr;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        failedStep = "set permissions";
    else if (!writeAll(fd, data) || ::fsync(fd) != 0)
        failedStep = "write";
    // The descriptor is closed even after a failed step; a close error is reported only when no
    // earlier step failed.
    if (::close(fd) != 0 && !failedStep)
        failedStep = "close";
    if (!failedStep && ::rename(temp.constData(), target.constData()) != 0)
        failedStep = "rename";
    if (failedStep) {
        // unlink may change errno, so the failing step's error is saved and restored for the
        // message.
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail(failedStep);
    }
    // Syncing the folder makes the rename itself last through a crash; its failure does not fail
    // the write, since the new file is already in place.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(nativePath).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace AtomicFile
