#include "db/WritableDriveVfs.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RootsOwnFiles.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

sqlite3_vfs* systemVfs(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// The last refusal on this thread and the database whose file it refused, for the connection that asks
// which file failed; and its cause, told once to the failure it ended (lastError).
struct LastRefusal {
    int cause = 0;
    QByteArray database;
    QByteArray file;
};
thread_local LastRefusal lastRefusal;
thread_local int untoldCause = 0;

int refuse(int cause, const char* database, const char* file) {
    lastRefusal = {cause, QByteArray(database), QByteArray(file)};
    untoldCause = cause;
    errno = cause < Cause::kFirstOwn ? cause : EINVAL;
    return SQLITE_CANTOPEN;
}

// Why a file opened (or named, by an O_PATH descriptor) beside a database takes no write: a link, a
// folder, a pipe, a socket or a device, or a file with a second name, which a write would reach under
// that name too. 0 for a regular file with one name.
int refusalOf(const struct stat& st) {
    if (const int cause = Cause::ofKind(st.st_mode))
        return cause;
    return st.st_nlink > 1 ? Cause::kSecondName : 0;
}

// The judgement of what stands at `path` before it is opened, so that nothing is opened that waits or
// acts on being opened (a pipe, a device): 0 where nothing stands there or a regular file with one name.
int refusalAt(const char* path) {
    const int fd = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0; // nothing there, or a folder on the way refused: the opening meets it itself
    struct stat st {};
    const int cause = ::fstat(fd, &st) == 0 ? refusalOf(st) : 0;
    ::close(fd);
    return cause;
}

// --- the journal, `-wal` and super-journal, opened here ---------------------------------------------

// A journal, `-wal` or super-journal beside a database. SQLite hands over raw memory of the VFS's
// szOsFile bytes, so this stays a plain structure.
struct BesideFile {
    sqlite3_file base;
    int fd;
    bool syncFolder;  // made here: its folder is synced once with the file, so that the new name holds
    const char* name; // SQLite keeps it until the file is closed
};

BesideFile* beside(sqlite3_file* f) {
    return reinterpret_cast<BesideFile*>(f);
}

int closeBeside(sqlite3_file* f) {
    BesideFile* b = beside(f);
    if (b->fd >= 0)
        ::close(b->fd);
    b->fd = -1;
    return SQLITE_OK;
}

int readBeside(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    char* out = static_cast<char*>(buffer);
    int got = 0;
    while (got < amount) {
        const ssize_t n = ::pread(beside(f)->fd, out + got, static_cast<size_t>(amount - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SQLITE_IOERR_READ;
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    if (got == amount)
        return SQLITE_OK;
    std::memset(out + got, 0, static_cast<size_t>(amount - got));
    return SQLITE_IOERR_SHORT_READ;
}

// As the system's VFS: a disk without room (or a write that stops short) is SQLITE_FULL.
int writeBeside(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    const char* in = static_cast<const char*>(buffer);
    int put = 0;
    while (put < amount) {
        const ssize_t n = ::pwrite(beside(f)->fd, in + put, static_cast<size_t>(amount - put), offset + put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != ENOSPC && errno != EDQUOT)
            return SQLITE_IOERR_WRITE;
        if (n <= 0)
            return SQLITE_FULL;
        put += static_cast<int>(n);
    }
    return SQLITE_OK;
}

int truncateBeside(sqlite3_file* f, sqlite3_int64 size) {
    while (::ftruncate(beside(f)->fd, size) != 0) {
        if (errno != EINTR)
            return SQLITE_IOERR_TRUNCATE;
    }
    return SQLITE_OK;
}

int syncBeside(sqlite3_file* f, int flags) {
    BesideFile* b = beside(f);
    const int done = (flags & SQLITE_SYNC_DATAONLY) ? ::fdatasync(b->fd) : ::fsync(b->fd);
    if (done != 0)
        return SQLITE_IOERR_FSYNC;
    if (b->syncFolder) {
        b->syncFolder = false;
        QByteArray path(b->name);
        const char* folderName = ::dirname(path.data());
        const int folder = ::open(folderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            DiskWrite::sync(folder, QFile::decodeName(folderName));
            ::close(folder);
        }
    }
    return SQLITE_OK;
}

int sizeBeside(sqlite3_file* f, sqlite3_int64* size) {
    struct stat st {};
    *size = 0;
    if (::fstat(beside(f)->fd, &st) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = st.st_size;
    return SQLITE_OK;
}

// SQLite locks the database (and its `-shm`), never the files beside it.
int lockBeside(sqlite3_file*, int) {
    return SQLITE_OK;
}

int checkReservedBeside(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int controlBeside(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int sectorSizeBeside(sqlite3_file*) {
    return 4096;
}

int characteristicsBeside(sqlite3_file*) {
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

const sqlite3_io_methods kBesideMethods = {
    1,
    closeBeside,
    readBeside,
    writeBeside,
    truncateBeside,
    syncBeside,
    sizeBeside,
    lockBeside,
    lockBeside,
    checkReservedBeside,
    controlBeside,
    sectorSizeBeside,
    characteristicsBeside,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Opens a journal, `-wal` or super-journal as the system's VFS does (a new one with its database's
// permission bits, and owner where the process is root), but never through a link, never a file that is
// no regular file or has a second name, and a file that is there is judged by what was opened.
int openBeside(const char* name, sqlite3_file* f, int flags, int* outFlags) {
    BesideFile* b = beside(f);
    b->base.pMethods = nullptr;
    b->fd = -1;
    b->syncFolder = false;
    b->name = name;
    const bool journalOrWal = flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL);
    const char* database = journalOrWal ? sqlite3_filename_database(name) : name;
    // A new journal or `-wal` takes its database's permission bits and owner, as SQLite gives them.
    struct stat db {};
    mode_t mode = 0644;
    const bool likeDatabase = journalOrWal && ::stat(database, &db) == 0;
    if (likeDatabase)
        mode = db.st_mode & 0777;
    const bool readWrite = flags & SQLITE_OPEN_READWRITE;
    const bool create = readWrite && (flags & SQLITE_OPEN_CREATE);
    const int opening = (readWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE;
    int fd = create ? ::open(name, opening | O_CREAT | O_EXCL, mode) : -1;
    const bool made = fd >= 0;
    if (!made && create && errno != EEXIST) {
        const int error = errno;
        if (::faccessat(AT_FDCWD, name, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that takes no new file: as the system's VFS says it, so that the folder is named.
            if (error == EACCES)
                return SQLITE_READONLY_DIRECTORY;
            errno = error;
            return SQLITE_CANTOPEN;
        }
    }
    if (!made && (flags & SQLITE_OPEN_EXCLUSIVE))
        return SQLITE_CANTOPEN;
    if (!made) {
        if (const int cause = refusalAt(name))
            return refuse(cause, database, name);
        fd = ::open(name, opening | O_NONBLOCK);
        // One the user may only read is read, as the system's VFS reads it.
        if (fd < 0 && readWrite && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
            fd = ::open(name, (opening & ~O_RDWR) | O_RDONLY | O_NONBLOCK);
        }
        if (fd < 0)
            return errno == ELOOP ? refuse(ELOOP, database, name) : SQLITE_CANTOPEN;
        struct stat st {};
        const int cause = ::fstat(fd, &st) != 0 ? errno : refusalOf(st);
        if (cause) {
            ::close(fd);
            return refuse(cause, database, name);
        }
    }
    if (made) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != mode)
            ::fchmod(fd, mode); // the umask took bits away
        b->syncFolder = true;
    }
    // Root gives the file its database's owner, so that the database's user can use it; this file has
    // no other name that would change owner with it.
    if (likeDatabase && ::geteuid() == 0 && readWrite)
        (void)::fchown(fd, db.st_uid, db.st_gid);
    b->fd = fd;
    b->base.pMethods = &kBesideMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

// --- the database itself: the system's, judged as it opened it, its `-shm` judged before ------------

// The database file, opened by the system's VFS into the memory behind this structure. SQLite aligns
// the memory it gives a file to 8 bytes only, so the structure asks no more, and its size keeps the
// system's file behind it aligned alike.
struct MainFile {
    sqlite3_file base;
    const char* name; // SQLite keeps it until the file is closed
    bool shmJudged;   // the `-shm` was judged since the last unmapping
};
static_assert(alignof(MainFile) <= 8 && sizeof(MainFile) % 8 == 0);

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<MainFile*>(f) + 1);
}

const sqlite3_io_methods* realMethods(sqlite3_file* f) {
    return real(f)->pMethods;
}

int mainClose(sqlite3_file* f) {
    const int rc = realMethods(f)->xClose(real(f));
    f->pMethods = nullptr;
    return rc;
}
int mainRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return realMethods(f)->xRead(real(f), b, n, o);
}
int mainWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return realMethods(f)->xWrite(real(f), b, n, o);
}
int mainTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realMethods(f)->xTruncate(real(f), size);
}
int mainSync(sqlite3_file* f, int flags) {
    return realMethods(f)->xSync(real(f), flags);
}
int mainSize(sqlite3_file* f, sqlite3_int64* size) {
    return realMethods(f)->xFileSize(real(f), size);
}
int mainLock(sqlite3_file* f, int level) {
    return realMethods(f)->xLock(real(f), level);
}
int mainUnlock(sqlite3_file* f, int level) {
    return realMethods(f)->xUnlock(real(f), level);
}
int mainCheckReserved(sqlite3_file* f, int* out) {
    return realMethods(f)->xCheckReservedLock(real(f), out);
}
int mainControl(sqlite3_file* f, int op, void* arg) {
    return realMethods(f)->xFileControl(real(f), op, arg);
}
int mainSectorSize(sqlite3_file* f) {
    return realMethods(f)->xSectorSize(real(f));
}
int mainCharacteristics(sqlite3_file* f) {
    return realMethods(f)->xDeviceCharacteristics(real(f));
}

// SQLite opens the `-shm` itself, through no VFS call, at the first mapping: it is judged before,
// and one that is a link, no regular file or a file with a second name is refused there.
int mainShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** region) {
    auto* m = reinterpret_cast<MainFile*>(f);
    if (!m->shmJudged) {
        const QByteArray shm = QByteArray(m->name) + "-shm";
        if (const int cause = refusalAt(shm.constData())) {
            *region = nullptr;
            return refuse(cause, m->name, shm.constData());
        }
        m->shmJudged = true;
    }
    return realMethods(f)->xShmMap(real(f), page, size, extend, region);
}
int mainShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realMethods(f)->xShmLock(real(f), offset, n, flags);
}
void mainShmBarrier(sqlite3_file* f) {
    realMethods(f)->xShmBarrier(real(f));
}
int mainShmUnmap(sqlite3_file* f, int deleteFlag) {
    reinterpret_cast<MainFile*>(f)->shmJudged = false;
    return realMethods(f)->xShmUnmap(real(f), deleteFlag);
}
int mainFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** pp) {
    return realMethods(f)->xFetch(real(f), offset, amount, pp);
}
int mainUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return realMethods(f)->xUnfetch(real(f), offset, p);
}

