#pragma once

// Why a database did not open, where the system has no error number for it. The database layer gives
// one as its fault's system error (RuntimeError::systemError), beside the system's own numbers (EROFS:
// a write into a database on a read-only medium; EISDIR and DiskWrite::kNoRegularFile: a folder, or a
// pipe, socket or device, where a file of the database should be). Beyond every error number of the
// system; core/modRes::causeText names each in the user's language.
namespace DatabaseCause {

// The file is not there.
constexpr int kMissing = 4100;
// The file is no database (an empty file, read only, is none either).
constexpr int kNotADatabase = 4101;
// On a read-only medium: the `-wal` holds changes, but no `-shm` lies beside it (ReadOnlyMediumVfs).
constexpr int kWalWithoutShm = 4102;
// The journal of a write that did not end lies beside the database, and a reader that may not write
// (on a read-only medium, or opened read only) cannot undo it.
constexpr int kUnfinishedJournal = 4103;
// On a read-only medium: the `-wal` is damaged, so what the database holds cannot be read from it.
constexpr int kDamagedWal = 4104;
// The workgroup file does not hold the account, or not with that password.
constexpr int kAccountRefused = 4105;
// The database engine's own failure; the fault's description is its message.
constexpr int kEngine = 4106;

} // namespace DatabaseCause
