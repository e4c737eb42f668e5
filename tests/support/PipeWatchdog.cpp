/*
 * A thread waits up to two minutes for stop. If stop has not come by then, it marks itself fired
 * and, every 50 ms until stopped, opens the pipe for writing without blocking and closes it again,
 * which lets a reader waiting in its open go on.
 */
#include "support/PipeWatchdog.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

PipeWatchdog::PipeWatchdog(const QString& path)
    : m_thread([this, path = QFile::encodeName(path)] {
          std::unique_lock lock(m_mutex);
          if (m_done.wait_for(lock, std::chrono::minutes(2), [this] { return m_stopped; }))
              return;
          m_fired = true;
          while (!m_stopped) {
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
              m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; });
          }
      }) {}

bool PipeWatchdog::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_fired;
}
