/*
 * Feeds synthetic input through QWindowSystemInterface with synchronous delivery, so each event is
 * handled before the call returns. Each function looks up the native QWindow first and sends
 * nothing when there is none, for example while the window is not yet shown.
 */
#include "support/WindowSystem.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace WindowSystem {

// Only the widget's own handle is used, so a child widget without a native window gets no close
// event.
void closeButton(QWidget* window) {
    if (QWindow* handle = window->windowHandle())
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}

void key(QWidget* window, QEvent::Type type, int key, quint64 timestamp, bool autoRepeat) {
    if (QWindow* handle = window->windowHandle())
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, ulong(timestamp), type, key, Qt::NoModifier, QString(), autoRepeat);
}

void mouse(QWidget* widget, QEvent::Type type, quint64 timestamp, QPoint at) {
    QWindow* handle = widget->window()->windowHandle();
    if (!handle)
        return;
    // (-1, -1) stands for "not given" and is replaced by the widget's middle, so that point itself
    // cannot be targeted.
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    // A press reports LeftButton as held; a release reports no button held. In both cases
    // LeftButton is the button that changed.
    const bool press = type == QEvent::MouseButtonPress;
    // The handle belongs to the top-level window, so the local position is mapped into that
    // window's coordinates.
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), QPointF(widget->mapTo(widget->window(), at)),
        QPointF(widget->mapToGlobal(at)), press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
}

void click(QWidget* widget, quint64 pressed, quint64 released, QPoint at) {
    mouse(widget, QEvent::MouseButtonPress, pressed, at);
    mouse(widget, QEvent::MouseButtonRelease, released, at);
}

void activate(QWidget* window) {
    if (QWindow* handle = window->window()->windowHandle())
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            handle, Qt::ActiveWindowFocusReason);
}

void type(QWidget* window, const QString& text, quint64 timestamp) {
    QWindow* handle = window->window()->windowHandle();
    if (!handle)
        return;
    for (const QChar c : text) {
        // Qt's key codes of Latin-1 characters are the codes of their capitals.
        const QChar upper = c.toUpper();
        // For example, 'a' becomes 'A' (0x41, Qt::Key_A) and 'é' becomes 'É' (0xC9). A character
        // above 0xFF, such as '€', gets Key_unknown and is carried only by the event's text.
        const int code = upper.unicode() < 0x100 ? upper.unicode() : int(Qt::Key_unknown);
        // The time stamp grows by one per event: "ab" typed at 100 gives a at 100 and 101, and b
        // at 102 and 103.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                handle, ulong(timestamp++), type, code, Qt::NoModifier, QString(c));
    }
}

} // namespace WindowSystem
