// The program's own start-up (as its main() runs it, on the machine root TALVO_ROOT names) until the
// start page is shown; then the program ends as it does when the user closes it (see StartupProbe.h).
#include "StartupProbe.h"
#include "app/modMain.h"
#include "ui/frmStartStandAlone.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StartupProbe probe([](QObject* o) { return qobject_cast<frmStartStandAlone*>(o) != nullptr; },
                       [] {
                           modMain::endProgram();
                           QCoreApplication::quit();
                       });
    int result = 0;
    if (modMain::Main(QCoreApplication::arguments().mid(1)))
        result = QApplication::exec();
    modMain::shutdown();
    return result;
}
