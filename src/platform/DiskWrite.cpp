#include "platform/DiskWrite.h"

#include "platform/Cause.h"
#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "platform/RealPath.h"
#include "platform/RootsOwnFiles.h"
#include "platform/TestSeam.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiskWrite {

namespace {

TestSeam<SpaceHook>& spaceHook() {
    static TestSeam<SpaceHook> hook;
    return hook;
}

TestSeam<SyncHook>& syncHook() {
    static TestSeam<SyncHook> hook;
    return hook;
}

QByteArray encoded(const QString& nativePath) {
    return QFile::encodeName(nativePath);
}

} // namespace

QString besideName(const QString& nativeTarget) {
    const qsizetype slash = nativeTarget.lastIndexOf(u'/');
    return nativeTarget.left(slash + 1) + PathNames::temporaryName(nativeTarget.mid(slash + 1));
}

namespace {

// The folder of an entry, opened through the door, and the entry's name in it.
struct DoorEntry {
    CdDrives::WritableFolder folder;
    QByteArray name;
};

DoorEntry refused(int error) {
    return {CdDrives::WritableFolder(-1, error), QByteArray()};
}

// The entry `nativePath` names, in its folder as the door opened it. A name longer than any file
// system takes is refused before anything is opened. The root's own places are written only by the
// root's own writers: any other writer that reaches one, by whatever path (its own, or through a link to
// the root's folder or to one of its files), is refused as a write onto a read-only drive is (EROFS).
DoorEntry throughTheDoor(const QString& nativePath, Writer writer) {
    const std::optional<RealPath::Entry> entry = RealPath::entryOf(nativePath);
    if (!entry)
        return refused(EISDIR); // a folder, not an entry of one
    QByteArray name = encoded(entry->name);
    if (name.size() > NAME_MAX)
        return refused(ENAMETOOLONG);
    CdDrives::WritableFolder folder = CdDrives::openWritableFolder(entry->folder, MachineRoot::rootDir());
    if (folder.isOpen() && folder.isBesideTheDrives() && writer != Writer::Root)
        return refused(EROFS);
    return {std::move(folder), std::move(name)};
}

// Goes through the door to the entry `nativePath` names and runs `take` on it; where `take` meets a
// link there (it answers ELOOP), goes on to the entry the link leads to, judged in its own folder in
// turn: the entry that a write through the path reaches. Answers what `take` answered last, the door's
// refusal, or ELOOP beyond the system's bound on links.
int throughLinksAtTheEnd(const QString& nativePath, Writer writer,
                         const std::function<int(DoorEntry&)>& take) {
    QString path = nativePath;
    for (int links = 0;; ++links) {
        DoorEntry entry = throughTheDoor(path, writer);
        if (!entry.folder.isOpen())
            return entry.folder.error();
        if (const int error = take(entry); error != ELOOP)
            return error;
        const std::optional<RealPath::Reach> reach = RealPath::of(path);
        if (!reach || links >= RealPath::kMostLinks)
            return ELOOP;
        path = reach->path();
    }
}

// The entry a write through `nativePath` reaches, a link at the end followed. The answer's entry was
// no link when it was looked at; whoever opens it refuses a link put there since.
DoorEntry throughTheDoorToTheEnd(const QString& nativePath, Writer writer) {
    DoorEntry reached = refused(ELOOP);
    const int error = throughLinksAtTheEnd(nativePath, writer, [&](DoorEntry& entry) {
        struct stat st;
        if (::fstatat(entry.folder.fd(), entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return ELOOP;
        reached = std::move(entry);
        return 0;
    });
    return error ? refused(error) : std::move(reached);
}

int openAt(int folder, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A run as root leaves the root to its user: a file or folder it makes takes the owner and group of
// the folder it is made in, and a file put in place of another takes that file's, as SQLite gives a new
// journal its database's. Given on the descriptor of what was made, never by a name looked up again.
// Only root may give a file away; anyone else's new file is the user's own already.
void giveOwner(int fd, const struct stat& like) {
    struct stat st;
    if (::geteuid() == 0 && ::fstat(fd, &st) == 0 && (st.st_uid != like.st_uid || st.st_gid != like.st_gid))
        (void)::fchown(fd, like.st_uid, like.st_gid);
}
void giveFolderOwner(int fd, int folder) {
    struct stat st;
    if (::geteuid() == 0 && ::fstat(folder, &st) == 0)
        giveOwner(fd, st);
}

// openAt, telling whether it made the file (`made`, with O_CREAT in `flags`) or opened what stood there.
int openOrMake(int folder, const char* name, int flags, mode_t mode, bool& made) {
    made = false;
    if (!(flags & O_CREAT) || (flags & O_EXCL)) {
        const int fd = openAt(folder, name, flags, mode);
        made = fd >= 0 && (flags & O_CREAT);
        return fd;
    }
    // Made new where nothing stands, else opened as it stands; a name that goes in between is tried again.
    for (int attempt = 0;; ++attempt) {
        int fd = openAt(folder, name, flags | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            made = fd >= 0;
            return fd;
        }
        fd = openAt(folder, name, flags & ~O_CREAT, mode);
        if (fd >= 0 || errno != ENOENT || attempt >= 100)
            return fd;
    }
}

// An opening made with O_NONBLOCK, so that it waited on no pipe, made to read and write as one opened
// without it. Answers `fd`, or -1 with errno set and the descriptor closed.
int waitingAgain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Answers -1 for an opening that failed, with errno its cause: where the system's (ENXIO, for a pipe
// without its other end or a socket) says less, the kind of what stands at `name` in `folder`
// (`atFlags` for fstatat).
int failedOpening(int folder, const char* name, int atFlags) {
    struct stat st;
    if (errno == ENXIO && ::fstatat(folder, name, &st, atFlags) == 0 && Cause::ofKind(st.st_mode))
        errno = Cause::ofKind(st.st_mode);
    return -1;
}

// Keeps an opening made with O_NONBLOCK only where it holds a regular file, which then reads and
// writes as one opened without it. Answers `fd`, or -1 with errno the cause, the descriptor closed.
int onlyRegular(int fd, int folder, const char* name, int atFlags) {
    if (fd < 0)
        return failedOpening(folder, name, atFlags);
    struct stat st;
    const int error = ::fstat(fd, &st) != 0 ? errno : Cause::ofKind(st.st_mode);
    if (error == 0)
        return waitingAgain(fd);
    ::close(fd);
    errno = error;
    return -1;
}

// A copy's failure: its error number, with the side it failed at told to a caller who asks.
int failedAt(Side side, int error, Side* failed) {
    if (failed)
        *failed = side;
    return error;
}

// Runs `copy` on the file `nativeSource` opened for reading; answers its answer, or why the file
// could not be opened.
int fromFile(const QString& nativeSource, Side* failed, const std::function<int(int)>& copy) {
    const int source = openWithoutWaiting(nativeSource);
    if (source < 0)
        return failedAt(Side::Source, errno, failed);
    const int error = copy(source);
    ::close(source);
    return error;
}

} // namespace

int openWithoutWaiting(const QString& nativePath) {
    const QByteArray path = encoded(nativePath);
    const int fd = openAt(AT_FDCWD, path.constData(), O_RDONLY | O_NONBLOCK, 0);
    return fd >= 0 ? waitingAgain(fd) : failedOpening(AT_FDCWD, path.constData(), 0);
}

int sync(int fd, const QString& nativePath) {
    if (const SyncHook hook = syncHook().get()) {
        if (const int error = hook(nativePath)) {
            errno = error;
            return error;
        }
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

int writeAll(int fd, const QString& nativePath, const char* data, qint64 size) {
    while (size > 0) {
        qint64 part = size;
        bool full = false;
        if (const SpaceHook hook = spaceHook().get()) {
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

bool File::open(const QString& nativePath, Mode mode, Writer writer) {
    close();
    // Through the door: the file is opened in its folder, judged where it really lies. A link at the
    // end (the opening refuses it) leads to the file that is written, a new file where it leads
    // nowhere yet.
    CdDrives::WritableFolder folder;
    QByteArray name;
    const int error = throughLinksAtTheEnd(nativePath, writer, [&](DoorEntry& entry) {
        if (!openIn(entry.folder.fd(), entry.name, nativePath, mode, 0666, writer))
            return m_error;
        folder = std::move(entry.folder);
        name = entry.name;
        return 0;
    });
    if (error != 0 && !isOpen()) {
        m_path = nativePath;
        m_error = error;
    }
    m_folder = std::move(folder);
    m_name = name;
    return isOpen();
}

bool File::openIn(int folder, const QByteArray& name, const QString& nativePath, Mode mode,
                  unsigned permissions, Writer writer) {
    close();
    m_path = nativePath;
    m_error = 0;
    m_mode = mode;
    m_inPlace = false;
    m_folder = {};
    m_name.clear();
    // A file is emptied only once it is known what it is (startWriting).
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW;
    switch (mode) {
    case Mode::Truncate:
        break;
    case Mode::Append:
        flags |= O_APPEND;
        break;
    case Mode::CreateNew:
        flags |= O_EXCL;
        break;
    }
    bool made = false;
    if (mode == Mode::CreateNew) {
        m_fd = openOrMake(folder, name.constData(), flags, mode_t(permissions), made);
    } else {
        // What is there may be a pipe, whose opening would wait for a reader, or a device. A file to be
        // emptied and written is opened to be read too, for a second name's sake (startWriting), where the
        // user may read it.
        int fd = -1;
        if (mode == Mode::Truncate) {
            fd = openOrMake(folder, name.constData(), (flags & ~O_WRONLY) | O_RDWR | O_NONBLOCK,
                            mode_t(permissions), made);
            if (fd < 0 && errno == EACCES)
                fd = openOrMake(folder, name.constData(), flags | O_NONBLOCK, mode_t(permissions), made);
        } else {
            fd = openOrMake(folder, name.constData(), flags | O_NONBLOCK, mode_t(permissions), made);
        }
        m_fd = onlyRegular(fd, folder, name.constData(), AT_SYMLINK_NOFOLLOW);
        if (m_fd >= 0 && !startWriting(name, mode, writer))
            close(); // with its failure kept, nothing written
    }
    if (m_fd >= 0 && made)
        giveFolderOwner(m_fd, folder);
    if (m_fd < 0)
        errno = Cause::ofRefusedWrite(errno, folder);
    return m_fd >= 0 || fail();
}

bool File::startWriting(const QByteArray& name, Mode mode, Writer writer) {
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return fail();
    if (writer != Writer::Root && RootsOwnFiles::isRootsOwnOrACdsFile(m_fd, st, name)) {
        errno = EROFS;
        return fail();
    }
    if (mode == Mode::Append)
        m_appendedFrom = st.st_size;
    if (mode != Mode::Truncate)
        return true;
    // A file of one name is emptied, unless it is empty already: emptying it anyway would make some file
    // systems (ext4) write its data out at the close, as they do for a file replaced by truncation.
    if (st.st_nlink <= 1)
        return st.st_size == 0 || ::ftruncate(m_fd, 0) == 0 || fail();
    // A file with a second name keeps what it held, by every name, until its new bytes are all down:
    // they go after its old ones, or where this user may not read it back, into memory of their own.
    m_inPlace = true;
    if ((::fcntl(m_fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
        const int held = ::memfd_create("talvo-new", MFD_CLOEXEC);
        if (held < 0)
            return fail();
        m_heldFor = m_fd;
        m_fd = held;
        m_oldEnd = 0;
        return true;
    }
    if (::lseek(m_fd, st.st_size, SEEK_SET) < 0)
        return fail();
    m_oldEnd = st.st_size;
    return true;
}

namespace {

// Writes every byte at the file's offset, asking no space hook: for bytes that overwrite bytes of the
// file, which take no more room on the disk. Answers 0 or the error number.
int overwrite(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

void File::cutBack(int fd, qint64 size) {
    const int error = errno;
    while (::ftruncate(fd, size) != 0 && errno == EINTR) {
    }
    errno = error;
}

bool File::putInPlace(int fd) {
    // The new bytes follow the old ones in the file itself, or are held in memory of their own.
    const int target = m_heldFor >= 0 ? m_heldFor : fd;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail();
    const qint64 size = st.st_size - m_oldEnd;
    // The new bytes are on the disk before the old ones go, and the room they take at the front is
    // the old bytes' (a hole in them is taken first): a disk that has no room leaves the file as it was.
    if (DiskWrite::sync(fd, m_path) != 0 ||
        (size > 0 && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
         errno != ENOSYS) ||
        ::lseek(target, 0, SEEK_SET) < 0) {
        fail();
        if (target == fd)
            cutBack(fd, m_oldEnd);
        return false;
    }
    // Front to back: what is read always lies beyond what was written.
    char buffer[1 << 16];
    for (qint64 done = 0; (target != fd || m_oldEnd > 0) && done < size;) {
        const ssize_t n =
            ::pread(fd, buffer, size_t(std::min<qint64>(sizeof buffer, size - done)), m_oldEnd + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n < 0 ? errno : EIO;
            return fail();
        }
        if (const int error = overwrite(target, buffer, n)) {
            errno = error;
            return fail();
        }
        done += n;
    }
    // What the file holds now is on the disk too, before its write is told a success.
    return (::ftruncate(target, size) == 0 && DiskWrite::sync(target, m_path) == 0) || fail();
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
    return st.st_size - std::max<qint64>(m_oldEnd, 0);
}

bool File::truncate(qint64 size) {
    if (m_fd < 0 || ::ftruncate(m_fd, std::max<qint64>(m_oldEnd, 0) + size) != 0)
        return fail();
    return true;
}

bool File::setPermissions(unsigned mode) {
    return m_fd >= 0 && ::fchmod(m_heldFor >= 0 ? m_heldFor : m_fd, mode) == 0;
}

bool File::addPermissions(unsigned bits) {
    struct stat st;
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && setPermissions((st.st_mode & 07777) | bits);
}

bool File::sync() {
    if (m_fd < 0 || DiskWrite::sync(m_fd, m_path) != 0)
        return fail();
    return true;
}

bool File::close() {
    if (m_fd < 0)
        return m_error == 0;
    const int fd = m_fd;
    m_fd = -1;
    if (m_oldEnd >= 0) {
        // A file emptied and written in place: its new bytes take the old ones' place once they are
        // all down; else they go, and it holds its old bytes.
        if (m_error == 0)
            putInPlace(fd);
        else if (m_heldFor < 0)
            cutBack(fd, m_oldEnd);
        m_oldEnd = -1;
    }
    // An append that failed is cut back to where it began, also where the system reports the failure
    // only as the file closes: a second descriptor of the same open file outlives the closing for that,
    // so that the file written is cut, not whatever its path names by now.
    int kept = -1;
    if (m_appendedFrom >= 0 && m_error != 0)
        cutBack(fd, m_appendedFrom);
    else if (m_appendedFrom >= 0)
        kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Linux closes the descriptor also when close reports a failure; it is not tried again.
    for (const int open : {fd, std::exchange(m_heldFor, -1)}) {
        if (open >= 0 && ::close(open) != 0 && errno != EINTR)
            fail();
    }
    if (kept >= 0) {
        if (m_error != 0)
            cutBack(kept, m_appendedFrom);
        ::close(kept);
    }
    m_appendedFrom = -1;
    return m_error == 0;
}

void File::discard() {
    if (m_fd >= 0 && m_error == 0) {
        errno = ECANCELED;
        fail();
    }
    close();
    if (m_mode != Mode::Append && !m_inPlace && m_folder.isOpen())
        ::unlinkat(m_folder.fd(), m_name.constData(), 0);
    m_folder = {};
}

// ---- NewFile ----------------------------------------------------------------------------------

NewFile::NewFile(QString nativeTarget, Writer writer) : m_target(std::move(nativeTarget)), m_writer(writer) {}

NewFile::~NewFile() {
    cancel();
}

bool NewFile::open(unsigned permissions) {
    cancel();
    m_error = 0;
    DoorEntry entry = throughTheDoor(m_target, m_writer);
    if (!entry.folder.isOpen()) {
        m_error = entry.folder.error();
        return false;
    }
    m_folder = std::move(entry.folder);
    m_targetName = entry.name;
    // A regular file at the target's name is what the new file takes the place of; it keeps that file's
    // owner (giveOwner).
    struct stat replaced;
    const bool replaces =
        ::fstatat(m_folder.fd(), m_targetName.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode);
    m_replacedPermissions = replaces ? std::optional<unsigned>(replaced.st_mode & 0777) : std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = besideName(m_target);
        m_tempName = encoded(m_temp.mid(m_temp.lastIndexOf(u'/') + 1));
        if (m_file.openIn(m_folder.fd(), m_tempName, m_temp, File::Mode::CreateNew, permissions)) {
            if (replaces)
                giveOwner(m_file.m_fd, replaced);
            return true;
        }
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

bool NewFile::commit(Rename rename) {
    if (m_temp.isEmpty() || m_error != 0 || !m_file.sync() || !m_file.close()) {
        cancel();
        return false;
    }
    if (::renameat(m_folder.fd(), m_tempName.constData(), m_folder.fd(), m_targetName.constData()) != 0) {
        m_error = errno;
        cancel();
        return false;
    }
    if (rename == Rename::Synced) {
        // The folder it was made in, opened for reading from the door's descriptor, which takes no fsync.
        const int folder = openAt(m_folder.fd(), ".", O_RDONLY | O_DIRECTORY, 0);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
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
    if (file.open()) {
        // Written anew, a file keeps the permission bits it had.
        if (const std::optional<unsigned> bits = file.replacedPermissions())
            file.setPermissions(*bits);
        if (file.write(bytes) && file.commit())
            return 0;
    }
    return file.error() ? file.error() : EIO;
}

int appendWhole(const QString& nativePath, const QByteArray& bytes) {
    File file;
    if (!file.open(nativePath, File::Mode::Append))
        return file.error();
    // Where they fail, what got written of them goes again as the file closes.
    file.write(bytes);
    return file.close() ? 0 : file.error();
}

namespace {

// The permission bits of a copy of `source`: its own less set-user-ID, set-group-ID and sticky bits (a
// copy from a CD must not become a program that runs as its owner). The copy is made with them, and the
// system takes away what the umask takes as it makes the file. Only a regular file is copied: a pipe
// would keep the copy waiting, a device may never end.
int copyPermissions(int source, unsigned& permissions) {
    struct stat st;
    if (::fstat(source, &st) != 0)
        return errno;
    if (const int error = Cause::ofKind(st.st_mode))
        return error;
    permissions = st.st_mode & 0777;
    return 0;
}

// Copies what `source` holds from where it stands into `file`; answers 0 or the error number, and
// the side it failed at.
template <typename Target> int copyInto(int source, Target& file, Side* failed) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failedAt(Side::Source, errno, failed);
        if (n == 0)
            return 0;
        if (!file.write(buffer, n))
            return failedAt(Side::Target, file.error(), failed);
    }
}

} // namespace

int copyFile(const QString& nativeSource, const QString& nativeTarget, Side* failed) {
    return fromFile(nativeSource, failed, [&](int source) { return copyFile(source, nativeTarget, failed); });
}

int copyFile(int source, const QString& nativeTarget, Side* failed) {
    unsigned permissions = 0;
    if (const int error = copyPermissions(source, permissions))
        return failedAt(Side::Source, error, failed);
    const DoorEntry entry = throughTheDoor(nativeTarget, Writer::OnTheDrives);
    if (!entry.folder.isOpen())
        return failedAt(Side::Target, entry.folder.error(), failed);
    File target;
    if (!target.openIn(entry.folder.fd(), entry.name, nativeTarget, File::Mode::CreateNew, permissions))
        return failedAt(Side::Target, target.error(), failed);
    int error = copyInto(source, target, failed);
    if (!target.close() && error == 0)
        error = failedAt(Side::Target, target.error(), failed);
    // A copy that failed goes again, from the folder it was made in.
    if (error != 0)
        ::unlinkat(entry.folder.fd(), entry.name.constData(), 0);
    return error;
}

int copyWhole(int source, const QString& nativeTarget, Copy copy, Side* failed) {
    unsigned permissions = 0;
    if (const int error = copyPermissions(source, permissions))
        return failedAt(Side::Source, error, failed);
    if (copy == Copy::Writable)
        permissions |= S_IWUSR;
    NewFile target(nativeTarget);
    if (!target.open(permissions))
        return failedAt(Side::Target, target.error(), failed);
    if (const int error = copyInto(source, target, failed))
        return error; // the new file goes with `target`
    return target.commit() ? 0 : failedAt(Side::Target, target.error(), failed);
}

int copyWhole(const QString& nativeSource, const QString& nativeTarget, Copy copy, Side* failed) {
    return fromFile(nativeSource, failed,
                    [&](int source) { return copyWhole(source, nativeTarget, copy, failed); });
}

int remove(const QString& nativePath, Writer writer) {
    const DoorEntry entry = throughTheDoor(nativePath, writer);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    return ::unlinkat(entry.folder.fd(), entry.name.constData(), 0) == 0 ? 0 : errno;
}

int makeFolder(const QString& nativePath, mode_t permissions, Writer writer) {
    const DoorEntry entry = throughTheDoor(nativePath, writer);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    if (::mkdirat(entry.folder.fd(), entry.name.constData(), permissions) != 0)
        return errno;
    // The folder just made, as opened again in its folder: given away only where it is the one root made.
    const int made = ::geteuid() == 0 ? openAt(entry.folder.fd(), entry.name.constData(),
                                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0)
                                      : -1;
    struct stat st;
    if (made >= 0 && ::fstat(made, &st) == 0 && st.st_uid == 0)
        giveFolderOwner(made, entry.folder.fd());
    if (made >= 0)
        ::close(made);
    return 0;
}

int removeFolder(const QString& nativePath, Writer writer) {
    const DoorEntry entry = throughTheDoor(nativePath, writer);
    if (!entry.folder.isOpen())
        return entry.folder.error();
    return ::unlinkat(entry.folder.fd(), entry.name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool keepingOwner(const QString& nativePath, const std::function<bool()>& write) {
    if (::geteuid() != 0)
        return write();
    const DoorEntry entry = throughTheDoor(nativePath, Writer::OnTheDrives);
    struct stat like;
    const bool known =
        entry.folder.isOpen() &&
        ((::fstatat(entry.folder.fd(), entry.name.constData(), &like, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(like.st_mode)) ||
         ::fstat(entry.folder.fd(), &like) == 0);
    const bool written = write();
    const int fd =
        known ? openAt(entry.folder.fd(), entry.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0) : -1;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == 0)
        giveOwner(fd, like);
    if (fd >= 0)
        ::close(fd);
    return written;
}

int mayWrite(const QString& nativePath, Writer writer) {
    return throughTheDoorToTheEnd(nativePath, writer).folder.error();
}

int openEntry(const QString& nativePath, int flags, mode_t mode, Link link, Writer writer) {
    const DoorEntry entry = link == Link::Followed ? throughTheDoorToTheEnd(nativePath, writer)
                                                   : throughTheDoor(nativePath, writer);
    if (!entry.folder.isOpen()) {
        errno = entry.folder.error();
        return -1;
    }
    const char* name = entry.name.constData();
    bool made = false;
    const int fd =
        (flags & O_PATH)
            ? openAt(entry.folder.fd(), name, flags | O_NOFOLLOW, mode)
            : onlyRegular(openOrMake(entry.folder.fd(), name, flags | O_NOFOLLOW | O_NONBLOCK, mode, made),
                          entry.folder.fd(), name, AT_SYMLINK_NOFOLLOW);
    if (fd >= 0 && made)
        giveFolderOwner(fd, entry.folder.fd());
    struct stat st;
    if (fd >= 0 && writer != Writer::Root && ::fstat(fd, &st) == 0 &&
        RootsOwnFiles::isRootsOwnOrACdsFile(fd, st, entry.name)) {
        ::close(fd);
        errno = EROFS;
        return -1;
    }
    return fd;
}

void setSpaceHook(SpaceHook hook) {
    spaceHook().set(std::move(hook));
}

void setSyncHook(SyncHook hook) {
    syncHook().set(std::move(hook));
}

} // namespace DiskWrite
