#include "platform/FileAttributes.h"

#include "platform/DiskWrite.h"
#include "platform/TestSeam.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char* const kXattrName = "user.DOSATTRIB";
constexpr quint32 kXattrBits = FileAttributes::Hidden | FileAttributes::System | FileAttributes::Archive;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Samba writes "0x<hex>" followed by a NUL; its newer binary form begins with the same text.
quint32 parseDosAttrib(const char* data, ssize_t size) {
    const QByteArray text = QByteArray(data, static_cast<qsizetype>(size)).split('\0').value(0).trimmed();
    if (!text.startsWith("0x") && !text.startsWith("0X"))
        return 0;
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    return ok ? (value & kXattrBits) : 0;
}

bool unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Asked on every setting of attributes; unset but by tests.
TestSeam<std::function<void(const QString&)>>& openedHook() {
    static TestSeam<std::function<void(const QString&)>> hook;
    return hook;
}

} // namespace

std::optional<quint32> FileAttributes::read(const QString& nativePath) {
    const QByteArray path = QFile::encodeName(nativePath);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    quint32 attrs = 0;
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= ReadOnly;
    if (S_ISDIR(st.st_mode))
        attrs |= Directory;
    char buf[256];
    const ssize_t n = ::getxattr(path.constData(), kXattrName, buf, sizeof buf);
    if (n > 0)
        attrs |= parseDosAttrib(buf, n);
    return attrs;
}

bool FileAttributes::write(const QString& nativePath, quint32 attributes) {
    // Set on the file the write door opened, never on what its path names by now; a file on a CD
    // keeps its attributes.
    const int fd = DiskWrite::openEntry(nativePath, O_PATH, 0, DiskWrite::Link::Followed);
    if (fd < 0)
        return false;
    if (const std::function<void(const QString&)> hook = openedHook().get())
        hook(nativePath);
    // The system's name of the opened file: calls by it act on that file (an O_PATH descriptor takes
    // neither fchmod nor fsetxattr).
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    const bool written = [&] {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return false;
        const mode_t mode = (attributes & ReadOnly) ? (st.st_mode & ~kWriteBits) : (st.st_mode | S_IWUSR);
        if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(path.constData(), mode & 07777) != 0)
            return false;
        const quint32 kept = attributes & kXattrBits;
        if (kept == 0)
            return ::removexattr(path.constData(), kXattrName) == 0 || errno == ENODATA || unsupported(errno);
        const QByteArray text = "0x" + QByteArray::number(kept, 16);
        // Samba stores the text with its terminating NUL.
        return ::setxattr(path.constData(), kXattrName, text.constData(),
                          static_cast<size_t>(text.size()) + 1, 0) == 0;
    }();
    ::close(fd);
    return written;
}

void FileAttributes::setOpenedHook(std::function<void(const QString& nativePath)> hook) {
    openedHook().set(std::move(hook));
}
