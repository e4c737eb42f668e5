#include "ui/frmInstall.h"

#include "core/AppInfo.h"
#include "core/DbAccount.h"
#include "core/clsDatabase.h"
#include "core/modCommon.h"
#include "core/modRes.h"
#include "install/PackContents.h"
#include "install/clsUnPackGeneric.h"
#include "install/clsUpdInstall.h"
#include "platform/NameCase.h"
#include "platform/RuntimeError.h"
#include "products/clsSystem.h"
#include "products/clsTalvoProduct.h"
#include "ui/AnimationControl.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/WindowParts.h"
#include "ui/WrappingLabel.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modMsgBox.h"
#include "ui/modPictures.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

using namespace WindowParts;

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

enum Page : qint16 { Prepare = 0, Contents = 1, Installing = 2, Success = 3, Failure = 4 };

QLabel* heading(int textNumber, QWidget* page) {
    QLabel* l = label(QStringLiteral("lblHeading%1").arg(textNumber), textNumber, page);
    setBold(l, 1.1);
    return l;
}

// A node of the contents tree with its children below it.
void addContentsNode(QTreeWidgetItem* item, const PackContents::Node& node) {
    item->setText(0, node.text);
    item->setData(0, kKeyRole, node.key);
    item->setIcon(0, modPictures::treeNode(node.image));
    for (const PackContents::Node& child : node.children)
        addContentsNode(new QTreeWidgetItem(item), child);
}

QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

// What a pack's message adds where a file on the pack's road did not open: the cause line, naming the
// file where it is not the pack, so that the pack is not blamed for it. Nothing where the pack failed
// otherwise.
QString openFailureLines(const clsUnPackGeneric& pack) {
    const FileFailure& failure = pack.openFailure();
    if (!failure.failed())
        return QString();
    return QStringLiteral("\r\n\r\n") + modRes::causeLine(failure, pack.FileName());
}

// What a pack's message adds where a product the pack holds updates for was left out because its
// database did not open (another program holds it, it is damaged): the cause line naming that
// database, so that the user knows what to close or mend. Nothing where no such product was left out.
QString leftOutProductLines(clsUnPackGeneric& pack, const clsTalvoProduct* products) {
    const QList<clsTalvoProduct::DetectionFailure> failures =
        products ? products->detectionFailures() : QList<clsTalvoProduct::DetectionFailure>();
    if (failures.isEmpty())
        return QString();
    QStringList families;
    try {
        for (const RowSetPtr rs = pack.anwendung(); rs && !rs->eof(); rs->moveNext())
            families << clsDatabase::notNull(rs->value(u"name")).toLower();
    } catch (const RuntimeError&) {
        return QString();
    }
    QString lines;
    QStringList named;
    for (const clsTalvoProduct::DetectionFailure& left : failures) {
        if (!families.contains(left.family) || named.contains(NameCase::key(left.failure.file)))
            continue;
        named << NameCase::key(left.failure.file);
        lines += QStringLiteral("\r\n\r\n") + modRes::causeLine(left.failure);
    }
    return lines;
}

} // namespace

frmInstall::frmInstall(ProgramObjects objects, QWidget* parent)
    : WizardWindow(QStringLiteral("frmInstall"), 100, std::move(objects), parent),
      aniPrepare(new AnimationControl(QStringLiteral("aniPrepare"), addPage())),
      tviInhalt(new QTreeWidget(addPage())),
      aniInstallation(new AnimationControl(QStringLiteral("aniInstallation"), addPage())),
      pgbInstall(new QProgressBar(frameMain(2))), lblErrNr(new QLabel), lblErrTxt(new WrappingLabel),
      frameWait(new QFrame(this)), lblVersion(new QLabel(this)),
      picBack(addPictureButton(QStringLiteral("picBack"), modPictures::back(), 102)),
      picNext(addPictureButton(QStringLiteral("picNext"), modPictures::next(), 101)),
      picAbbrechen(addPictureButton(QStringLiteral("picAbbrechen"), modPictures::cancel(), 103)),
      cmdBack(addHiddenButton(QStringLiteral("cmdBack"))),
      cmdNext(addHiddenButton(QStringLiteral("cmdNext"))),
      cmdAbbrechen(addHiddenButton(QStringLiteral("cmdAbbrechen"))) {
    buildPages();
    cmdBack->setText(QStringLiteral("<<"));
    cmdNext->setText(QStringLiteral(">>"));
    cmdAbbrechen->setText(QStringLiteral("X"));
    setDefaultButton(cmdNext, picNext);
    setCancelButton(cmdAbbrechen, picAbbrechen);
    connect(picNext, &PictureButton::clicked, this, &frmInstall::next);
    connect(cmdNext, &QPushButton::clicked, this, &frmInstall::next);
    connect(picBack, &PictureButton::clicked, this, &frmInstall::back);
    connect(cmdBack, &QPushButton::clicked, this, &frmInstall::back);
    connect(picAbbrechen, &PictureButton::clicked, this, &frmInstall::cancel);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &frmInstall::cancel);

    showFrame(Prepare);
    QCoreApplication::processEvents();
    pgbInstall->setRange(0, 100);
    formLoad({580, 430});
    lblVersion->setText(AppInfo::displayVersion());
}

