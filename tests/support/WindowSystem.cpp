#include "support/WindowSystem.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace WindowSystem {

void closeButton(QWidget* window) {
    if (QWindow* handle = window->windowHandle())
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}

void key(QWidget* window, QEvent::Type type, int key, quint64 timestamp, bool autoRepeat) {
    if (QWindow* handle = window->windowHandle())
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, ulong(timestamp), type, key, Qt::NoModifier, QString(), autoRepeat);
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
        const int code = upper.unicode() < 0x100 ? upper.unicode() : int(Qt::Key_unknown);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                handle, ulong(timestamp++), type, code, Qt::NoModifier, QString(c));
    }
}

void click(QWidget* widget, quint64 timestamp) {
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    const QPointF local = widget->mapTo(window, QPointF(widget->width() / 2.0, widget->height() / 2.0));
    const QPointF global = window->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

} // namespace WindowSystem
