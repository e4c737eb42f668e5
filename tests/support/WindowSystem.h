#pragma once

#include <QEvent>
#include <QtGlobal>

class QWidget;

// Input as the window system hands it to the program, through Qt's window-system interface: the
// same path a click on a window's close button or a key from the X server takes (spontaneous
// events, a key to the focus widget first). Each is delivered at once, as from the event loop.
namespace WindowSystem {

// The window manager's close of `window` (its close button). The window must be shown.
void closeButton(QWidget* window);

// A key event for `window` with the window system's time stamp; `autoRepeat` as Qt flags it.
void key(QWidget* window, QEvent::Type type, int key, quint64 timestamp, bool autoRepeat = false);

// A click of the left mouse button in the middle of `widget` (press and release), with the window
// system's time stamp for both. Its window must be shown.
void click(QWidget* widget, quint64 timestamp);

} // namespace WindowSystem