frmInstall::~frmInstall() = default;

void frmInstall::buildPages() {
    QVBoxLayout* prepare = column(frameMain(Prepare));
    prepare->addWidget(heading(5001, frameMain(Prepare)));
    prepare->addWidget(label(QStringLiteral("lblPrepare"), 5101, frameMain(Prepare), true));
    prepare->addWidget(aniPrepare, 0, Qt::AlignHCenter);
    prepare->addStretch(1);

    tviInhalt->setObjectName(QStringLiteral("tviInhalt"));
    tviInhalt->setHeaderHidden(true);
    QVBoxLayout* contents = column(frameMain(Contents));
    contents->addWidget(heading(5001, frameMain(Contents)));
    contents->addWidget(tviInhalt, 1);

    pgbInstall->setObjectName(QStringLiteral("pgbInstall"));
    pgbInstall->setTextVisible(false);
    QVBoxLayout* installing = column(frameMain(Installing));
    installing->addWidget(heading(5001, frameMain(Installing)));
    installing->addWidget(label(QStringLiteral("lblInstalling"), 5301, frameMain(Installing), true));
    installing->addWidget(aniInstallation, 0, Qt::AlignHCenter);
    installing->addWidget(pgbInstall);
    installing->addStretch(1);

    QWidget* success = addPage();
    QVBoxLayout* done = column(success);
    done->addWidget(heading(5002, success));
    done->addWidget(label(QStringLiteral("lblSuccess"), 5401, success, true));
    done->addStretch(1);

    QWidget* failure = addPage();
    QLabel* errorHead = heading(5003, failure);
    lblErrNr->setObjectName(QStringLiteral("lblErrNr"));
    lblErrNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBold(lblErrNr, 1.1);
    lblErrTxt->setObjectName(QStringLiteral("lblErrTxt"));
    lblErrTxt->setWordWrap(true);
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(errorHead);
    headRow->addStretch(1);
    headRow->addWidget(lblErrNr);
    QVBoxLayout* failed = column(failure);
    failed->addLayout(headRow);
    failed->addWidget(label(QStringLiteral("lblFailure"), 5501, failure, true));
    failed->addWidget(lblErrTxt);
    failed->addStretch(1);

    // The wait frame lies over the pages while a started program runs.
    frameWait->setObjectName(QStringLiteral("frameWait"));
    frameWait->setAutoFillBackground(true);
    QVBoxLayout* wait = column(frameWait);
    wait->addWidget(heading(5001, frameWait));
    wait->addWidget(label(QStringLiteral("lblWait1"), 5905, frameWait, true));
    wait->addWidget(label(QStringLiteral("lblWait2"), 5906, frameWait, true));
    wait->addStretch(1);
    frameWait->hide();

    // The version stands in small grey type at the top right of the heading band.
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QPalette grey = lblVersion->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 110));
    lblVersion->setPalette(grey);
    QFont small = lblVersion->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblVersion->setFont(small);
    lblVersion->setContentsMargins(0, 6, 0, 0);
    headerLayout()->addWidget(lblVersion, 0, Qt::AlignRight | Qt::AlignTop);
}

std::shared_ptr<clsUnPackGeneric> frmInstall::UpdatePack(qint16 index) const {
    if (index < 0 || index >= UpdatePackCount())
        throw RuntimeError(RuntimeError::SubscriptOutOfRange);
    return m_packs[static_cast<size_t>(index)];
}

void frmInstall::setUpdatePack(qint16 index, std::shared_ptr<clsUnPackGeneric> pack) {
    if (index < 0)
        throw RuntimeError(RuntimeError::SubscriptOutOfRange);
    if (index >= UpdatePackCount())
        m_packs.resize(static_cast<size_t>(index) + 1);
    m_packs[static_cast<size_t>(index)] = std::move(pack);
}

void frmInstall::setFrmBack(FormBase* window) {
    m_back = window;
    m_backName = window ? window->objectName() : QString();
}

void frmInstall::setFrmBackName(const QString& name) {
    m_back = nullptr;
    m_backName = name;
}

void frmInstall::ende() {
    m_objects.end();
}

void frmInstall::showWaitForApp() {
    frameWait->setGeometry(pageArea());
    frameWait->raise();
    frameWait->show();
    setCursor(Qt::BusyCursor);
    QCoreApplication::processEvents();
}

