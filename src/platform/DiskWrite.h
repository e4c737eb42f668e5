#pragma once

#include "platform/CdDrives.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// The one door through which the program puts bytes into its own files: the text log, the
// animation files, pack copies, extracted and downloaded packs, item files, and the root's own files
// (RootsOwnFiles::ownFiles) with the registry's temporary files and the folder that Qt gets for a run
// (RunFolder). Windows reports a full disk, a denied access or a
// failing device for a write as Linux does, so nothing here stands in for anything; it is here so
// that every write can name the system's cause (its error number) and so that tests can make the disk
// full. Writers that cannot go through it ask it first (mayWrite): the archive library, and QtState,
// which tells at once whether the state of the file dialogs can be kept in the root.
//
// It is also where a CD is kept read-only, whoever writes: every file opened for writing, renamed,
// removed or folder made is made in its folder as the door opened and judged it (CdDrives::
// openWritableFolder), and one on a CD fails as a write onto a read-only drive does (EROFS). The root's
// own files are kept so too: only the root's own writers (Writer::Root) reach the root's own places (the
// root's folder and what lies in it beside the drives' folders, where the root's own files lie); for
// every other writer a folder there, as opened, fails with EROFS, whatever path it was asked by (its
// own, one through a link to the root or to one of its files, or a folder where one is mounted again).
// A file opened for writing (File::open, appendWhole, openEntry) is judged as opened too, by its
// identity: one of the root's own files, or a CD's file under a second name, fails so for every other
// writer (RootsOwnFiles::isRootsOwnOrACdsFile). A file opened for writing through a link at the end of its
// path (File::open, appendWhole) is the file the link leads to, judged in its own folder; a file put in
// place whole (NewFile, writeWhole, copyWhole) replaces a link or a second name there, and remove
// removes the link or the name itself. openEntry opens through no link unless
// asked to: the root's own files that are locked or written in place go through it. What follows the
// opening acts on the opened folder or file (permissions, attributes, the removal of a failed copy, a
// cut). A name longer than any file system takes (NAME_MAX bytes) is refused at once (ENAMETOOLONG).
// A file is opened for writing or copied from only where it is a regular file, and its opening waits
// on no pipe: a folder is refused with EISDIR, a pipe, a socket or a device with Cause::kNoRegularFile.
//
// A run as root leaves the root to the user who owns it: every file or folder the door makes takes
// the owner and group of the folder it is made in, and a file put in place of another (NewFile) takes
// that file's; a file written in place keeps its own. The owner is given on what was opened (fchown),
// never by a name looked up again, and only by root, the one who can.
//
// Nothing raises. A failure answers false (or the error number) and keeps the system's error
// number of the first failure.
namespace DiskWrite {

// Who asks the door: the root's own writers (the writers of the root's own files, RootsOwnFiles, and Qt's
// run folder) may write the root's own files and places; every other writer, a writer on the machine's
// drives, is refused them (EROFS) whatever path it names.
enum class Writer { OnTheDrives, Root };

// A name for a file beside `nativeTarget` while it is written, marked as the program's own temporary
// file (PathNames::temporaryName: a leading dot, the target's name cut to fit the file system's limit
// on a name, six random letters and digits, a fixed ending). It may be taken already: whoever makes
// the file makes it as a new one and tries another name when it exists.
QString besideName(const QString& nativeTarget);

// Makes what the open file or folder holds survive a crash (fsync). Answers 0 or the error number
// (also left in errno). `nativePath` names it for the test hook.
int sync(int fd, const QString& nativePath);

// Writes every byte to an open file, going on after a write that took part of them. Answers 0, or
// the error number of the failure (also left in errno); some of the bytes may be written then.
// `nativePath` names the file for the test hook.
int writeAll(int fd, const QString& nativePath, const char* data, qint64 size);

// Which file a copy failed at: the source (opened, judged or read) or the target (made or written).
enum class Side { Source, Target };

// A file opened for writing; closed when the object goes. A file that has a second name (a hard link)
// is written in place, as Windows writes it, since its names are one file: it keeps its owner, its
// permission bits, its attributes and every name. Where it is emptied and written (Mode::Truncate), its
// new bytes go after its old ones while it is written (into memory of their own where this user may not
// read the file) and take their place only as it closes, once they are all down, the file synced then;
// where it is appended to, a failed write cuts it back as it closes. So a write that fails leaves it, by
// every name, as it was.
class File {
public:
    enum class Mode {
        Truncate,  // created when missing, emptied when present
        Append,    // created when missing; every write goes to the end
        CreateNew, // created; fails when the name exists
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // New files get the permissions that the user's umask leaves of 0666, and in a run as root the
    // owner and group of their folder.
    bool open(const QString& nativePath, Mode mode, Writer writer = Writer::OnTheDrives);
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // The file's size now; -1 when it cannot be told.
    qint64 size();
    // Cuts the file back to `size` bytes (which takes no space).
    bool truncate(qint64 size);
    // Sets the open file's permission bits, whatever its path names by now. A file system that keeps
    // no permissions refuses; that is no failure of the file.
    bool setPermissions(unsigned mode);
    // Adds permission bits to those the open file has.
    bool addPermissions(unsigned bits);
    // Makes the written bytes survive a crash.
    bool sync();
    // Answers false when the system reports a failure on closing (a write it had deferred), or one of
    // a write before; a file appended to is then cut back to where it ended when it was opened.
    bool close();
    // Ends a file opened to be made or emptied and written as failed, so that no name shows it part
    // written: a file with a second name keeps what it held, any other goes from the folder it was
    // opened in.
    void discard();

    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    // The error number of the first failure; 0 while there was none.
    int error() const { return m_error; }

private:
    friend class NewFile;
    friend int copyFile(int sourceFd, const QString& nativeTarget, Side* failed);
    // Opens the entry `name` of an opened folder, never through a link (ELOOP then); `nativePath`
    // names it for the test hook.
    bool openIn(int folder, const QByteArray& name, const QString& nativePath, Mode mode,
                unsigned permissions = 0666, Writer writer = Writer::OnTheDrives);
    // Judges the file just opened as `name` by what it is, and readies it for `mode` (see the class).
    bool startWriting(const QByteArray& name, Mode mode, Writer writer);
    // Puts the new bytes of a file emptied and written in place where its old ones were; where they
    // cannot be, it is cut back to its old bytes.
    bool putInPlace(int fd);
    static void cutBack(int fd, qint64 size);
    bool fail();

