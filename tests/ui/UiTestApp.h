#pragma once

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QString>

#include <ostream>

// Texts in test failures as readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Points and places in test failures as numbers.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

// Makes sure the process has a QApplication for the windows (offscreen in tests). It is never
// destroyed: torn down among the exit handlers it would outlive the input devices it owns.
inline void ensureApplication() {
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "talvo-ui-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