void frmInstall::hideWaitForApp() {
    frameWait->hide();
    unsetCursor();
    QCoreApplication::processEvents();
}

void frmInstall::percentDone(qint16 percent, bool& Cancel) {
    if (percent >= pgbInstall->minimum() && percent <= pgbInstall->maximum())
        pgbInstall->setValue(percent);
    QCoreApplication::processEvents();
    Cancel = m_cancel;
}

qint16 frmInstall::loadUpdpacks() {
    log(QStringLiteral("frmInstall.loadUpdpacks()"));
    const auto products = m_objects.products.lock();
    const QString available = products ? products->availableInterfaces() : QString();
    const auto message = [this](int n, const QString& detail, int style) {
        modMsgBox::msgBox(this, modRes::langText(n) + QStringLiteral("\r\n\r\n") + detail, style);
    };
    // By index: the event loop runs between two packs.
    for (size_t slot = 0; slot < m_packs.size(); ++slot) {
        // Input is handled between two packs, a pack being opened in one go: a close, or a Cancel
        // confirmed, ends the program once the pack before is done, and no further pack is opened.
        // A message's event loop may have seen the window unloaded too.
        QCoreApplication::processEvents();
        if (closing() || m_cancel)
            break;
        std::shared_ptr<clsUnPackGeneric>& pack = m_packs[slot];
        if (!pack)
            continue;
        // A pack that is no file of the CD its path names (a link there leads off the CD or nowhere)
        // is left out as the CD search leaves one out, with its line in the text log: it is neither
        // missing nor a file without an update.
        const QString file = pack->FileName();
        if (!modCommon::fileExists(file)) {
            if (!file.isEmpty() && !pack->leadsOffTheCd())
                message(5903, file, modMsgBox::vbCritical | modMsgBox::vbOKOnly);
            pack.reset();
            continue;
        }
        if (!pack->openP(file, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath())) {
            // A pack that could not be copied or taken out (a full disk) is not blamed for holding no
            // update: the message says which step failed and the system's cause. One that leads off
            // its CD is left out with its line in the text log.
            if (!pack->leadsOffTheCd()) {
                const clsUnPackGeneric::WriteFailure& failure = pack->writeFailure();
                if (failure.step == clsUnPackGeneric::FailedStep::None)
                    message(5902, pack->FileName() + openFailureLines(*pack),
                            modMsgBox::vbCritical | modMsgBox::vbOKOnly);
                else
                    message(failure.step == clsUnPackGeneric::FailedStep::Copy ? 5912 : 5913,
                            pack->FileName() + QStringLiteral("\r\n\r\n") +
                                modRes::causeLine(failure.failure, pack->FileName()),
                            modMsgBox::vbCritical | modMsgBox::vbOKOnly);
            }
            pack.reset();
            continue;
        }
        if (pack->inhalt(0, available, false)) {
            ++m_usable;
        } else {
            message(5911,
                    pack->name(0) + QStringLiteral(" (") + pack->FileName() + u')' +
                        leftOutProductLines(*pack, products.get()),
                    modMsgBox::vbInformation | modMsgBox::vbOKOnly);
            pack.reset();
        }
    }
    return m_usable;
}

void frmInstall::activate() {
    {
        const Work loading(*this);
        aniPrepare->open(AppInfo::programFolder() + QStringLiteral("\\ff.tmp"));
        picBack->hide();
        picNext->hide();
        QCoreApplication::processEvents();
        m_usable = 0;
        if (!closing())
            loadUpdpacks();
    }
    // Unloaded meanwhile (the program end, the close button): nothing more happens here.
    if (m_cancel || closing())
        return;
    if (m_usable == 0) {
        modMsgBox::msgBox(this, modRes::langText(5904), modMsgBox::vbInformation | modMsgBox::vbOKOnly);
        back();
        return;
    }
    aniInstallation->open(AppInfo::programFolder() + QStringLiteral("\\fm.tmp"));
    const auto novx = m_objects.novxInterface.lock();
    if (!novx || novx->setting(QStringLiteral("skipupdinfo")) != u"1") {
        showFrame(Contents);
        fillTree();
    } else {
        showFrame(Installing);
        next();
    }
    picBack->show();
    picNext->show();
    picBack->setVisible(mode() != u"commandline" && mode() != u"cd");
}

QString frmInstall::nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

void frmInstall::fillTree() {
    tviInhalt->clear();
    for (size_t slot = 0; slot < m_packs.size(); ++slot) {
        if (m_packs[slot])
            addPackToTree(static_cast<int>(slot), *m_packs[slot]);
    }
}

