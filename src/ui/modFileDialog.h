#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The open-file dialog. Filters come as the program writes them: pairs of description and
// pattern list, separated by "|" ("Packs (*.vrk)|*.vrk;*.zip|All files|*.*"); patterns match
// without regard to case, and "*.*" matches every name, as on Windows.
namespace modFileDialog {

// Lets the user choose an existing file, starting at `initialFolder` (a Windows path), or when it is
// empty at the first ready CD drive, else at drive C:. The dialog's side bar offers the machine's
// drives, and a machine path typed into its name field names that file (MachineFileDialog). Answers the file
// as a Windows path, or none when cancelled. A file that lies on no drive of the machine has no Windows path:
// a message says so, and the answer is none.
std::optional<QString> showOpen(QWidget* owner, const QString& title, const QString& filter,
                                const QString& initialFolder = QString());

// The name filters the real dialog shows for a filter text: "description (patterns)", each
// letter of a pattern matching either case, "*.*" written as "*".
QStringList nameFilters(const QString& filter);

// What shows the dialog: owner, title, filter text, start folder (native) → the chosen native
// file, none when cancelled. Tests answer it by script; an empty function returns to the real
// dialog.
using FileDialog =
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)>;
void setFileDialog(FileDialog dialog);

} // namespace modFileDialog
