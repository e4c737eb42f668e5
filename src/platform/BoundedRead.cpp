#include "platform/BoundedRead.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace BoundedRead {

namespace {

Contents unreadable(int error) {
    return {std::nullopt, error};
}

} // namespace

int open(const QString& nativePath, QFile& file) {
    // Without waiting: opening a pipe for reading would wait for a writer.
    const int fd = DiskWrite::openWithoutWaiting(nativePath);
    if (fd < 0)
        return errno;
    struct stat st;
    const int error = ::fstat(fd, &st) != 0 ? errno : Cause::ofKind(st.st_mode);
    if (error == 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return 0;
    ::close(fd);
    return error ? error : EIO;
}

Contents read(const QString& nativePath, qint64 bound) {
    QFile file;
    if (const int error = open(nativePath, file))
        return unreadable(error);
    return read(file, bound);
}

Contents read(QFile& opened, qint64 bound) {
    struct stat st;
    if (opened.handle() < 0 || !opened.isReadable())
        return unreadable(EBADF);
    if (::fstat(opened.handle(), &st) != 0)
        return unreadable(errno);
    if (const int error = Cause::ofKind(st.st_mode))
        return unreadable(error);
    if (st.st_size > bound)
        return unreadable(Cause::kTooLarge);
    // A file that grows meanwhile, or whose size the system does not tell (/proc), is read to one byte
    // beyond the bound, which tells that it is too large; nothing beyond that is read.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[1 << 16];
    while (bytes.size() <= bound) {
        const ssize_t n =
            ::read(opened.handle(), buffer,
                   static_cast<size_t>(std::min<qint64>(sizeof buffer, bound + 1 - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(errno);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    if (bytes.size() > bound)
        return unreadable(Cause::kTooLarge);
    return {std::move(bytes), 0};
}

} // namespace BoundedRead