void frmInstall::addPackToTree(int slot, clsUnPackGeneric& pack) {
    const std::optional<PackContents::Node> contents =
        PackContents::read(pack, slot, m_objects.products.lock().get());
    if (!contents)
        return;
    auto* packNode = new QTreeWidgetItem(tviInhalt);
    addContentsNode(packNode, *contents);
    packNode->setExpanded(!contents->children.empty());
}

void frmInstall::next() {
    // Enter or a click arriving while the packs load or install starts nothing again.
    if (working())
        return;
    if (currentFrame() == Success || currentFrame() == Failure) {
        unload();
        m_objects.end();
        return;
    }
    if (currentFrame() == Contents) {
        showFrame(Installing);
        next();
        return;
    }
    if (currentFrame() != Installing)
        return;
    // The engine reports to this window until it returns: an unloading from inside one of the
    // installation's nested event loops deletes the window only afterwards.
    const Work installing(*this);
    picNext->hide();
    picBack->hide();
    QCoreApplication::processEvents();
    clsUpdInstall install;
    // The first failing pack decides the result page; success only when every pack that ran succeeded.
    std::optional<qint16> result;
    FileFailure cause; // the cause behind that failure and the file it concerns, named on the page
    for (const auto& pack : std::vector<std::shared_ptr<clsUnPackGeneric>>(m_packs)) {
        pgbInstall->setValue(0);
        if (!pack)
            continue;
        m_installing = true;
        const qint16 code = install.execute(pack, m_objects.products.lock(), 0, this, m_objects.logger);
        m_installing = false;
        if (!result || (*result == -1 && code != -1)) {
            result = code;
            cause = install.failure();
        }
        // A confirmed Cancel stops after the current item, an unloading after the current pack.
        if (code == 1 || m_cancel || m_unloaded)
            break;
    }
    // Closed during the installation: the program ends now that the installation has stopped.
    if (m_endWhenStopped) {
        m_objects.end();
        return;
    }
    picAbbrechen->hide();
    picNext->show();
    const qint16 code = result.value_or(0);
    if (code == -1) {
        showFrame(Success);
    } else {
        showFrame(Failure);
        lblErrNr->setText(QString::number(code) + u':');
        const QString text = clsUpdInstall::executeErrDescription(code, modRes::language());
        lblErrTxt->setText(cause.failed() ? text + QStringLiteral("\r\n\r\n") + modRes::causeLine(cause)
                                          : text);
    }
    QCoreApplication::processEvents();
}

void frmInstall::back() {
    if (working())
        return;
    if (m_backName.isEmpty()) {
        m_objects.end();
        return;
    }
    FormBase* target = nullptr;
    // The update-source window leads back to the start page.
    if (m_backName == u"frmCD" || m_backName == u"frmStartStandAlone")
        target = Forms::load<frmStartStandAlone>(m_objects);
    else
        target = m_back;
    setFrmBack(nullptr);
    if (target) {
        target->setMode(mode());
        target->show();
    }
    unload();
}

void frmInstall::cancel() {
    // Once a cancel or a close has been confirmed during the installation, the installation stops
    // after the current item whatever is answered: nothing more is asked until it has returned.
    if (stopping() || !askCancel())
        return;
    m_cancel = true;
    if (!m_installing)
        m_objects.end();
}

bool frmInstall::stopping() const {
    return m_installing && m_cancel;
}

bool frmInstall::askCancel() {
    // One question at a time: input that comes while it is open waits for its answer.
    if (m_asking)
        return false;
    m_asking = true;
    const int answer =
        modMsgBox::msgBox(this, modRes::langText(5901), modMsgBox::vbCritical | modMsgBox::vbYesNo);
    m_asking = false;
    return answer == modMsgBox::vbYes;
}

void frmInstall::closeButtonClicked() {
    if (m_asking)
        return;
    // The close button ends the program; during an installation it asks first and, when confirmed,
    // stops the installation as Cancel does, after the current item. The window stays, on the page the
    // installation shows, until the installation has returned; then the program ends.
    if (!m_installing) {
        m_objects.end();
        return;
    }
    // After a confirmed cancel the close asks nothing more: the question has been answered, and the
    // program ends once the installation has returned.
    if (!stopping() && !askCancel())
        return;
    m_cancel = true;
    m_endWhenStopped = true;
}

void frmInstall::closeEvent(QCloseEvent* event) {
    // Unloaded during an installation (the program end a pack asked for): the question comes first.
    // Yes lets the window go; the running pack runs its remaining items with the engine's own
    // references and records each through the engine's own install log, and no further pack starts.
    if (m_installing && !m_endWhenStopped) {
        if (!askCancel()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
        m_objects.end(); // a nested program end returns at once; this closing goes on
    }
    if (m_back) {
        FormBase* back = m_back;
        m_back = nullptr;
        back->unload();
    }
    WizardWindow::closeEvent(event);
}
