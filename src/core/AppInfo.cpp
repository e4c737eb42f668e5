/*
 * Keeps the display title in a function-local static that start-up may set, falls back to the
 * built-in title while it is empty, and formats the version constants.
 */
#include "core/AppInfo.h"

namespace {
QString& currentTitle() {
    static QString title;
    return title;
}
} // namespace

QString AppInfo::title() {
    return currentTitle().isEmpty() ? builtinTitle() : currentTitle();
}

void AppInfo::setTitle(const QString& title) {
    currentTitle() = title;
}

QString AppInfo::version() {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(versionMajor)
        .arg(versionMinor)
        .arg(versionBuild)
        .arg(versionRevision);
}

QString AppInfo::displayVersion() {
    // Leaves out versionBuild, so the constants 5, 6, 0, 0 give "5.6.0".
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionRevision);
}
