#pragma once

#include <QString>

#include <chrono>
#include <functional>

// The program's locks on files that other processes lock too: the settings' lock file and the
// registry file beside it (RegistryStore), the single-instance lock file (InstanceLock). Windows shares
// such a file through the share mode it is opened with, and a program that finds it in use tries again
// for a while; here the system's file lock (flock) stands in. It belongs to an open file description:
// a second descriptor opened on the same file, in this process too, is kept out by it, and the system
// lets it go when its holder ends, however that ends.
//
// A lock file is one of the root's own files: an entry of its folder, opened through the write door and
// never through a link (DiskWrite::openEntry), for reading only where writing it is refused (another
// user's). One of another kind in that place (which kinds: Replace), or one this user may not even read,
// is replaced by a new empty file of the folder, made through the door, its other names keeping what
// they hold. A lock file is locked as it is found, whatever other names it has, but written into only
// where it has none (ownFile). Once locked, its name is checked to still lead to the file locked; where it
// leads elsewhere by then (the file was removed or replaced), the file it leads to now is locked instead, so
// that every holder holds the lock of the one file the name leads to.
//
// A lock that another program may hold is tried for a bounded time, the same few seconds for every such
// lock (bound()): between tries the event loop runs (YieldHook) and the thread sleeps briefly, never
// waiting in one blocking call, so that the window answers meanwhile. Once the bound has passed the
// taking fails with Cause::kHeldByAnother, and failure() names the file and, where the system tells, the
// process that holds it. A name that led elsewhere once locked is followed within that same bound, not a
// new one: where it still leads elsewhere once the bound has passed, another program keeps working on the
// file, and the taking fails as for a held lock. Only a lock that another holds is tried again: every
// other failure of the system's lock (a file system that takes none: ENOLCK, EOPNOTSUPP, ENOSYS) ends the
// taking at once with its own cause. A take of a file that this thread holds locked already (window code
// run by a wait that holds one lock and waits for the next), bounded or a single try, fails at once with
// EDEADLK: the one held goes only once the waiting has ended.
class FileLock {
public:
    enum class Entry {
        // A lock file, made where missing; a link there (one that leads nowhere too), an empty folder,
        // a pipe, a socket, a device or a file this user may not read is replaced.
        LockFile,
        // The file itself where it is, never made nor replaced: locked only where it is a regular file
        // with no other name (whoever locks it under another name may hold it for as long as it runs);
        // anything else there, or nothing, is left unlocked, which is no failure.
        ExistingFile,
    };
    enum class Wait {
        // One try: a lock another holds fails at once with Cause::kHeldByAnother, one this thread holds
        // with EDEADLK.
        None,
        Bounded, // tried until the bound has passed
    };

    explicit FileLock(QString nativePath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the entry and locks it. Answers false with the cause in error() and failure().
    bool take(Entry entry, Wait wait = Wait::Bounded);
    void release();
    // False also after a successful take of an ExistingFile entry that was no such file.
    bool isHeld() const { return m_fd >= 0; }
    // The system's error number of the last take's failure, or Cause::kHeldByAnother; 0 after success.
    int error() const { return m_error; }
    // What failed, the file and the cause, e.g. `lock "<path>": locked by another program (process 42)`;
    // empty after success.
    const QString& failure() const { return m_failure; }

    // ---- the pieces, for a lock kept by rules of its own (InstanceLock, RunFolder)

    // A lock file as it was opened.
    struct Opened {
        int fd = -1;
        bool writable = false;
        // What could not be done and why, where anything could not: "open" (the file could not be
        // opened, or only for reading) or "write" (no file of the folder's own could be put in its place).
        const char* step = "";
        int error = 0;
        // The error number that kept the entry found there from being opened, where it was replaced or
        // should have been; 0 where nothing was replaced.
        int foundError = 0;
    };
    // Which entries in a lock file's place get a new file of the folder's own.
    enum class Replace {
        PipeSocketOrDevice, // what the door opens as no regular file
        // Those, a link (one that leads nowhere too), a folder with nothing in it and a file that this
        // user may not read.
        AnyOtherKind,
    };
    // Opens a lock file for reading and writing, made where missing, or for reading where writing it is
    // refused; replaces what `replace` names.
    static Opened openLockFile(const QString& nativePath, Replace replace);
    // Puts a new empty file of the folder in the place of the entry (a folder there only where it holds
    // nothing) and opens it for reading and writing.
    static Opened putOwnFile(const QString& nativePath);
    // Locks an open file (a folder too): 0, Cause::kHeldByAnother, EDEADLK or the system's error number.
    static int lock(int fd, Wait wait);
    // Lets the lock go and closes the descriptor; -1 afterwards.
    static void unlockAndClose(int& fd);
    // Whether the open file is a regular file with no other name.
    static bool ownFile(int fd);
    // Whether the name (a link at its end not followed) still leads to the file open as `fd`.
    static bool stillNamed(int fd, const QString& nativePath);
    // "<step> "<path>": <cause>", the cause as Cause::text names it.
    static QString failureText(const char* step, const QString& nativePath, int error);

    // How long a lock that another program holds is tried; tests shorten or lengthen it.
    static std::chrono::milliseconds bound();
    static void setBound(std::chrono::milliseconds bound);
    // Told of each take that another program's lock ended, with the file; tests count the waits by it.
    static void setHeldHook(std::function<void(const QString& nativePath)> hook);

    // Tests come in at each try of a lock (take, lock): the hook gets the open file and answers the error
    // number that this try meets instead of the system's own try, or 0 to let the system's try go on.
    using LockHook = std::function<int(int fd)>;
    static void setLockHook(LockHook hook);

private:
    bool fail(const char* step, int error, const QString& more = QString());

    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    QString m_failure;
};
