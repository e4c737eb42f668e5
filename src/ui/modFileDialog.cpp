/*
 * Shows an open-file dialog and converts the chosen native file to a Windows path. The dialog is
 * either the function set by setFileDialog or a MachineFileDialog for existing files. showOpen
 * settles the native start folder, asks the dialog, and refuses a file off the machine's drives
 * with a message. nameFilters turns the program's filter text into Qt name filters, using
 * eitherCase to make the patterns case-blind.
 */
#include "ui/modFileDialog.h"

#include "platform/CdDrives.h"
#include "platform/MachineRoot.h"
#include "ui/MachineFileDialog.h"
#include "ui/modMsgBox.h"
#include "ui/modRes.h"

#include <QFileInfo>

namespace modFileDialog {

namespace {

FileDialog& scripted() {
    static FileDialog dialog;
    return dialog;
}

// Wraps each letter that has two distinct cases in a bracket class holding both, so "*.vrk"
// becomes "*.[vV][rR][kK]"; dots, digits and wildcards pass through unchanged.
QString eitherCase(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += u'[' + QString(c.toLower()) + QString(c.toUpper()) + u']';
        else
            out += c;
    }
    return out;
}

// The folder the dialog starts in when the caller names none: the first ready CD drive, else C:.
QString defaultStartFolder() {
    for (const CdDrives::Drive& cd : CdDrives::list()) {
        if (QFileInfo(cd.folder).isDir())
            return cd.folder;
    }
    return MachineRoot::driveDir(u'C');
}

std::optional<QString> showDialog(QWidget* owner, const QString& title, const QString& filter,
                                  const QString& startFolder) {
    MachineFileDialog dialog(owner, title, startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Filters are set only when the text yields at least one description and pattern pair.
    const QStringList filters = nameFilters(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // Steps through description and pattern pairs; a trailing description with no pattern list is
    // dropped, so "A|*.a|B" yields only the entry for A.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            // "*.*" takes every name, also one without a dot, as on Windows.
            const QString pattern = p.trimmed();
            patterns << (pattern == u"*.*" ? QStringLiteral("*") : eitherCase(pattern));
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

std::optional<QString> showOpen(QWidget* owner, const QString& title, const QString& filter,
                                const QString& initialFolder) {
    const QString start =
        initialFolder.isEmpty() ? defaultStartFolder() : MachineRoot::toNative(initialFolder);
    const auto chosen =
        scripted() ? scripted()(owner, title, filter, start) : showDialog(owner, title, filter, start);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // The same refusal applies to a scripted answer, so tests see the message for a file off the
    // drives.
    if (!MachineRoot::isOnDrive(*chosen)) {
        modMsgBox::msgBox(owner, modRes::langText(4902) + QStringLiteral("\r\n\r\n") + *chosen,
                          modMsgBox::vbCritical | modMsgBox::vbOKOnly);
        return std::nullopt;
    }
    return MachineRoot::toWindows(*chosen);
}

void setFileDialog(FileDialog dialog) {
    scripted() = std::move(dialog);
}

} // namespace modFileDialog
