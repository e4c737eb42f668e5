#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Releases a reader that waits on the pipe `path` for good, as only a reader that should not wait does:
// unless it is stopped within a bound that no reader that does not wait reaches, it opens the pipe's
// other end (which opens only while a reader waits) and closes it again, until it is stopped.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString& path);
    ~PipeWatchdog() { stop(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;
    // Stops it; answers whether it had to release a reader.
    bool stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread;
};
