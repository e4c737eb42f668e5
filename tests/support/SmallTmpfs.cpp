/*
 * Mounts a tmpfs of a given size on a temporary folder and fills it for full-disk tests. The
 * constructor records the first obstacle in m_whyNot and sets m_mounted only after mount succeeds.
 * The destructor unmounts only in that case, and does so before QTemporaryDir removes the folder.
 * fillUntil appends zeros to one hidden file, and empty() removes that file.
 */
#include "support/SmallTmpfs.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString fillName(const QString& folder) {
    return folder + QStringLiteral("/.filling");
}

} // namespace

SmallTmpfs::SmallTmpfs(qint64 size) {
    // Checks the effective user; any check that fails leaves m_mounted false.
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting a small tmpfs needs root");
        return;
    }
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder to mount on");
        return;
    }
    // A size of 1048576, for example, gives "size=1048576,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_whyNot = QStringLiteral("the system refuses to mount a tmpfs: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallTmpfs::~SmallTmpfs() {
    // MNT_DETACH detaches the mount even while something in it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallTmpfs::freeBytes() const {
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path()).constData(), &st) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; the answer is
    // -1 when statvfs fails.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SmallTmpfs::fillUntil(qint64 left) {
    const int fd = ::open(QFile::encodeName(fillName(path())).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char zeros[4096] = {};
    while (freeBytes() > left) {
        // Never writes more than 4096 bytes or the excess: with 5000 free and left at 1000, it
        // writes 4000.
        const qint64 more = std::min<qint64>(sizeof zeros, freeBytes() - left);
        // A write that fails or writes nothing ends the loop.
        if (::write(fd, zeros, size_t(more)) <= 0)
            break;
    }
    ::close(fd);
    // Judged by the space now free, not by the writes.
    return freeBytes() <= left;
}

void SmallTmpfs::empty() {
    QFile::remove(fillName(path()));
}
