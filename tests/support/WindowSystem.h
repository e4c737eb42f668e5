#pragma once

#include <QEvent>
#include <QPoint>
#include <QString>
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

// The left mouse button pressed or released (`type`) at `at` in `widget` (its middle when not given)
// with the window system's time stamp. Qt makes a second press soon after a first one at that place a
// double click, as it does for the window system's input.
void mouse(QWidget* widget, QEvent::Type type, quint64 timestamp, QPoint at = QPoint(-1, -1));

// A click of the left button: pressed at `pressed`, released at `released`, at `at` in `widget` (its
// middle when not given).
void click(QWidget* widget, quint64 pressed, quint64 released, QPoint at = QPoint(-1, -1));
// The same, pressed and released at `timestamp`.
inline void click(QWidget* widget, quint64 timestamp) {
    click(widget, timestamp, timestamp);
}

// The window manager's activation of `window` (it gets the keyboard focus). The window must be
// shown.
void activate(QWidget* window);

// Text typed into `window` (its focus widget), one key press and release per character, the
// keys `timestamp` and after.
void type(QWidget* window, const QString& text, quint64 timestamp);

} // namespace WindowSystem
