#pragma once

#include <QString>

// The single-instance rule's lock, held by the running instance for as long as it runs. Windows
// programs test for a running instance of themselves; here the system's file lock (flock) stands in,
// taken on the folder that holds the lock file (the machine root), opened for reading only. Whatever
// becomes of the lock file (deleted, replaced by another file or a link, not writable for this user),
// the folder stays the same one while the program's files are in it, so a second start is kept out.
// Taking it needs no free space and no write access, and only a live process holds it: the system
// releases it when its holder ends, however that ends, so no lock is ever left behind by a crash.
//
// The lock file beside it names the holder's process number on its first line (best effort: on a full
// disk, or where the file cannot be written, the lock is held without it), for scripts that wait for
// the instance to end. It is an entry of the folder, opened through the write door and never through
// a link (DiskWrite::openEntry): a link there, a folder there, or a root folder on a CD costs the
// number, not the lock. Only a regular file with no other name is written: a file with a second name (a
// hard link to the registry file) or a pipe, socket or device there is replaced by a new file of the
// folder, its other names keeping what they held; where that cannot be made (a full disk) the lock is
// held without the number. The file is locked too, as earlier versions locked only the file: one of them
// still running keeps this one out, and this one keeps them out. Both locks are tried once, never waited
// for (FileLock::Wait::None): another instance that holds them runs on.
class InstanceLock {
public:
    enum class Result {
        Taken,         // this instance holds it now
        HeldByAnother, // a running process holds it
        Failed,        // it could not be tested (the folder cannot be opened or locked): see failure()
    };

    explicit InstanceLock(QString nativePath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result tryTake();
    bool isHeld() const { return m_folderFd >= 0; }
    // Clears the process number and lets the lock go.
    void release();

    // Why the last tryTake failed, or what it could not do beside taking the lock (writing the
    // process number): the step, the file and the system's cause. Empty when all went well.
    const QString& failure() const { return m_failure; }

private:
    void fail(const char* step, const QString& path, int error);
    // Opens and locks the lock file and writes the process number into it.
    Result takeFile();
    void writeNumber();

    QString m_path;
    int m_folderFd = -1;
    int m_fileFd = -1;
    QString m_failure;
};
