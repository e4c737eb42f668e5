#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

// How many bytes a thread of this process read, as the kernel counts them for it (rchar of
// /proc/self/task/<id>/io): every byte that a read call answered, from a file (whether from the disk,
// the cache or a hole of a sparse file), a pipe or a socket. Counts bytes, not time, so it holds on a
// busy machine; counts one thread, so other threads of the test process do not blur it.

// The bytes that the calling thread has read so far; -1 where it cannot be told.
qint64 bytesReadSoFar();

// Counts what the thread that makes it reads from then on, and ends the process with a message once
// that passes `bound`: code that would read on for good (a file of gigabytes read whole) ends the
// test that runs it instead of keeping it waiting. A watchdog on bytes, looked at every few
// milliseconds from a thread of its own; it ends nothing that stays below the bound.
class ReadsWatchdog {
public:
    explicit ReadsWatchdog(qint64 bound);
    ~ReadsWatchdog() { stop(); }
    ReadsWatchdog(const ReadsWatchdog&) = delete;
    ReadsWatchdog& operator=(const ReadsWatchdog&) = delete;

    // The bytes the watched thread read since the start.
    qint64 read() const;
    void stop();

private:
    const pid_t m_watched;
    const qint64 m_start;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stopped = false;
    std::thread m_thread;
};
