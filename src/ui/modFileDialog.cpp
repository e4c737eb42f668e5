#include "ui/modFileDialog.h"

#include "platform/MachineRoot.h"

#include <QFileDialog>

namespace modFileDialog {

namespace {

FileDialog& scripted() {
    static FileDialog dialog;
    return dialog;
}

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

std::optional<QString> showDialog(QWidget* owner, const QString& title, const QString& filter,
                                  const QString& startFolder) {
    QFileDialog dialog(owner, title, startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            patterns << eitherCase(p.trimmed());
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

std::optional<QString> showOpen(QWidget* owner, const QString& title, const QString& filter,
                                const QString& initialFolder) {
    const QString start = initialFolder.isEmpty() ? QString() : MachineRoot::toNative(initialFolder);
    const auto chosen =
        scripted() ? scripted()(owner, title, filter, start) : showDialog(owner, title, filter, start);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return MachineRoot::toWindows(*chosen);
}

void setFileDialog(FileDialog dialog) {
    scripted() = std::move(dialog);
}

} // namespace modFileDialog
