#include "platform/DiskWrite.h"

#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "platform/RealPath.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiskWrite {

namespace {

SpaceHook& spaceHook() {
    static SpaceHook hook;
    return hook;
}

QByteArray encoded(const QString& nativePath) {
    return QFile::encodeName(nativePath);
}

} // namespace

QString besideName(const QString& nativeTarget) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr qsizetype kSuffix = 7; // the dot and six letters or digits
    const qsizetype slash = nativeTarget.lastIndexOf(u'/');
    QString name = PathNames::cutToFit(nativeTarget.mid(slash + 1), kSuffix) + u'.';
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return nativeTarget.left(slash + 1) + name;
}

namespace {

// The folder of an entry, opened through the door, and the entry's name in it.
struct DoorEntry {
    MachineRoot::WritableFolder folder;
    QByteArray name;
};

// The name of the entry `nativePath` in the folder the door opened for it: the whole path where the
// door opened none (the machine has no CD).
QByteArray nameIn(const MachineRoot::WritableFolder& folder, const QString& nativePath) {
    return encoded(folder.fd() == AT_FDCWD ? nativePath : nativePath.mid(nativePath.lastIndexOf(u'/') + 1));
}

DoorEntry throughTheDoor(const QString& nativePath) {
    const std::optional<RealPath::Entry> entry = RealPath::entryOf(nativePath);
    if (!entry)
        return {MachineRoot::WritableFolder(-1, EISDIR), QByteArray()}; // a folder, not an entry of one
    MachineRoot::WritableFolder folder = MachineRoot::openWritableFolder(entry->folder);
    const QByteArray name = nameIn(folder, nativePath);
    return {std::move(folder), name};
}

// Runs `copy` on the file `nativeSource` opened for reading; answers its answer, or why the file
// could not be opened.
int fromFile(const QString& nativeSource, const std::function<int(int)>& copy) {
    int source = -1;
    do {
        source = ::open(encoded(nativeSource).constData(), O_RDONLY | O_CLOEXEC);
    } while (source < 0 && errno == EINTR);
    if (source < 0)
        return errno;
    const int error = copy(source);
    ::close(source);
    return error;
}

} // namespace

int writeAll(int fd, const QString& nativePath, const char* data, qint64 size) {
    while (size > 0) {
        qint64 part = size;
        bool full = false;
        if (const SpaceHook& hook = spaceHook()) {
            const qint64 taken = std::clamp<qint64>(hook(nativePath, size), 0, size);
            full = taken < size;
            part = taken;
        }
        if (part > 0) {
            const ssize_t n = ::write(fd, data, static_cast<size_t>(part));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            data += n;
            size -= n;
            if (n < part)
                continue;
        }
        if (full) {
            errno = ENOSPC;
            return ENOSPC;
        }
    }
    return 0;
}

// ---- File -------------------------------------------------------------------------------------

File::~File() {
    close();
}

bool File::fail() {
    if (m_error == 0)
        m_error = errno ? errno : EIO;
    return false;
}

bool File::open(const QString& nativePath, Mode mode) {
    // Through the door: the file is opened in its folder, judged where it really lies. A link at the
    // end leads to the file that is written; its folder is judged in turn.
    QString path = nativePath;
    for (int links = 0;; ++links) {
        const DoorEntry entry = throughTheDoor(path);
        if (!entry.folder.isOpen()) {
            close();
            m_path = nativePath;
            m_error = entry.folder.error();
            return false;
        }
        if (openIn(entry.folder.fd(), entry.name, nativePath, mode) || m_error != ELOOP ||
            mode == Mode::CreateNew)
            return isOpen();
        const std::optional<RealPath::Reach> reach = RealPath::of(path);
        if (!reach || links >= 40)
            return false;
        path = reach->path();
    }
}

