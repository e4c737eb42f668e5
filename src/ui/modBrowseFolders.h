#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The folder picker.
namespace modBrowseFolders {

// Lets the user choose a folder, starting at initialPath (a Windows path) when that is a folder on a
// drive of the machine, else at drive C:; the dialog's side bar offers the machine's drives. Answers
// the chosen folder as a Windows path (<root>/drive_x/a becomes X:\a), or empty text when cancelled
// or without an owner window. A folder that lies on no drive of the machine has no Windows path: a
// message says so, and the answer is empty. rootCSIDL 0 (the desktop) is the only root in use and
// is not limited further; the dialog flags are not used.
QString browseForFolder(QWidget* owner, const QString& title, qint32 rootCSIDL, const QString& initialPath,
                        qint32 flags);

// The Windows path of a native folder (<root>/drive_x/a becomes X:\a), as the picker answers a chosen
// one. A folder that lies on no drive of the machine has none: a message in `owner` names it.
std::optional<QString> windowsFolder(QWidget* owner, const QString& nativeFolder);

// What shows the dialog: owner, title, start folder (native) → the chosen native folder, none when
// cancelled. Tests answer it by script; an empty function returns to the real dialog.
using FolderDialog = std::function<std::optional<QString>(QWidget*, const QString&, const QString&)>;
void setFolderDialog(FolderDialog dialog);

} // namespace modBrowseFolders
