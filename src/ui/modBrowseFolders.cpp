#include "ui/modBrowseFolders.h"

#include "platform/MachineRoot.h"

#include <QFileDialog>

namespace {

modBrowseFolders::FolderDialog& scripted() {
    static modBrowseFolders::FolderDialog dialog;
    return dialog;
}

std::optional<QString> showDialog(QWidget* owner, const QString& title, const QString& startFolder) {
    QFileDialog dialog(owner, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

namespace modBrowseFolders {

QString browseForFolder(QWidget* owner, const QString& title, qint32 /*rootCSIDL*/,
                        const QString& initialPath, qint32 /*flags*/) {
    if (!owner)
        return QString();
    const QString start = initialPath.isEmpty() ? QString() : MachineRoot::toNative(initialPath);
    const auto chosen = scripted() ? scripted()(owner, title, start) : showDialog(owner, title, start);
    if (!chosen || chosen->isEmpty())
        return QString();
    return MachineRoot::toWindows(*chosen);
}

void setFolderDialog(FolderDialog dialog) {
    scripted() = std::move(dialog);
}

} // namespace modBrowseFolders
