#include "platform/FileLock.h"

#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/RealPath.h"
#include "platform/TestSeam.h"
#include "platform/YieldHook.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for another instance's write to end, short enough that a window waiting for a lock
// held for good is soon told so.
std::atomic<std::chrono::milliseconds::rep> g_bound{5000};

// How long the thread sleeps between two tries: short, so that the window answers at once and a lock
// let go is found soon.
constexpr std::chrono::milliseconds kPause{10};

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

// The files this thread holds locked through a FileLock.
thread_local std::vector<Identity> t_held;

bool identityOf(int fd, Identity& id) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool heldByThisThread(int fd) {
    Identity id;
    return identityOf(fd, id) && std::find(t_held.cbegin(), t_held.cend(), id) != t_held.cend();
}

TestSeam<FileLock::LockHook>& lockHook() {
    static TestSeam<FileLock::LockHook> hook;
    return hook;
}

// One try: 0, EWOULDBLOCK while another holds it, or the system's error number.
int tryOnce(int fd) {
    if (const FileLock::LockHook hook = lockHook().get()) {
        if (const int error = hook(fd))
            return error;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

// Tries until `until` has passed (no more than one try without it), and only while another holds the
// lock: any other failure is the answer at once.
int lockUntil(int fd, const Clock::time_point* until) {
    if (heldByThisThread(fd))
        return EDEADLK;
    for (;;) {
        const int error = tryOnce(fd);
        if (error != EWOULDBLOCK)
            return error;
        if (!until || Clock::now() >= *until)
            return Cause::kHeldByAnother;
        YieldHook::run();
        const Clock::time_point now = Clock::now();
        if (now < *until)
            std::this_thread::sleep_for(std::min<Clock::duration>(kPause, *until - now));
    }
}

// The process that holds the flock of the open file, as /proc/locks tells it (a line such as
// "1: FLOCK  ADVISORY  WRITE 4242 08:02:131074 0 EOF", the device's numbers in hex); 0 where it does not.
qint64 holderOf(int fd) {
    struct stat st;
    QFile locks(QStringLiteral("/proc/locks"));
    if (::fstat(fd, &st) != 0 || !locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray file = QByteArray::number(::major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(::minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(st.st_ino));
    // Bounded: the system writes one line for each lock.
    for (const QByteArray& line : locks.read(1 << 20).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiter's line has "->" after the number; only holders are looked for.
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return fields[4].toLongLong();
    }
    return 0;
}

// Removes the folder `nativePath` where it holds nothing, in its folder as the write door opens that:
// 0 or the cause (ENOTEMPTY where it holds anything, ENOTDIR where it is no folder).
int removeEmptyFolder(const QString& nativePath) {
    const std::optional<RealPath::Entry> entry = RealPath::entryOf(nativePath);
    if (!entry)
        return EISDIR;
    const CdDrives::WritableFolder folder =
        CdDrives::openWritableFolder(entry->folder, MachineRoot::rootDir());
    if (!folder.isOpen())
        return folder.error();
    return ::unlinkat(folder.fd(), QFile::encodeName(entry->name).constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool replaceable(int error, FileLock::Replace replace) {
    if (error == Cause::kNoRegularFile)
        return true;
    // A file this user may not even read (another user's, for its owner alone) takes no lock of this
    // user's: a file of the folder's own takes its place, as for a link or a folder.
    return replace == FileLock::Replace::AnyOtherKind &&
           (error == ELOOP || error == EISDIR || error == EACCES || error == EPERM);
}

// Asked on every take that a held lock ended; unset but by tests.
TestSeam<std::function<void(const QString&)>>& heldHook() {
    static TestSeam<std::function<void(const QString&)>> hook;
    return hook;
}

} // namespace

FileLock::FileLock(QString nativePath) : m_path(std::move(nativePath)) {}

FileLock::~FileLock() {
    release();
}

std::chrono::milliseconds FileLock::bound() {
    return std::chrono::milliseconds(g_bound.load());
}

void FileLock::setBound(std::chrono::milliseconds bound) {
    g_bound = bound.count();
}

void FileLock::setLockHook(LockHook hook) {
    lockHook().set(std::move(hook));
}

void FileLock::setHeldHook(std::function<void(const QString& nativePath)> hook) {
    heldHook().set(std::move(hook));
}

QString FileLock::failureText(const char* step, const QString& nativePath, int error) {
    return QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(step), nativePath, Cause::text(error));
}

bool FileLock::fail(const char* step, int error, const QString& more) {
    if (error == Cause::kHeldByAnother) {
        if (const auto hook = heldHook().get())
            hook(m_path);
    }
    m_error = error;
    m_failure = failureText(step, m_path, error) + more;
    return false;
}

bool FileLock::take(Entry entry, Wait wait) {
    release();
    m_error = 0;
    m_failure.clear();
    // One deadline for the whole take, the tries after a name that led elsewhere included.
    const Clock::time_point until = Clock::now() + bound();
    for (;;) {
        int fd = -1;
        if (entry == Entry::LockFile) {
            const Opened file = openLockFile(m_path, Replace::AnyOtherKind);
            if (file.fd < 0) {
                // Where a file of another kind could not be replaced, both causes are told.
                if (file.foundError != 0 && file.foundError != file.error)
                    return fail("lock", file.foundError,
                                QStringLiteral("; no file of the folder's own can take its place: ") +
                                    Cause::text(file.error));
                return fail("lock", file.error);
            }
            fd = file.fd;
        } else {
            fd = DiskWrite::openEntry(m_path, O_RDONLY, 0, DiskWrite::Link::Refused, DiskWrite::Writer::Root);
            if (fd < 0)
                return true;
            // One with no name left was replaced meanwhile: the name's file is found below.
            struct stat st;
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
                ::close(fd);
                return true;
            }
        }
        const int error = lockUntil(fd, wait == Wait::Bounded ? &until : nullptr);
        if (error == Cause::kHeldByAnother) {
            const qint64 holder = holderOf(fd);
            ::close(fd);
            return fail("lock", error, holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString());
        }
        if (error != 0) {
            ::close(fd);
            // A file that is there but takes no lock (a file system without flock) is written unlocked,
            // as a file with a second name is; only the lock file itself must hold.
            if (entry == Entry::ExistingFile && error != EDEADLK)
                return true;
            return fail("lock", error);
        }
        if (stillNamed(fd, m_path)) {
            Identity id;
            if (identityOf(fd, id))
                t_held.push_back(id);
            m_fd = fd;
            return true;
        }
        // Removed or replaced meanwhile: the file the name leads to now is locked instead, while the
        // deadline lasts. Past it, another program still works on the file, as one that holds it would.
        unlockAndClose(fd);
        if (Clock::now() >= until)
            return fail("lock", Cause::kHeldByAnother);
    }
}

void FileLock::release() {
    if (m_fd < 0)
        return;
    Identity id;
    if (identityOf(m_fd, id)) {
        if (const auto it = std::find(t_held.cbegin(), t_held.cend(), id); it != t_held.cend())
            t_held.erase(it);
    }
    unlockAndClose(m_fd);
}

FileLock::Opened FileLock::openLockFile(const QString& nativePath, Replace replace) {
    Opened file;
    file.fd = DiskWrite::openEntry(nativePath, O_RDWR | O_CREAT, 0644, DiskWrite::Link::Refused,
                                   DiskWrite::Writer::Root);
    if (file.fd >= 0) {
        file.writable = true;
        return file;
    }
    file.step = "open";
    file.error = errno;
    if (file.error == EACCES || file.error == EPERM || file.error == EROFS) {
        // Another user's file is still locked, for reading; one of another kind is replaced as below.
        file.fd =
            DiskWrite::openEntry(nativePath, O_RDONLY, 0, DiskWrite::Link::Refused, DiskWrite::Writer::Root);
        if (file.fd >= 0 || !replaceable(errno, replace))
            return file;
        file.error = errno;
    }
    if (!replaceable(file.error, replace))
        return file;
    const int found = file.error;
    file = putOwnFile(nativePath);
    file.foundError = found;
    return file;
}

FileLock::Opened FileLock::putOwnFile(const QString& nativePath) {
    Opened file;
    DiskWrite::NewFile own(nativePath, DiskWrite::Writer::Root);
    struct stat there;
    const bool folder =
        ::lstat(QFile::encodeName(nativePath).constData(), &there) == 0 && S_ISDIR(there.st_mode);
    int error = own.open(0644) ? 0 : own.error();
    if (error == 0 && folder)
        error = removeEmptyFolder(nativePath);
    if (error == 0 && !own.commit())
        error = own.error();
    if (error != 0) {
        file.step = "write";
        file.error = error;
        return file;
    }
    file.fd = DiskWrite::openEntry(nativePath, O_RDWR, 0, DiskWrite::Link::Refused, DiskWrite::Writer::Root);
    if (file.fd >= 0 && ownFile(file.fd)) {
        file.writable = true;
        return file;
    }
    // Replaced again in the meantime: whatever is there now is left alone.
    file.step = "open";
    file.error = file.fd < 0 ? errno : EEXIST;
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    return file;
}

int FileLock::lock(int fd, Wait wait) {
    const Clock::time_point until = Clock::now() + bound();
    return lockUntil(fd, wait == Wait::Bounded ? &until : nullptr);
}

void FileLock::unlockAndClose(int& fd) {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

bool FileLock::ownFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

bool FileLock::stillNamed(int fd, const QString& nativePath) {
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(nativePath).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
