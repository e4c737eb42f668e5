#pragma once

#include <QString>

// Copies the WAL database `source` to `target` as a copy of a running program's folder holds it: the
// changes that `statements` make lie only in the copy's `-wal`, with its `-shm` beside it where
// `withShm` (a copy that left it out lacks it). The source is put in WAL mode first, and the writer
// keeps its connection open, with no automatic checkpoint, while the files are copied. Throws
// std::runtime_error with SQLite's message where SQLite fails.
void copyWithPendingWal(const QString& source, const QString& target, const QString& statements,
                        bool withShm);

// Copies the database `source` (in rollback mode) to `target` as a copy of a running program's
// folder holds it while a large write is under way: some of the write in the copy's file already, and
// beside it the journal that undoes it, synced and not yet ended (a hot journal). The source itself
// stays as it was. Throws std::runtime_error with SQLite's message where SQLite fails.
void copyWithUnfinishedJournal(const QString& source, const QString& target);