    int m_fd = -1;
    QString m_path;
    int m_error = 0;
    Mode m_mode = Mode::Truncate;
    // Where the old bytes of a file with a second name end, while it is emptied and written in place
    // (its new bytes follow them); -1 otherwise.
    qint64 m_oldEnd = -1;
    bool m_inPlace = false; // it was so written
    // The file so written where this user may not read it, while its new bytes are held in m_fd.
    int m_heldFor = -1;
    // Where a file appended to ended when it was opened, to be cut back there where a write fails.
    qint64 m_appendedFrom = -1;
    // The folder the door opened it in, and its name there (File::open).
    CdDrives::WritableFolder m_folder;
    QByteArray m_name;
};

// A file written beside its target under a name of its own and put in the target's place only once
// it is whole; until then, and when it fails, the target stays as it was. Going without `commit`
// removes what was written.
class NewFile {
public:
    explicit NewFile(QString nativeTarget, Writer writer = Writer::OnTheDrives);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // The new file gets `permissions` less what the user's umask takes away.
    bool open(unsigned permissions = 0666);
    // Sets the new file's permission bits exactly, whatever the umask (after open, before the bytes
    // that need them go in); they go with it into the target's place.
    bool setPermissions(unsigned mode) { return m_file.setPermissions(mode); }
    // The permission bits (no set-ID or sticky bit) of the regular file at the target's name that the
    // new file takes the place of, as found by open; none where none stands there. The new file has
    // that file's owner and group already, in a run as root (else the folder's, as any new file).
    std::optional<unsigned> replacedPermissions() const { return m_replacedPermissions; }
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Writes it to the disk and renames it over the target. Synced: the rename too survives a crash,
    // where the file itself must be there after one (the registry, the account file); a failure to sync
    // the folder changes nothing of what was written.
    enum class Rename { Unsynced, Synced };
    bool commit(Rename rename = Rename::Unsynced);
    void cancel();

