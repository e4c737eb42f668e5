#pragma once

// Start-up measurement: once the window a program opens first has been shown and the event loop is
// free again (the window has done the work it does on showing), the probe prints the wall-clock time
// in nanoseconds ("shown_ns=N") and quits the event loop. bench/startup.sh reads the time against
// the time the process was started.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

class StartupProbe : public QObject {
public:
    // `isFirstWindow` picks the window whose showing ends start-up; `quit` ends the program.
    StartupProbe(std::function<bool(QObject*)> isFirstWindow, std::function<void()> quit)
        : m_isFirstWindow(std::move(isFirstWindow)), m_quit(std::move(quit)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Show && m_isFirstWindow(watched)) {
            m_seen = true;
            QTimer::singleShot(0, [this] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::printf("shown_ns=%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                m_quit();
            });
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_isFirstWindow;
    std::function<void()> m_quit;
    bool m_seen = false;
};
