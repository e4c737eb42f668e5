#include "core/AppInfo.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << AppInfo::programName() << ' ' << AppInfo::version() << Qt::endl;
    return 0;
}
