#pragma once

#include <QString>

// The single-instance rule's lock: a lock on a file in the machine root, held by the running
// instance for as long as it runs. Windows programs test for a running instance of themselves;
// here the system's file lock (flock) stands in. Taking it needs no free space: the file, once
// made, stays when the lock is released, and a lock takes no room on the disk. Only a live process
// holds it: the system releases it when its holder ends, however that ends, so no lock is ever
// left behind by a crash. The file's first line names the holder's process number (best effort:
// on a full disk the lock is held without it), for scripts that wait for the instance to end.
class InstanceLock {
public:
    enum class Result {
        Taken,         // this instance holds it now
        HeldByAnother, // a running process holds it
        Failed,        // it could not be tested (the file cannot be made or locked): see failure()
    };

    explicit InstanceLock(QString nativePath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result tryTake();
    bool isHeld() const { return m_fd >= 0; }
    // Clears the process number and lets the lock go.
    void release();

    // Why the last tryTake failed, or what it could not do beside taking the lock (writing the
    // process number): the step, the file and the system's cause. Empty when all went well.
    const QString& failure() const { return m_failure; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_failure;
};
