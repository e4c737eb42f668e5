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
// user's). One of another kind in that place (which kinds: Replace) is replaced by a new empty file of
// the folder, made through the door, its other names keeping what they hold. A lock file is locked as it is
// found, whatever other names it has, but written into only where it has none (ownFile). Once locked, its
// name is checked to still lead to the file locked; where it leads elsewhere by then (the file was removed or
// replaced), the file it leads to now is locked instead, so that every holder holds the lock of the one file
// the name leads to.
//
// A lock that another program may hold is tried for a bounded time, the same few seconds for every such
// lock (bound()): between tries the event loop runs (YieldHook) and the thread sleeps briefly, never
// waiting in one blocking call, so that the window answers meanwhile. Once the bound has passed the
// taking fails with kHeldByAnother, and failure() names the file and, where the system tells, the
// process that holds it. A bounded take of a file that this thread holds locked already (window code
// run by a wait that holds one lock and waits for the next) fails at once with EDEADLK: the one held
// goes only once the waiting has ended.
class FileLock {
public:
    // The cause of a lock that another program held past the bound: a number beyond every error number
    // of the system, as DiskWrite::kNoRegularFile is. DiskWrite::causeText names it.
    static constexpr int kHeldByAnother = 4097;

    enum class Entry {
        // A lock file, made where missing; a link there (one that leads nowhere too), an empty folder,
        // a pipe, a socket or a device is replaced.
        LockFile,
        // A file that is there, locked only where it is a regular file with no other name (whoever locks
        // it under another name may hold it for as long as it runs); anything else there is left
        // unlocked, which is no failure.
        OwnFileOnly,
    };
    enum class Wait {
        None,    // one try: a lock another holds fails at once with kHeldByAnother
        Bounded, // tried until the bound has passed
    };

    explicit FileLock(QString nativePath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the entry and locks it. Answers false with the cause in error() and failure().
    bool take(Entry entry, Wait wait = Wait::Bounded);
    void release();
    // False also after a successful take of an OwnFileOnly entry that was no such file.
    bool isHeld() const { return m_fd >= 0; }
    // The system's error number of the last take's failure, or kHeldByAnother; 0 after success.
    int error() const { return m_error; }
    // What failed, the file and the cause, e.g. `lock "<path>": locked by another program (process 42)`;
    // empty after success.
    const QString& failure() const { return m_failure; }

    // ---- the pieces, for a lock kept by rules of its own (InstanceLock)

    // A lock file as it was opened.
    struct Opened {
        int fd = -1;
        bool writable = false;
        // What could not be done and why, where anything could not: "open" (the file could not be
        // opened, or only for reading) or "write" (no file of the folder's own could be put in its place).
        const char* step = "";
        int error = 0;
        // Why the file found there was not opened, where it was replaced or should have been.
        int found = 0;
    };
    // Which entries in a lock file's place get a new file of the folder's own.
    enum class Replace {
        NoFile,       // a pipe, a socket or a device, which the door opens as no file
        AnyOtherKind, // those, a link (one that leads nowhere too) and a folder with nothing in it
    };
    // Opens a lock file for reading and writing, made where missing, or for reading where writing it is
    // refused; replaces what `replace` names.
    static Opened openLockFile(const QString& nativePath, Replace replace);
    // Puts a new empty file of the folder in the place of the entry (a folder there only where it holds
    // nothing) and opens it for reading and writing.
    static Opened putOwnFile(const QString& nativePath);
    // Locks an open file: 0, kHeldByAnother, EDEADLK or the system's error number.
    static int lock(int fd, Wait wait);
    // Lets the lock go and closes the descriptor; -1 afterwards.
    static void unlockAndClose(int& fd);
    // Whether the open file is a regular file with no other name.
    static bool ownFile(int fd);
    // Whether the name (a link at its end not followed) still leads to the file open as `fd`.
    static bool stillNamed(int fd, const QString& nativePath);
    // "<step> "<path>": <cause>", the cause as DiskWrite::causeText gives it.
    static QString failureText(const char* step, const QString& nativePath, int error);

    // How long a lock that another program holds is tried; tests shorten or lengthen it.
    static std::chrono::milliseconds bound();
    static void setBound(std::chrono::milliseconds bound);
    // Told of each take that another program's lock ended, with the file; tests count the waits by it.
    static void setHeldHook(std::function<void(const QString& nativePath)> hook);

private:
    bool fail(const char* step, int error, const QString& more = QString());

    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    QString m_failure;
};
