#include "ui/MachineFileDialog.h"

#include "platform/MachineRoot.h"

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

// Qt's file model writes its dates in the system's locale; the dialog shows them in the default
// locale, the program's language.
class LocalDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int dateColumn = 3;
        if (role == Qt::DisplayRole && index.column() == dateColumn) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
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
    setProxyModel(new LocalDates(this));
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
    if (const auto native = typedMachinePath())
        m_nameField->setText(*native);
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
