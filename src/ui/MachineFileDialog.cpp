#include "ui/MachineFileDialog.h"

#include "platform/CdDrives.h"
#include "platform/MachineRoot.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QUrl>

namespace {

// Qt's file model writes its sizes and dates in the system's locale; the dialog shows them in the
// default locale, the program's language.
class InProgramLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int sizeColumn = 1;
        constexpr int dateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            // A folder has no size.
            if (index.column() == sizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            if (index.column() == dateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "X:" alone or followed by a separator, or a path rooted on the current drive ("\a", "\\server").
bool isMachinePath(const QString& text) {
    if (text.startsWith(u'\\'))
        return true;
    return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == u':' &&
           (text.size() == 2 || text[2] == u'\\' || text[2] == u'/');
}

} // namespace

MachineFileDialog::MachineFileDialog(QWidget* owner, const QString& title, const QString& startFolder)
    : QFileDialog(owner, title, startFolder) {
    // Qt's own dialog, whose side bar and name field the program controls.
    setOption(QFileDialog::DontUseNativeDialog);
    auto* shown = new InProgramLanguage(this);
    setProxyModel(shown);
    // New Folder, Rename and Delete act only where the folder shown takes files. The model announces
    // each new folder before the dialog judges its New Folder button.
    if (const auto* files = qobject_cast<const QFileSystemModel*>(shown->sourceModel())) {
        connect(files, &QFileSystemModel::rootPathChanged, this, [this](const QString& folder) {
            setOption(QFileDialog::ReadOnly, !MachineRoot::takesFiles(folder));
        });
    }
    setOption(QFileDialog::ReadOnly, !MachineRoot::takesFiles(directory().absolutePath()));
    QList<QUrl> drives;
    for (const CdDrives::Drive& drive : MachineRoot::drives())
        drives << QUrl::fromLocalFile(drive.folder);
    setSidebarUrls(drives);
    setHistory({});

    m_nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        m_acceptButton = buttons->button(QDialogButtonBox::Open);
    if (m_nameField && m_acceptButton) {
        // After Qt's own judgement of the text, which was connected first.
        connect(m_nameField, &QLineEdit::textChanged, this, &MachineFileDialog::updateAcceptButton);
        m_acceptButton->installEventFilter(this);
    }
}

void MachineFileDialog::accept() {
    if (const auto native = typedMachinePath()) {
        // Qt takes the entries selected in its list before the typed name, and an emptied name field
        // may have left the folder shown selected there: the typed path alone is the choice.
        if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")))
            list->selectionModel()->clearSelection();
        m_nameField->setText(*native);
    }
    QFileDialog::accept();
}

bool MachineFileDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt judges the button again whenever the selection changes.
    if (watched == m_acceptButton && event->type() == QEvent::EnabledChange)
        updateAcceptButton();
    return QFileDialog::eventFilter(watched, event);
}

std::optional<QString> MachineFileDialog::typedMachinePath() const {
    if (!m_nameField || !isMachinePath(m_nameField->text()))
        return std::nullopt;
    return MachineRoot::toNative(m_nameField->text());
}

void MachineFileDialog::updateAcceptButton() {
    if (m_updating)
        return;
    const auto native = typedMachinePath();
    if (!native)
        return;
    const QFileInfo target(*native);
    const bool usable = fileMode() == QFileDialog::Directory ? target.isDir() : target.exists();
    m_updating = true;
    m_acceptButton->setEnabled(usable);
    m_updating = false;
}
