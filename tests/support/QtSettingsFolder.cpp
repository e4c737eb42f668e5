#include "support/QtSettingsFolder.h"

#include <QSettings>

namespace {

// Qt answers no question about the folder it was given.
QString& folderInUse() {
    static QString folder;
    return folder;
}

} // namespace

namespace QtSettingsFolder {

void use(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    folderInUse() = folder;
}

QString current() {
    return folderInUse();
}

} // namespace QtSettingsFolder
