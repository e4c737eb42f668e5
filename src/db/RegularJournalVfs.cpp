#include "db/RegularJournalVfs.h"

#include "platform/Cause.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

#include <sys/stat.h>

namespace {

sqlite3_vfs* systemVfs(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// The cause of the last refusal on this thread, for the connection that asks why its opening failed.
thread_local int refusedCause = 0;

int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    constexpr int kBeside = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
    refusedCause = 0;
    struct stat st {};
    if (name && (flags & kBeside) && ::stat(name, &st) == 0) {
        // A folder there SQLite refuses itself.
        if (const int cause = Cause::ofKind(st.st_mode); cause == Cause::kNoRegularFile) {
            f->pMethods = nullptr;
            refusedCause = cause;
            return SQLITE_CANTOPEN;
        }
    }
    return systemVfs(vfs)->xOpen(systemVfs(vfs), name, f, flags, outFlags);
}

// The refusal's cause is told once, to the failure it ended.
int lastError(sqlite3_vfs* vfs, int size, char* text) {
    if (const int cause = std::exchange(refusedCause, 0))
        return cause;
    return systemVfs(vfs)->xGetLastError ? systemVfs(vfs)->xGetLastError(systemVfs(vfs), size, text) : errno;
}

sqlite3_vfs* registered() {
    static sqlite3_vfs* vfs = [] {
        static sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
        v.pAppData = sqlite3_vfs_find(nullptr);
        v.pNext = nullptr;
        v.zName = "talvo-regular-journal";
        v.xOpen = openFile;
        v.xGetLastError = lastError;
        sqlite3_vfs_register(&v, 0);
        return &v;
    }();
    return vfs;
}

} // namespace

const char* RegularJournalVfs::name() {
    return registered()->zName;
}
