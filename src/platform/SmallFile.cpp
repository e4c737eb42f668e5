/*
 * Reads a whole small file into memory under a byte bound and refuses anything but a regular file.
 * The path form opens without blocking and checks the opened descriptor. It then hands that
 * descriptor to a QFile and to the second form, which checks again and reads. Every failure
 * becomes a Contents with no bytes and a cause text.
 */
#include "platform/SmallFile.h"

#include "platform/DiskWrite.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmallFile {

namespace {

Contents unreadable(QString why) {
    return {std::nullopt, std::move(why)};
}

QString noRegularFile() {
    return DiskWrite::causeText(DiskWrite::kNoRegularFile);
}

} // namespace

Contents read(const QString& nativePath, qint64 bound) {
    // Without waiting: opening a pipe for reading would wait for a writer.
    int fd = -1;
    do {
        // O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and EINTR makes it try
        // again.
        fd = ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return unreadable(DiskWrite::causeText(errno));
    struct stat st;
    // fstat judges the descriptor already opened, so the file checked is the file that is read,
    // even if the name is changed after the open.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadable(DiskWrite::causeText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return unreadable(noRegularFile());
    }
    QFile file;
    // AutoCloseHandle gives the descriptor to the QFile, which closes it; it is closed here by
    // hand only when that open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unreadable(file.errorString());
    }
    return read(file, bound);
}

Contents read(QFile& opened, qint64 bound) {
    struct stat st;
    if (opened.handle() < 0 || !opened.isReadable())
        return unreadable(DiskWrite::causeText(EBADF));
    if (::fstat(opened.handle(), &st) != 0)
        return unreadable(DiskWrite::causeText(errno));
    if (!S_ISREG(st.st_mode))
        return unreadable(noRegularFile());
    // One byte beyond the bound tells a file that is too large; nothing beyond that is read.
    QByteArray bytes;
    while (bytes.size() <= bound) {
        // Each read asks for at most 64 KiB, and never for more than reaches bound + 1 bytes. With
        // a bound of 100, the first read asks for 101 bytes; getting all 101 ends the loop and
        // marks the file as too large.
        const QByteArray part = opened.read(std::min<qint64>(1 << 16, bound + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (opened.error() != QFileDevice::NoError)
        return unreadable(opened.errorString());
    if (bytes.size() > bound)
        return unreadable(QStringLiteral("it holds more than %1 bytes").arg(bound));
    return {std::move(bytes), QString()};
}

} // namespace SmallFile