bool File::openIn(int folder, const QByteArray& name, const QString& nativePath, Mode mode) {
    close();
    m_path = nativePath;
    m_error = 0;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
    case Mode::Truncate:
        flags |= O_TRUNC;
        break;
    case Mode::Append:
        flags |= O_APPEND;
        break;
    case Mode::CreateNew:
        flags |= O_EXCL;
        break;
    }
    do {
        m_fd = ::openat(folder, name.constData(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0 || fail();
}

bool File::write(const char* data, qint64 size) {
    if (m_fd < 0) {
        errno = EBADF;
        return fail();
    }
    const int error = writeAll(m_fd, m_path, data, size);
    if (error == 0)
        return true;
    errno = error;
    return fail();
}

qint64 File::size() {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool File::truncate(qint64 size) {
    if (m_fd < 0 || ::ftruncate(m_fd, size) != 0)
        return fail();
    return true;
}

bool File::setPermissions(unsigned mode) {
    return m_fd >= 0 && ::fchmod(m_fd, mode) == 0;
}

bool File::sync() {
    if (m_fd < 0 || ::fsync(m_fd) != 0)
        return fail();
    return true;
}

bool File::close() {
    if (m_fd < 0)
        return m_error == 0;
    const int fd = m_fd;
    m_fd = -1;
    // Linux closes the descriptor also when close reports a failure; it is not tried again.
    if (::close(fd) != 0 && errno != EINTR)
        fail();
    return m_error == 0;
}

// ---- NewFile ----------------------------------------------------------------------------------

NewFile::NewFile(QString nativeTarget) : m_target(std::move(nativeTarget)) {}

NewFile::~NewFile() {
    cancel();
}

bool NewFile::open() {
    cancel();
    m_error = 0;
    DoorEntry entry = throughTheDoor(m_target);
    if (!entry.folder.isOpen()) {
        m_error = entry.folder.error();
        return false;
    }
    m_folder = std::move(entry.folder);
    m_targetName = entry.name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = besideName(m_target);
        m_tempName = nameIn(m_folder, m_temp);
        if (m_file.openIn(m_folder.fd(), m_tempName, m_temp, File::Mode::CreateNew))
            return true;
        if (m_file.error() != EEXIST)
            break;
    }
    m_error = m_file.error();
    m_temp.clear();
    m_folder = {};
    return false;
}

bool NewFile::write(const char* data, qint64 size) {
    return m_error == 0 && m_file.write(data, size);
}

void NewFile::fail(int error) {
    if (m_error == 0)
        m_error = error;
}

bool NewFile::commit() {
    if (m_temp.isEmpty() || m_error != 0 || !m_file.sync() || !m_file.close()) {
        cancel();
        return false;
    }
    if (::renameat(m_folder.fd(), m_tempName.constData(), m_folder.fd(), m_targetName.constData()) != 0) {
        m_error = errno;
        cancel();
        return false;
    }
    m_temp.clear();
    m_folder = {};
    return true;
}

void NewFile::cancel() {
    m_file.close();
    if (!m_temp.isEmpty())
        ::unlinkat(m_folder.fd(), m_tempName.constData(), 0);
    m_temp.clear();
    m_folder = {};
}

// ---- whole files ------------------------------------------------------------------------------

int writeWhole(const QString& nativePath, const QByteArray& bytes) {
    NewFile file(nativePath);
    if (file.open() && file.write(bytes) && file.commit())
        return 0;
    return file.error() ? file.error() : EIO;
}

int appendWhole(const QString& nativePath, const QByteArray& bytes) {
    File file;
    if (!file.open(nativePath, File::Mode::Append))
        return file.error();
    const qint64 before = file.size();
    if (file.write(bytes) && file.close())
        return 0;
    const int error = file.error();
    // What got written of the bytes goes again; the file ends where it ended before.
    if (before >= 0 && file.isOpen()) {
        file.truncate(before);
    } else if (before >= 0) {
        File cut;
        if (cut.open(nativePath, File::Mode::Append))
            cut.truncate(before);
    }
    return error;
}

int copyFile(const QString& nativeSource, const QString& nativeTarget) {
    return fromFile(nativeSource, [&](int source) { return copyFile(source, nativeTarget); });
}

int copyFile(int source, const QString& nativeTarget) {
    struct stat st;
    if (::fstat(source, &st) != 0)
        return errno;
    File target;
    int error = 0;
    if (!target.open(nativeTarget, File::Mode::CreateNew))
        return target.error();
    // The source's permissions, without set-user-ID, set-group-ID and sticky bits: a copy from a CD
    // must not become a program that runs as its owner.
    target.setPermissions(st.st_mode & 0777);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!target.write(buffer, n)) {
            error = target.error();
            break;
        }
    }
    if (!target.close() && error == 0)
        error = target.error();
    if (error != 0)
        remove(nativeTarget);
    return error;
}

int copyWhole(int source, const QString& nativeTarget) {
    DoorEntry entry = throughTheDoor(nativeTarget);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    // Copied under a name of its own beside the target, then renamed over it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = besideName(nativeTarget);
        const int error = copyFile(source, temp);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        const QByteArray tempName = nameIn(entry.folder, temp);
        if (::renameat(entry.folder.fd(), tempName.constData(), entry.folder.fd(), entry.name.constData()) ==
            0)
            return 0;
        const int renameError = errno;
        ::unlinkat(entry.folder.fd(), tempName.constData(), 0);
        return renameError;
    }
    return EEXIST;
}

int copyWhole(const QString& nativeSource, const QString& nativeTarget) {
    return fromFile(nativeSource, [&](int source) { return copyWhole(source, nativeTarget); });
}

int remove(const QString& nativePath) {
    const DoorEntry entry = throughTheDoor(nativePath);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    return ::unlinkat(entry.folder.fd(), entry.name.constData(), 0) == 0 ? 0 : errno;
}

int makeFolder(const QString& nativePath) {
    const DoorEntry entry = throughTheDoor(nativePath);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    return ::mkdirat(entry.folder.fd(), entry.name.constData(), 0777) == 0 ? 0 : errno;
}

int mayWrite(const QString& nativePath) {
    QString path = nativePath;
    for (int links = 0;; ++links) {
        const DoorEntry entry = throughTheDoor(path);
        if (!entry.folder.isOpen())
            return entry.folder.error();
        // A link at the end: what is written is the file it leads to, judged in its own folder.
        struct stat st;
        if (::fstatat(entry.folder.fd(), entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            return 0;
        const std::optional<RealPath::Reach> reach = RealPath::of(path);
        if (!reach || links >= 40)
            return ELOOP;
        path = reach->path();
    }
}

int openEntry(const QString& nativePath, int flags, mode_t mode) {
    const DoorEntry entry = throughTheDoor(nativePath);
    if (!entry.folder.isOpen()) {
        errno = entry.folder.error();
        return -1;
    }
    int fd;
    do {
        fd = ::openat(entry.folder.fd(), entry.name.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString causeText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
}

void setSpaceHook(SpaceHook hook) {
    spaceHook() = std::move(hook);
}

} // namespace DiskWrite
