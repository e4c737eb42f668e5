#pragma once

// SQLite's own files of a database on a writable drive, opened as the system's default VFS opens them,
// except that a journal or `-wal` whose name holds a pipe, a socket or a device is refused with its
// cause instead of opened, as SQLite refuses a folder there: SQLite would open a pipe to read and wait
// for a writer that never comes. The refusal is SQLITE_CANTOPEN, with Cause::kNoRegularFile as the
// system's error number of the failure, which the connection reports as its cause.
class RegularJournalVfs {
public:
    // The VFS's name for sqlite3_open_v2, registered with SQLite at the first call (never as the
    // default one).
    static const char* name();
};
