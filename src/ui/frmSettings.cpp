#include "ui/frmSettings.h"

#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "db/Value.h"
#include "platform/Cause.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"
#include "products/clsProductInterface.h"
#include "ui/ClickLabel.h"
#include "ui/PictureButton.h"
#include "ui/modBrowseFolders.h"
#include "ui/modMsgBox.h"
#include "ui/modPictures.h"
#include "ui/modRes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLabel* label(const QString& name, int textNumber, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("Tag", QString::number(textNumber));
    return l;
}

QLineEdit* field(const QString& name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    return f;
}

} // namespace

frmSettings::frmSettings(ProgramObjects objects, QWidget* parent)
    : WizardWindow(QStringLiteral("frmSettings"), 7001, std::move(objects), parent),
      Label4(label(QStringLiteral("Label4"), 7302, addPage())),
      txtUpdPack(field(QStringLiteral("txtUpdPack"), frameMain(0))),
      lblSettings(new ClickLabel(QStringLiteral("lblSettings"), 7304, frameMain(0))),
      Label1(label(QStringLiteral("Label1"), 7305, frameMain(0))), cmbLng(new QComboBox(frameMain(0))),
      lblServer(label(QStringLiteral("lblServer"), 7303, frameMain(0))),
      txtServer(field(QStringLiteral("txtServer"), frameMain(0))),
      picNext(addPictureButton(QStringLiteral("picNext"), modPictures::next(), 101)),
      picAbbrechen(addPictureButton(QStringLiteral("picAbbrechen"), modPictures::cancel(), 103)) {
    lblSettings->setLinkStyle();
    cmbLng->setObjectName(QStringLiteral("cmbLng"));
    cmbLng->setEditable(false);
    cmbLng->addItem(QStringLiteral("Deutsch"), 1);
    cmbLng->addItem(QStringLiteral("English"), 2);

    auto* grid = new QGridLayout(frameMain(0));
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(Label4, 0, 0, 1, 2);
    grid->addWidget(txtUpdPack, 1, 0);
    grid->addWidget(lblSettings, 1, 1);
    grid->setRowMinimumHeight(2, 12);
    grid->addWidget(Label1, 3, 0, 1, 2);
    grid->addWidget(cmbLng, 4, 0, Qt::AlignLeft);
    grid->setRowMinimumHeight(5, 12);
    grid->addWidget(lblServer, 6, 0, 1, 2);
    grid->addWidget(txtServer, 7, 0);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(0, 1);
    cmbLng->setMinimumWidth(160);

    connect(lblSettings, &ClickLabel::clicked, this, &frmSettings::browseUpdPack);
    connect(picNext, &PictureButton::clicked, this, [this] {
        // A folder that this opening did not change is stored back as it was loaded: the pack reader
        // falls back where it cannot be used, and the language can still be changed.
        if (txtUpdPack->text() != m_loadedUpdPack) {
            const auto folder = usableFolder(txtUpdPack->text().trimmed());
            if (!folder)
                return;
            txtUpdPack->setText(*folder);
        }
        saveSettings();
        accept();
        unload();
    });
    connect(picAbbrechen, &PictureButton::clicked, this, [this] {
        reject();
        unload();
    });

    formLoad({460, 260});
    lblServer->hide();
    txtServer->hide();
    loadSettings();
}

void frmSettings::loadSettings() {
    const auto novx = m_objects.novxInterface.lock();
    if (!novx)
        return;
    m_loadedUpdPack = novx->setting(QStringLiteral("updpack"));
    txtUpdPack->setText(m_loadedUpdPack);
    txtServer->setText(novx->setting(QStringLiteral("server")));
    // A language without an entry in the list shows as German.
    qint16 lng = 1;
    try {
        lng = Value(novx->setting(QStringLiteral("lng"))).toInt16();
    } catch (const RuntimeError&) {
    }
    cmbLng->setCurrentIndex(lng == 2 ? 1 : 0);
}

void frmSettings::saveSettings() {
    const auto novx = m_objects.novxInterface.lock();
    if (!novx)
        return;
    novx->setSetting(QStringLiteral("updpack"), txtUpdPack->text());
    novx->setSetting(QStringLiteral("server"), txtServer->text());
    novx->setSetting(QStringLiteral("lng"), QString::number(cmbLng->currentIndex() + 1));
}

void frmSettings::browseUpdPack() {
    const QString title = modRes::langText(7901);
    const QString chosen = modBrowseFolders::browseForFolder(this, title, 0, txtUpdPack->text(), 64);
    if (chosen.isEmpty())
        return;
    const auto folder = usableFolder(chosen);
    if (folder && modCommon::folderExists(*folder))
        txtUpdPack->setText(*folder);
}

std::optional<QString> frmSettings::usableFolder(const QString& path) {
    QString folder = path;
    // A Linux path, as the picker gives it, counts only on a drive of the machine, in its Windows form.
    if (path.startsWith(u'/')) {
        const auto onDrive = modBrowseFolders::windowsFolder(this, path);
        if (!onDrive)
            return std::nullopt;
        folder = *onDrive;
    }
    // The update packs that the program fetches are stored there: a CD is read-only, also where a
    // link leads to it, and a folder on no drive is none of the machine's.
    const QString native = MachineRoot::toNative(folder);
    if (!MachineRoot::takesFiles(native)) {
        const int text = MachineRoot::isOnDrive(native) ? 7903 : 7902;
        modMsgBox::msgBox(this, modRes::langText(text) + QStringLiteral("\r\n\r\n") + folder,
                          modMsgBox::vbCritical | modMsgBox::vbOKOnly);
        return std::nullopt;
    }
    // The settings keep a folder's name in the ANSI code page: a name outside it would come back with
    // "?" in place of its characters, naming no folder, and the next start would put the program
    // folder in its place.
    if (!clsRegistry::storableText(folder)) {
        log(QStringLiteral("frmSettings: updpack %1 nicht gespeichert: %2")
                .arg(folder, Cause::text(Cause::kNotKeptAsWritten)));
        modMsgBox::msgBox(this, modRes::langText(7904) + QStringLiteral("\r\n\r\n") + folder,
                          modMsgBox::vbCritical | modMsgBox::vbOKOnly);
        return std::nullopt;
    }
    return folder;
}
