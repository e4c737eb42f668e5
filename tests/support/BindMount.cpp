/*
 * Mounts a folder again at another path for the object's lifetime and unmounts it when destroyed.
 * Where mounting is not possible, the reason is kept for the test's skip message.
 */
#include "support/BindMount.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

BindMount::BindMount(const QString& folder, const QString& at, Access access) : m_at(at) {
    // Without root the mount call would only fail, so the reason is recorded and nothing is tried.
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("a bind mount needs root");
        return;
    }
    if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        m_whyNot = QStringLiteral("the system refuses a bind mount: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
    // On Linux a bind mount ignores MS_RDONLY when first made, so read-only takes a second
    // remount. If that fails, the bind is undone so no writable mount stays behind.
    if (access == Access::ReadOnly && ::mount(nullptr, QFile::encodeName(at).constData(), nullptr,
                                              MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        m_whyNot = QStringLiteral("the system refuses a read-only mount: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        m_mounted = false;
    }
}

// MNT_DETACH unmounts even while files under the mount are still open.
BindMount::~BindMount() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
}