const sqlite3_io_methods kMainMethods = {
    3,
    mainClose,
    mainRead,
    mainWrite,
    mainTruncate,
    mainSync,
    mainSize,
    mainLock,
    mainUnlock,
    mainCheckReserved,
    mainControl,
    mainSectorSize,
    mainCharacteristics,
    mainShmMap,
    mainShmLock,
    mainShmBarrier,
    mainShmUnmap,
    mainFetch,
    mainUnfetch,
};

// The system's VFS opens the database file through its system call "open", which is wrapped here so
// that the file it opened for writing is judged by what was opened. One that the write door keeps from
// the drives' writers is not handed over: the system's VFS then opens it for reading only, as it opens a
// file the user may not write.
using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;
thread_local bool judgingMain = false;
thread_local QByteArray mainKept; // the database file that this thread's last opening kept from writes

int judgedOpen(const char* path, int flags, int mode) {
    const int fd = systemOpen(path, flags, mode);
    if (fd < 0 || !judgingMain || (flags & O_ACCMODE) == O_RDONLY)
        return fd;
    struct stat st {};
    const char* slash = std::strrchr(path, '/');
    if (::fstat(fd, &st) == 0 &&
        RootsOwnFiles::isRootsOwnOrACdsFile(fd, st, QByteArray(slash ? slash + 1 : path))) {
        ::close(fd);
        mainKept = path;
        errno = EROFS;
        return -1;
    }
    return fd;
}

