#include "app/modMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int result = 0;
    if (modMain::Main(QCoreApplication::arguments().mid(1)))
        result = QApplication::exec();
    modMain::shutdown();
    return result;
}
