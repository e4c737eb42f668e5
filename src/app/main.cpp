#include "app/modMain.h"
#include "db/TextBytes.h"

#include <QApplication>

namespace {

// The arguments left after Qt took its own, each with every byte it has: one that is no UTF-8 (a name
// given in a code page) stays as its stand-in rather than becoming U+FFFD, so the file it names can be
// told.
QStringList arguments(int argc, char* argv[]) {
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << TextBytes::toText(argv[i]);
    return list;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int result = 0;
    if (modMain::Main(arguments(argc, argv)))
        result = QApplication::exec();
    modMain::shutdown();
    return result;
}
