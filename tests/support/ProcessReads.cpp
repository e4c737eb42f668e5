/*
 * Reads a thread's rchar count from its /proc task io file. The watchdog's own thread compares the
 * constructing thread's count since construction against the bound every 20 ms.
 */
#include "support/ProcessReads.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

qint64 bytesReadBy(pid_t thread) {
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(thread));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

qint64 bytesReadSoFar() {
    return bytesReadBy(::gettid());
}

// m_watched and m_start come before m_thread in the declaration, so they are set before the thread
// that reads them starts.
ReadsWatchdog::ReadsWatchdog(qint64 bound)
    : m_watched(::gettid()), m_start(bytesReadBy(m_watched)), m_thread([this, bound] {
          std::unique_lock lock(m_mutex);
          while (!m_done.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; })) {
              const qint64 read = this->read();
              if (read > bound) {
                  std::fprintf(stderr,
                               "ReadsWatchdog: the test read %lld bytes, more than its bound of %lld\n",
                               static_cast<long long>(read), static_cast<long long>(bound));
                  std::fflush(stderr);
                  // _Exit ends the process without running destructors, so a stuck test cannot
                  // hold it up. stderr is flushed first so the message is not lost.
                  std::_Exit(EXIT_FAILURE);
              }
          }
      }) {}

qint64 ReadsWatchdog::read() const {
    return bytesReadBy(m_watched) - m_start;
}

void ReadsWatchdog::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}
