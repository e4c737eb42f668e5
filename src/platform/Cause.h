#pragma once

#include <QString>

#include <cerrno>

#include <sys/types.h>

// Why something failed, as one number: the system's error number (errno), or one of the program's own
// causes, numbered beyond every error number of the system. Every failure the program names, in the
// text log and on its pages alike, is named by text(), in the program's language.
namespace Cause {

// The program's own causes are numbered from here on.
constexpr int kFirstOwn = 4096;

// A pipe, a socket or a device where a file is opened to read whole, to write or to copy.
constexpr int kNoRegularFile = 4096;
// A lock that another program held past the bound of the wait (FileLock).
constexpr int kHeldByAnother = 4097;
// A file read whole that holds more than any file of its kind (BoundedRead): it counts as unreadable.
constexpr int kTooLarge = 4098;
// A file that is not there, or a folder of its path: the system's own cause.
constexpr int kMissing = ENOENT;
// A file that is no database (an empty file, read only, is none either).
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
// An archive that cannot be opened because the ZIP library itself cannot be loaded.
constexpr int kNoZipLibrary = 4107;
// A write refused because it would take a file past the bound its own reader keeps: the file stays as
// it was, and readable.
constexpr int kPastReadBound = 4108;
// A database file whose content is damaged (the engine finds its pages or structure broken).
constexpr int kDamagedDatabase = 4109;
// A table or database locked by another statement of the program's own connection.
constexpr int kLockedInProgram = 4110;
// The settings file (the registry) is damaged: it does not read as a registry file.
constexpr int kDamagedSettings = 4111;
// A text that the settings file cannot keep so that it reads back as written: a value's, or the name of
// a key or value.
constexpr int kNotKeptAsWritten = 4112;
// A zipped pack without the entry "updpack" that holds its pack database.
constexpr int kNoPackEntry = 4116;
// A file with a second name (a hard link) where the program's database keeps a file of its own (its
// journal, `-wal` or `-shm`): a write there would reach the other name's file too.
constexpr int kSecondName = 4120;
// A setting the program needs is not in the settings (named by its key and value name).
constexpr int kSettingMissing = 4124;
// A setting that should name a file holds no text (a number, bytes) to take for its path.
constexpr int kSettingNoPath = 4125;
// A file that is to be opened with the program the system associates with files of its kind, where no
// program is associated with them.
constexpr int kNoAssociatedProgram = 4130;

// Every cause of the program's own.
constexpr int kOwn[] = {kNoRegularFile,   kHeldByAnother,     kTooLarge,         kNotADatabase,
                        kWalWithoutShm,   kUnfinishedJournal, kDamagedWal,       kAccountRefused,
                        kEngine,          kNoZipLibrary,      kPastReadBound,    kDamagedDatabase,
                        kLockedInProgram, kDamagedSettings,   kNotKeptAsWritten, kNoPackEntry,
                        kSecondName,      kSettingMissing,    kSettingNoPath,    kNoAssociatedProgram};

// What an entry is opened as.
enum class OpenedAs { File, Folder };
// Why an entry of this kind (its mode as stat or lstat gives it) is not opened as `as`: ELOOP for a
// link (which is never followed where it is found); as a file, EISDIR for a folder and kNoRegularFile
// for a pipe, a socket or a device; as a folder, ENOTDIR for anything else. 0 for a regular file or a
// folder as asked.
int ofKind(mode_t mode, OpenedAs as = OpenedAs::File);
// Why a native path names no regular file (or no folder, as `as` asks), links followed as a file test
// follows them: the system's error number of looking it up (ENOENT also for a link that leads nowhere,
// EACCES for a folder on its way that the user may not enter), or ofKind of what it names; 0 for a
// regular file (a folder).
int ofPath(const QString& nativePath, OpenedAs as = OpenedAs::File);
// The cause of a write refused with `error`: a read-only medium (EROFS) where the file system of `fd`
// (the file or its folder, opened in any way) or of `nativePath` takes no writes at all, though the
// system said EACCES or EPERM: it judges a read-only mount only after the user's rights where a file is
// there. Else `error`.
int ofRefusedWrite(int error, int fd);
int ofRefusedWrite(int error, const QString& nativePath);

// The string table's text that names a cause (the program's own, and the system's error numbers
// that the program meets on its roads); 0 for an error number of the system without one.
int textId(int cause);
// The text put before the system's own text of an error number without a text of its own.
constexpr int kSystemErrorTextId = 5926;

// Where the texts come from: the string table's text n in the program's language. The program hands
// it over once at start; it may answer an empty text for one it lacks.
using TextLookup = QString (*)(int id);
// Sets the lookup (null: none) and answers the one before.
TextLookup setTextLookup(TextLookup lookup);

// The text naming a cause, for the text log and the pages alike: the string table's text of its
// own, or the system's text after "Fehler des Systems:". Without a lookup (a program without the
// string table) the system's own text of its error numbers, and "cause <number>" for the program's
// own.
QString text(int cause);

} // namespace Cause
