/*
 * Picks a folder through either the function set by setFolderDialog or a real MachineFileDialog in
 * directory mode, then turns the native choice into a Windows path. browseForFolder works out the
 * native start folder, asks whichever dialog is set, and hands the result to windowsFolder, which
 * refuses a folder lying on none of the machine's drives with a message.
 */
#include "ui/modBrowseFolders.h"

#include "platform/MachineRoot.h"
#include "ui/MachineFileDialog.h"
#include "ui/modMsgBox.h"
#include "ui/modRes.h"

#include <QFileInfo>

namespace {

// A function-local static, so the scripted dialog is created on first use and kept between calls;
// it stays empty until setFolderDialog fills it.
modBrowseFolders::FolderDialog& scripted() {
    static modBrowseFolders::FolderDialog dialog;
    return dialog;
}

// The folder the picker starts in: the given folder when it is a folder on a drive of the machine,
// else drive C:.
QString startFolder(const QString& initialPath) {
    if (!initialPath.isEmpty()) {
        const QString native = MachineRoot::toNative(initialPath);
        if (QFileInfo(native).isDir() && MachineRoot::isOnDrive(native))
            return native;
    }
    return MachineRoot::driveDir(u'C');
}

std::optional<QString> showDialog(QWidget* owner, const QString& title, const QString& startFolder) {
    MachineFileDialog dialog(owner, title, startFolder);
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
    // With no owner the call answers empty before any dialog or message is shown.
    if (!owner)
        return QString();
    const QString start = startFolder(initialPath);
    // A set script takes the real dialog's place entirely and receives the same native start
    // folder.
    const auto chosen = scripted() ? scripted()(owner, title, start) : showDialog(owner, title, start);
    if (!chosen || chosen->isEmpty())
        return QString();
    return windowsFolder(owner, *chosen).value_or(QString());
}

std::optional<QString> windowsFolder(QWidget* owner, const QString& nativeFolder) {
    // This is checked before converting, because a folder that lies on no drive has no Windows
    // path to answer.
    if (!MachineRoot::isOnDrive(nativeFolder)) {
        modMsgBox::msgBox(owner, modRes::langText(7902) + QStringLiteral("\r\n\r\n") + nativeFolder,
                          modMsgBox::vbCritical | modMsgBox::vbOKOnly);
        return std::nullopt;
    }
    return MachineRoot::toWindows(nativeFolder);
}

void setFolderDialog(FolderDialog dialog) {
    scripted() = std::move(dialog);
}

} // namespace modBrowseFolders
