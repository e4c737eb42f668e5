/*
 * Creates one QCoreApplication when none exists yet, and keeps it for the whole process.
 */
#include "support/TestApp.h"

#include <QCoreApplication>

void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
