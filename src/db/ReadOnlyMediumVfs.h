#pragma once

#include <QString>

#include <functional>

struct sqlite3;

// SQLite's files of a database that lies on a read-only medium (a CD), read as SQLite reads one from
// a disc, whatever the folder would allow: nothing beside the database is made, opened for writing,
// given another owner or mode, cut or removed, and the database is read whole or not at all.
//
// - Every named file (the database, its journal, its `-wal`) is opened for reading only, without
//   waiting on a pipe, and never made; a `-wal` that is not there reads as an empty one. One that is
//   no regular file is refused. Writes, cuts and syncs into them fail, as does every removal of a file
//   that is there. Locks above SHARED are refused, so no connection starts a write or a checkpoint.
// - Shared memory is never opened: SQLite is told that the `-shm` cannot be set up, and reads the
//   `-wal`'s records into memory of its own, as from a `-shm` that a disc holds. Where the `-wal`
//   holds bytes and no `-shm` lies beside it, as on a disc that cannot be read whole, the database
//   does not open (SQLITE_CANTOPEN).
// - SQLite's tries to read a `-wal` follow each other without waiting: nothing writes there.
// - Temporary files (sorting, statement journals) are the default VFS's, in the temporary folder.
class ReadOnlyMediumVfs {
public:
    // The VFS's name for sqlite3_open_v2, registered with SQLite at the first call (never as the
    // default one).
    static const char* name();

    // Why the VFS last refused a file on this thread: the cause (Cause::kWalWithoutShm;
    // EISDIR or Cause::kNoRegularFile for a file of the database that is no regular file;
    // the system's error number for one that could not be opened: ENOENT, Cause::kMissing) and the
    // file refused. No cause where nothing was refused since `clearRefusal`.
    struct Refusal {
        int cause = 0;
        QString file;
    };
    static Refusal lastRefusal();
    static void clearRefusal();

    // Tests watch SQLite's waits between its tries here: called on the waiting thread with each wait
    // SQLite asks for and the wait the VFS made, in microseconds. Empty: nobody watches.
    using SleepHook = std::function<void(int askedMicroseconds, int madeMicroseconds)>;
    static void setSleepHook(SleepHook hook);
};
