#pragma once

#include <QString>

#include <sys/types.h>

// Another program holding a file's lock: a child process that opens the file for reading, takes its
// flock and holds it until the holder goes (or it is released), as a program does that keeps a file
// locked for as long as it runs. Its watchdog ends it after `watchdogSeconds` even when the test that
// started it hangs, letting the lock go: a wait that lasts that long finds the lock free.
class LockHolder {
public:
    explicit LockHolder(const QString& nativePath, unsigned watchdogSeconds = 120);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the child took the lock and holds it.
    bool holds() const { return m_holding; }
    // Whether it still runs, holding the lock (its watchdog has not ended it).
    bool stillHolds();
    pid_t pid() const { return m_pid; }
    // Whether the system's record of locks (/proc/locks) names the child as the holder of a flock on the
    // file, known by the device and inode that stat gives: where it does, a failure to take the lock can
    // name the process.
    bool listedBySystem() const;
    // Ends the child; the lock goes with it.
    void release();

private:
    QString m_path;
    pid_t m_pid = -1;
    int m_keep = -1; // the test's end of the pipe the child waits on
    bool m_holding = false;
};