int openMain(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* m = reinterpret_cast<MainFile*>(f);
    m->base.pMethods = nullptr;
    m->name = name;
    m->shmJudged = false;
    mainKept.clear();
    // The system's VFS gives its files methods of version 3 (shared memory and memory mapping), which
    // are passed on as they are.
    judgingMain = systemOpen != nullptr;
    const int rc = systemVfs(vfs)->xOpen(systemVfs(vfs), name, real(f), flags, outFlags);
    judgingMain = false;
    if (real(f)->pMethods)
        m->base.pMethods = &kMainMethods;
    return rc;
}

int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    constexpr int kBeside = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
    untoldCause = 0;
    if (name && (flags & kBeside))
        return openBeside(name, f, flags, outFlags);
    if (name && (flags & SQLITE_OPEN_MAIN_DB))
        return openMain(vfs, name, f, flags, outFlags);
    return systemVfs(vfs)->xOpen(systemVfs(vfs), name, f, flags, outFlags);
}

// The refusal's cause is told once, to the failure it ended.
int lastError(sqlite3_vfs* vfs, int size, char* text) {
    if (const int cause = std::exchange(untoldCause, 0))
        return cause;
    return systemVfs(vfs)->xGetLastError ? systemVfs(vfs)->xGetLastError(systemVfs(vfs), size, text) : errno;
}

