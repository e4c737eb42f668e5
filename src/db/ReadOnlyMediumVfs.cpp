#include "db/ReadOnlyMediumVfs.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One file of a database on a read-only medium. SQLite hands over raw memory of the VFS's
// szOsFile bytes, so this stays a plain structure.
struct MediumFile {
    sqlite3_file base;
    int fd;           // -1: a `-wal` that is not there, read as an empty one
    const char* name; // the database's name (main files only); SQLite keeps it until xClose
};

MediumFile* medium(sqlite3_file* f) {
    return reinterpret_cast<MediumFile*>(f);
}

sqlite3_vfs* defaultVfs();

ReadOnlyMediumVfs::Refusal& refusal() {
    thread_local ReadOnlyMediumVfs::Refusal last;
    return last;
}

void refuse(int cause, const char* file) {
    refusal() = {cause, QFile::decodeName(file)};
}

std::mutex& sleepHookMutex() {
    static std::mutex mutex;
    return mutex;
}

ReadOnlyMediumVfs::SleepHook& sleepHook() {
    static ReadOnlyMediumVfs::SleepHook hook;
    return hook;
}

bool exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

int closeFile(sqlite3_file* f) {
    MediumFile* m = medium(f);
    if (m->fd >= 0)
        ::close(m->fd);
    m->fd = -1;
    return SQLITE_OK;
}

int readFile(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    MediumFile* m = medium(f);
    char* out = static_cast<char*>(buffer);
    int got = 0;
    while (got < amount && m->fd >= 0) {
        const ssize_t n = ::pread(m->fd, out + got, static_cast<size_t>(amount - got), offset + got);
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

int refuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_IOERR_WRITE;
}

int refuseTruncate(sqlite3_file*, sqlite3_int64) {
    return SQLITE_IOERR_TRUNCATE;
}

int refuseSync(sqlite3_file*, int) {
    return SQLITE_IOERR_FSYNC;
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    MediumFile* m = medium(f);
    *size = 0;
    if (m->fd < 0)
        return SQLITE_OK;
    struct stat st {};
    if (::fstat(m->fd, &st) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = st.st_size;
    return SQLITE_OK;
}

// Readers need no lock against each other, and nothing writes here.
int lock(sqlite3_file*, int level) {
    return level <= SQLITE_LOCK_SHARED ? SQLITE_OK : SQLITE_READONLY;
}

int unlock(sqlite3_file*, int) {
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*) {
    return 4096;
}

int deviceCharacteristics(sqlite3_file*) {
    return 0;
}

// SQLite's answer for a `-shm` that can be read but not set up: it then reads the `-wal` into memory
// of its own. A `-wal` that holds bytes is read only beside its `-shm`, as from a disc.
int shmMap(sqlite3_file* f, int, int, int, void volatile** region) {
    MediumFile* m = medium(f);
    *region = nullptr;
    struct stat wal {};
    const QByteArray shm = QByteArray(m->name) + "-shm";
    if (::stat(sqlite3_filename_wal(m->name), &wal) == 0 && wal.st_size > 0 && !exists(shm.constData())) {
        refuse(Cause::kWalWithoutShm, m->name);
        return SQLITE_CANTOPEN;
    }
    return SQLITE_READONLY_CANTINIT;
}

int shmLock(sqlite3_file*, int, int, int) {
    return SQLITE_OK;
}

void shmBarrier(sqlite3_file*) {}

int shmUnmap(sqlite3_file*, int) {
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    2, // shared memory, no memory mapping
    closeFile, readFile, refuseWrite,       refuseTruncate, refuseSync, fileSize,
    lock,      unlock,   checkReservedLock, fileControl,    sectorSize, deviceCharacteristics,
    shmMap,    shmLock,  shmBarrier,        shmUnmap,       nullptr,    nullptr,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    constexpr int kNamed =
        SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
    if (!name || !(flags & kNamed))
        return defaultVfs()->xOpen(defaultVfs(), name, f, flags, outFlags);
    MediumFile* m = medium(f);
    m->base.pMethods = nullptr;
    // Not blocking: a pipe in a file's place is refused below instead of waited on.
    const int fd = DiskWrite::openWithoutWaiting(QFile::decodeName(name));
    if (fd < 0 && !(errno == ENOENT && (flags & SQLITE_OPEN_WAL))) {
        refuse(errno, name);
        return SQLITE_CANTOPEN;
    }
    struct stat st {};
    if (const int cause = fd < 0 ? 0 : ::fstat(fd, &st) != 0 ? errno : Cause::ofKind(st.st_mode)) {
        ::close(fd);
        refuse(cause, name);
        return SQLITE_CANTOPEN;
    }
    m->fd = fd;
    m->name = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
    m->base.pMethods = &kMethods;
    if (outFlags)
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int deleteFile(sqlite3_vfs*, const char* name, int) {
    return exists(name) ? SQLITE_IOERR_DELETE : SQLITE_IOERR_DELETE_NOENT;
}

int accessFile(sqlite3_vfs*, const char* name, int flags, int* result) {
    if (flags == SQLITE_ACCESS_READWRITE) {
        *result = 0;
        return SQLITE_OK;
    }
    return defaultVfs()->xAccess(defaultVfs(), name, flags, result);
}

// SQLite waits between its tries to read a `-wal` whose state it takes for a writer's work under way.
// Nothing writes on a read-only medium, so a state that does not hold once holds never: each try is
// made at once, and a damaged `-wal` fails after SQLite's bounded number of tries without waiting.
int noWait(sqlite3_vfs*, int asked) {
    const int made = 0;
    const std::lock_guard lock(sleepHookMutex());
    if (const ReadOnlyMediumVfs::SleepHook& hook = sleepHook())
        hook(asked, made);
    return made;
}

sqlite3_vfs* registered() {
    static sqlite3_vfs* vfs = [] {
        static sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
        v.pAppData = sqlite3_vfs_find(nullptr);
        v.pNext = nullptr;
        v.zName = "talvo-readonly-medium";
        v.szOsFile = std::max(v.szOsFile, static_cast<int>(sizeof(MediumFile)));
        v.xOpen = openFile;
        v.xDelete = deleteFile;
        v.xAccess = accessFile;
        v.xSleep = noWait;
        sqlite3_vfs_register(&v, 0);
        return &v;
    }();
    return vfs;
}

sqlite3_vfs* defaultVfs() {
    return static_cast<sqlite3_vfs*>(registered()->pAppData);
}

} // namespace

const char* ReadOnlyMediumVfs::name() {
    return registered()->zName;
}

ReadOnlyMediumVfs::Refusal ReadOnlyMediumVfs::lastRefusal() {
    return refusal();
}

void ReadOnlyMediumVfs::clearRefusal() {
    refusal() = {};
}

void ReadOnlyMediumVfs::setSleepHook(SleepHook hook) {
    const std::lock_guard lock(sleepHookMutex());
    sleepHook() = std::move(hook);
}
