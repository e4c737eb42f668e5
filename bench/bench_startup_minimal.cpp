// The smallest Qt Widgets program: one window shown, then the program quits (see StartupProbe.h).
#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Talvo Update"));
    StartupProbe probe([&](QObject* o) { return o == &window; }, [] { QCoreApplication::quit(); });
    window.show();
    return QApplication::exec();
}