sqlite3_vfs* registered() {
    static sqlite3_vfs* vfs = [] {
        static sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
        v.pAppData = sqlite3_vfs_find(nullptr);
        v.pNext = nullptr;
        v.zName = "talvo-writable-drive";
        sqlite3_vfs* system = systemVfs(&v);
        if (system->iVersion >= 3 && system->xGetSystemCall && system->xSetSystemCall) {
            systemOpen = reinterpret_cast<OpenCall>(system->xGetSystemCall(system, "open"));
            if (systemOpen)
                system->xSetSystemCall(system, "open", reinterpret_cast<sqlite3_syscall_ptr>(judgedOpen));
        }
        v.szOsFile = std::max(static_cast<int>(sizeof(BesideFile)),
                              static_cast<int>(sizeof(MainFile)) + systemVfs(&v)->szOsFile);
        v.xOpen = openFile;
        v.xGetLastError = lastError;
        sqlite3_vfs_register(&v, 0);
        return &v;
    }();
    return vfs;
}

} // namespace

const char* WritableDriveVfs::name() {
    return registered()->zName;
}

QString WritableDriveVfs::refusedBeside(const char* database, int cause) {
    const QByteArrayView file(lastRefusal.file);
    if (!database || !lastRefusal.cause || lastRefusal.cause != cause || lastRefusal.database != database ||
        !file.startsWith(database))
        return QString();
    return QFile::decodeName(lastRefusal.file.mid(lastRefusal.database.size()));
}

bool WritableDriveVfs::keptFromWrites(const char* database) {
    return database && !mainKept.isEmpty() && mainKept == database;
}
