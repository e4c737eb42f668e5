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

void click(QWidget* widget, quint64 timestamp) {
    QWindow* handle = widget->window()->windowHandle();
    if (!handle)
        return;
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF local = widget->mapTo(widget->window(), centre);
    const QPointF global = widget->mapToGlobal(centre);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, ulong(timestamp), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

} // namespace WindowSystem
