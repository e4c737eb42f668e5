#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

// Two event-loop helpers: a polling wait on a condition, and a bounded run of exec().
bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < limitMs) {
        // Waits at most 20 ms for events, so the condition is checked again often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Deletes objects marked with deleteLater() during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

bool runEventLoopUntilQuit(int limitMs) {
    bool bounded = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&bounded] {
        bounded = true;
        QCoreApplication::exit(1);
    });
    bound.start(limitMs);
    QCoreApplication::exec();
    // True only when the loop ended before the timer fired.
    return !bounded;
}
