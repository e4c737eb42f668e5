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

} // namespace WindowSystem