    // The error number of the first failure (ENOSPC when `fail` was called); 0 while there was none.
    int error() const { return m_error ? m_error : m_file.error(); }
    // Ends the file as failed with a cause found before any byte reached it (ENOSPC for an entry
    // that cannot fit).
    void fail(int error);

private:
    QString m_target;
    Writer m_writer;
    QString m_temp;
    CdDrives::WritableFolder m_folder; // of the target and the file beside it
    QByteArray m_targetName;
    QByteArray m_tempName;
    std::optional<unsigned> m_replacedPermissions;
    File m_file;
    int m_error = 0;
};

// The whole file `nativePath` holds `bytes` afterwards, or it is as it was. Answers 0 or the error
// number.
int writeWhole(const QString& nativePath, const QByteArray& bytes);

// Appends `bytes` whole or not at all: when they cannot all be written, the file is cut back to its
// size before, so that no reader sees a part of them. Answers 0 or the error number.
int appendWhole(const QString& nativePath, const QByteArray& bytes);

// Opens a file for reading without waiting for a pipe's writer (O_NONBLOCK only while it opens): the
// descriptor (closed on exec), or -1 with errno set (Cause::kNoRegularFile for a socket). What it opened may
// be of any kind (a folder, a pipe, a device): who reads only regular files looks (copyFile, copyWhole).
int openWithoutWaiting(const QString& nativePath);

// Copies a file into a new file `nativeTarget` (it must not exist), with the source's permission bits
// less what the user's umask takes away (as cp gives them), never a set-user-ID, set-group-ID or
// sticky bit; a copy that fails is removed from the folder it was made in. Answers 0 or the error
// number (of the read or of the write), and where `failed` is given, the side it failed at.
int copyFile(const QString& nativeSource, const QString& nativeTarget, Side* failed = nullptr);
// The same from a file the caller holds open for reading, from where it stands: what was opened is
// copied, whatever its path names by now. A source that is no regular file is refused as a target is.
int copyFile(int sourceFd, const QString& nativeTarget, Side* failed = nullptr);

// Copies a file over `nativeTarget` whole or not at all: into a new file beside it first (NewFile),
// renamed over it once complete, with the source's permissions as copyFile gives them, and writable
// by its owner too where `copy` says so. Answers 0 or the error number, and the side as copyFile.
enum class Copy { AsTheSource, Writable };
int copyWhole(const QString& nativeSource, const QString& nativeTarget, Copy copy = Copy::AsTheSource,
              Side* failed = nullptr);
int copyWhole(int sourceFd, const QString& nativeTarget, Copy copy = Copy::AsTheSource,
              Side* failed = nullptr);

// Removes the entry that `nativePath` names (a link itself, not what it leads to). Answers 0 or the
// error number.
int remove(const QString& nativePath, Writer writer = Writer::OnTheDrives);
// Makes the folder `nativePath`, one level, with `permissions` less what the user's umask takes away,
// in a run as root with the owner and group of the folder it is made in. Answers 0 or the error number.
int makeFolder(const QString& nativePath, mode_t permissions = 0777, Writer writer = Writer::OnTheDrives);
// Removes the empty folder `nativePath` (a link there is not followed: ENOTDIR). Answers 0 or the
// error number.
int removeFolder(const QString& nativePath, Writer writer = Writer::OnTheDrives);
// For a writer that cannot go through the door and puts a whole file at `nativePath` itself (an archive
// library, writing it beside and renaming it over): runs `write`; then, in a run as root, the file it
// left there (as opened: a regular file of one name, root's) takes the owner and group of the regular
// file it replaced, else of its folder, as NewFile gives them. Answers what `write` answered.
bool keepingOwner(const QString& nativePath, const std::function<bool()>& write);
// Whether the door lets an entry be made, changed or removed at `nativePath`, for writers that
// cannot go through it (an archive library writing its own files, a database library): 0 or the
// error number (EROFS on a CD). A link at the end is judged by the file it leads to, as a write
// through it would reach that file.
int mayWrite(const QString& nativePath, Writer writer = Writer::OnTheDrives);
// Opens the entry `nativePath` of its folder as the door opened that folder, with open(2)'s `flags`
// (O_CLOEXEC and O_NOFOLLOW added) and `mode`; for a writer on the drives, what it opened must be no
// file of the root's own nor a CD's (EROFS). Refused: never through a link at the end (ELOOP then),
// for the root's own files that are locked or read and written in place. Followed: a link at the end
// is followed to the entry it leads to, judged in its own folder (for attributes set on an O_PATH
// descriptor). Short of O_PATH, only a regular file is opened, without waiting on a pipe. Answers the
// descriptor, or -1 with errno set (EROFS where the folder is on a CD, EISDIR, Cause::kNoRegularFile).
enum class Link { Refused, Followed };
int openEntry(const QString& nativePath, int flags, mode_t mode = 0666, Link link = Link::Refused,
              Writer writer = Writer::OnTheDrives);

// Tests make the disk full here: the hook is asked before each write with the file's native path
// and the number of bytes, and answers how many of them the disk takes; a write given fewer puts
// those down and then fails with ENOSPC. Empty: the disk takes everything the system takes.
using SpaceHook = std::function<qint64(const QString& nativePath, qint64 bytes)>;
void setSpaceHook(SpaceHook hook);
// Tests see each sync (DiskWrite::sync) here, with the native path of the file or folder, and make it
// fail: the hook answers 0 to let it run, or the error number it fails with.
using SyncHook = std::function<int(const QString& nativePath)>;
void setSyncHook(SyncHook hook);

} // namespace DiskWrite
