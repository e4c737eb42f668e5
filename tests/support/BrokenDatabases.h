#pragma once

#include <QString>

#include <vector>

// The ways a database lies where it cannot be opened, and the cause the program names for each.
enum class BrokenLayout {
    WalWithoutShm,     // WAL mode, changes in its `-wal`, no `-shm` beside it
    UnfinishedJournal, // rollback mode, the journal of a write under way beside it (a hot journal)
    DamagedWal,        // WAL mode, changes in its `-wal`, the `-shm` beside it, the `-wal`'s header damaged
    Pipe,              // a pipe in the database file's place
    PipeAsWal,         // WAL mode, a pipe in its `-wal`'s place
    NotADatabase,      // a file of bytes that are no database
};

struct BrokenCase {
    BrokenLayout layout;
    const char* what;
    int cause; // on a CD: the fault's system error (Cause::kNotADatabase and the like, Cause::kNoRegularFile)
};

// Every layout, for tables of cases.
const std::vector<BrokenCase>& brokenCases();

// Lays at `target` (a native path, whose folder exists) a copy of the database `source` in rollback
// mode, broken as `layout` says; the source stays as it was. Answers false where it cannot be laid.
bool layBroken(BrokenLayout layout, const QString& source, const QString& target);
