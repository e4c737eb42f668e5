#pragma once

#include <QString>

// A database on a writable drive with SQLite's own files beside it, opened as the system's default VFS
// opens them, except that no file of it takes a write meant for another. The database file, as the
// system's VFS opened it for writing, is judged as the write door judges a file it opened: one of the
// root's own files or a CD's file under a second name here (RootsOwnFiles) is opened for reading only,
// and a write into it fails as one onto a read-only drive (keptFromWrites); a user's file with a second
// name is written in place. Its journal, `-wal` or super-journal is opened here, never through a link,
// and one that is a link, a folder, a pipe, a socket or a device, or a file with a second name (a hard
// link, whose other name would take the journal's bytes and, for root, the database's owner), is
// refused with its cause instead of opened; what was opened is what is judged. A new one takes its
// database's permission bits, and where the process is root its database's owner, as SQLite gives
// them. SQLite opens the `-shm` itself: what stands at its name is judged in the same way just before
// SQLite's first mapping of it (a window remains between the two), and refused in the same way.
// A refusal is SQLITE_CANTOPEN, with its cause (Cause::ofKind's, or Cause::kSecondName) as the
// system's error number of the failure, which the connection reports as its cause.
class WritableDriveVfs {
public:
    // The VFS's name for sqlite3_open_v2, registered with SQLite at the first call (never as the
    // default one).
    static const char* name();

    // What follows the database's name in the name of the file beside it ("-journal", "-wal", "-shm")
    // that this thread's last refusal refused with `cause`, where that file was one of the database
    // `database` (as SQLite names it: sqlite3_db_filename); empty where the last refusal was another's.
    static QString refusedBeside(const char* database, int cause);

    // Whether this thread's last opening of a database file, `database` as SQLite names it, opened it
    // for reading only since the write door keeps it from the drives' writers (EROFS for a write).
    static bool keptFromWrites(const char* database);
};
