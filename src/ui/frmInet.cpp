/*
 * Runs the online update wizard: a note page, a status page that steps through connecting, the
 * availability check and the list length, the update list in a text browser, and a download page;
 * any failure goes to an error page with a number and a text. checkUpdates makes the clsWispClient
 * kept in m_wisp, and downloadUpdates reuses it. Both hold a Work object while they let the event
 * loop turn, so Next and Back test working(), and every step after a wait tests closing().
 * Progress signals reach the bars through wisp_DownloadProgess only while m_busy is set.
 * m_cancelRequested carries a confirmed cancel into that handler and into waitFor. Finished
 * downloads go to frmInstall as packs.
 */
#include "ui/frmInet.h"

#include "core/AppInfo.h"
#include "core/clsUpdLog.h"
#include "core/modRes.h"
#include "install/clsUnPackGeneric.h"
#include "online/clsWispClient.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/UpdateListPage.h"
#include "ui/WindowParts.h"
#include "ui/WrappingLabel.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"
#include "ui/frmWisp.h"
#include "ui/modMsgBox.h"
#include "ui/modPictures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace WindowParts;

namespace {

// The values follow the order of the addPage calls in the constructor; a value out of line with
// that order shows the wrong page.
enum Page : qint16 { Note = 0, Status = 1, List = 2, NoUpdates = 3, Failure = 4, Download = 5 };

// The index getUpdate gives for a pack that is not transferred. Such a pack adds nothing to the
// total bytes and is not waited for; any index below it is a failure.
constexpr qint16 kLocalCopy = -2;
constexpr int kStepDistance = 24; // 360 twips
const QString crlf = QStringLiteral("\r\n");

// Bars take values past their maximum as the maximum.
int barValue(qint64 value) {
    // Negative values become 0 and values past the int range become its maximum, e.g. 5000000000
    // bytes gives 2147483647.
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

void setBar(QProgressBar* bar, qint64 value) {
    // Also capped at the bar's own maximum, so an overshooting value fills the bar instead of
    // being passed on out of range.
    bar->setValue(std::min(barValue(value), bar->maximum()));
}

// Text that is not a whole number, or is zero or negative, gives 0; " 2048 " gives 2048.
qint64 sizeOf(const QString& text) {
    bool ok = false;
    const qint64 size = text.trimmed().toLongLong(&ok);
    return ok && size > 0 ? size : 0;
}

QLabel* heading(const QString& name, int textNumber, QWidget* page) {
    QLabel* l = label(name, textNumber, page);
    setBold(l, 1.1);
    return l;
}

QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

// Each page is made by the addPage call of the first widget placed on it; the later widgets of
// that page reach it through frameMain with the page's number.
frmInet::frmInet(ProgramObjects objects, QWidget* parent)
    : WizardWindow(QStringLiteral("frmInet"), 100, std::move(objects), parent),
      chkNoNote(new QCheckBox(addPage())),
      lblNoNote(new ClickLabel(QStringLiteral("lblNoNote"), 2005, frameMain(Note))),
      shpStatus(new QFrame(addPage())),
      lblStatus{label(QStringLiteral("lblStatus(0)"), 2202, frameMain(Status)),
                label(QStringLiteral("lblStatus(1)"), 2203, frameMain(Status)),
                label(QStringLiteral("lblStatus(2)"), 2204, frameMain(Status))},
      pgbStatus(new QProgressBar(frameMain(Status))), browseUpdates(new QTextBrowser(addPage())),
      lblNoUpdatesMsg(new QLabel(addPage())), lblErrNr(new QLabel(addPage())),
      lblErrTxt(new WrappingLabel(frameMain(Failure))),
      lblDLaktuell(label(QStringLiteral("lblDLaktuell"), 2304, addPage())),
      pgbDLaktuell(new QProgressBar(frameMain(Download))),
      lblRestdauer(label(QStringLiteral("lblRestdauer"), 2305, frameMain(Download))),
      pgbDLgesamt(new QProgressBar(frameMain(Download))),
      picBack(addPictureButton(QStringLiteral("picBack"), modPictures::back(), 102)),
      picNext(addPictureButton(QStringLiteral("picNext"), modPictures::next(), 101)),
      picAbbrechen(addPictureButton(QStringLiteral("picAbbrechen"), modPictures::cancel(), 103)),
      cmdNext(addHiddenButton(QStringLiteral("cmdNext"))),
      cmdBack(addHiddenButton(QStringLiteral("cmdBack"))),
      cmdAbbrechen(addHiddenButton(QStringLiteral("cmdAbbrechen"))) {
    buildPages();
    setDefaultButton(cmdNext, picNext);
    setCancelButton(cmdAbbrechen, picAbbrechen);
    connect(picNext, &PictureButton::clicked, this, &frmInet::cmdNext_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmInet::cmdNext_Click);
    connect(picBack, &PictureButton::clicked, this, &frmInet::cmdBack_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmInet::cmdBack_Click);
    connect(picAbbrechen, &PictureButton::clicked, this, &frmInet::cmdAbbrechen_Click);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &frmInet::cmdAbbrechen_Click);
    connect(lblNoNote, &ClickLabel::clicked, this, &frmInet::lblNoNote_Click);
    connect(browseUpdates, &QTextBrowser::anchorClicked, this, &frmInet::openLink);

    formLoad({580, 430});
    showFrame(Note);
    // Program name and displayed version joined by a slash; checkUpdates hands it to online as the
    // agent string.
    m_userAgent = AppInfo::programName() + u'/' + AppInfo::displayVersion();
    log(objectName() + QStringLiteral(".Form_Load() navigate2 about:blank"));
    // The browser holds an empty document from the start, so the list can be written at once.
    browseUpdates->setHtml(QString());
}

frmInet::~frmInet() = default;

void frmInet::buildPages() {
    QWidget* note = frameMain(Note);
    QVBoxLayout* notePage = column(note);
    notePage->addWidget(heading(QStringLiteral("lblNoteTitle"), 2001, note));
    for (int n : {2002, 2003, 2004})
        notePage->addWidget(label(QStringLiteral("lblNote%1").arg(n), n, note, true));
    notePage->addStretch(1);
    chkNoNote->setObjectName(QStringLiteral("chkNoNote"));
    lblNoNote->setLinkStyle();
    auto* choice = new QHBoxLayout;
    choice->addWidget(chkNoNote);
    choice->addWidget(lblNoNote);
    choice->addStretch(1);
    notePage->addLayout(choice);

    // The status steps stand one below the other, the grey box behind the current one.
    QWidget* status = frameMain(Status);
    // The status page is placed by hand, not by a layout, because the grey box moves beneath the
    // rows step by step. Box and first row start at y 40, the rows lie 24 apart at 40, 64 and 88,
    // and the bar sits at 136.
    heading(QStringLiteral("lblStatusTitle"), 901, status)->setGeometry(0, 0, 520, 24);
    shpStatus->setObjectName(QStringLiteral("shpStatus"));
    // A plain frame paints its palette's Window colour only with auto-fill on.
    shpStatus->setAutoFillBackground(true);
    QPalette grey = shpStatus->palette();
    grey.setColor(QPalette::Window, QColor(0xe8, 0xe8, 0xe8));
    shpStatus->setPalette(grey);
    shpStatus->setGeometry(0, 40, 520, kStepDistance);
    for (int i = 0; i < 3; ++i) {
        lblStatus[i]->setGeometry(8, 40 + i * kStepDistance, 500, kStepDistance);
        // Raised so each row is drawn above the grey box, whichever of them was created first.
        lblStatus[i]->raise();
    }
    QPalette current = lblStatus[0]->palette();
    current.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    lblStatus[0]->setPalette(current);
    pgbStatus->setObjectName(QStringLiteral("pgbStatus"));
    pgbStatus->setTextVisible(false);
    pgbStatus->setGeometry(0, 40 + 4 * kStepDistance, 520, 18);

    QWidget* list = frameMain(List);
    QVBoxLayout* listPage = column(list);
    listPage->addWidget(heading(QStringLiteral("lblListTitle"), 2300, list));
    listPage->addWidget(label(QStringLiteral("lblListText"), 2301, list, true));
    browseUpdates->setObjectName(QStringLiteral("browseUpdates"));
    // Clicks then only emit anchorClicked to openLink; the browser itself never navigates away
    // from the written list.
    browseUpdates->setOpenLinks(false);
    listPage->addWidget(browseUpdates, 1);

    QWidget* none = frameMain(NoUpdates);
    QVBoxLayout* nonePage = column(none);
    nonePage->addWidget(heading(QStringLiteral("lblNoUpdatesTitle"), 2400, none));
    nonePage->addWidget(label(QStringLiteral("lblNoUpdatesText"), 2401, none, true));
    lblNoUpdatesMsg->setObjectName(QStringLiteral("lblNoUpdatesMsg"));
    // Plain text, so the message is shown as written and never read as markup.
    lblNoUpdatesMsg->setTextFormat(Qt::PlainText);
    lblNoUpdatesMsg->setWordWrap(true);
    nonePage->addWidget(lblNoUpdatesMsg);
    nonePage->addStretch(1);

    QWidget* failure = frameMain(Failure);
    lblErrNr->setObjectName(QStringLiteral("lblErrNr"));
    lblErrNr->setTextFormat(Qt::PlainText);
    lblErrNr->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setBold(lblErrNr, 1.8);
    lblErrTxt->setObjectName(QStringLiteral("lblErrTxt"));
    lblErrTxt->setTextFormat(Qt::PlainText);
    lblErrTxt->setWordWrap(true);
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(heading(QStringLiteral("lblErrorTitle"), 5003, failure));
    headRow->addStretch(1);
    headRow->addWidget(lblErrNr);
    QVBoxLayout* failurePage = column(failure);
    failurePage->addLayout(headRow);
    failurePage->addWidget(label(QStringLiteral("lblErrorText"), 2501, failure, true));
    failurePage->addWidget(lblErrTxt);
    failurePage->addStretch(1);

    QWidget* download = frameMain(Download);
    QVBoxLayout* downloadPage = column(download);
    downloadPage->addWidget(heading(QStringLiteral("lblDownloadTitle"), 901, download));
    downloadPage->addWidget(label(QStringLiteral("lblDownloadText"), 2303, download, true));
    pgbDLaktuell->setObjectName(QStringLiteral("pgbDLaktuell"));
    pgbDLgesamt->setObjectName(QStringLiteral("pgbDLgesamt"));
    pgbDLaktuell->setTextVisible(false);
    pgbDLgesamt->setTextVisible(false);
    downloadPage->addSpacing(10);
    downloadPage->addWidget(lblDLaktuell);
    downloadPage->addWidget(pgbDLaktuell);
    downloadPage->addSpacing(10);
    downloadPage->addWidget(lblRestdauer);
    downloadPage->addWidget(pgbDLgesamt);
    downloadPage->addStretch(1);
}

// An index outside the pages is ignored. On the error page, Back shows only in mode "standalone"
// and Next only in "updcheck", and m_busy is cleared so Cancel ends the program without asking.
// The no-updates page shows Next, which then ends the program.
void frmInet::showFrame(qint16 i) {
    if (i < 0 || i >= frameCount())
        return;
    WizardWindow::showFrame(i);
    if (i == Failure) {
        const bool standalone = mode() == u"standalone";
        picBack->setVisible(standalone);
        picNext->setVisible(!standalone && mode() == u"updcheck");
        m_busy = false;
    } else if (i == NoUpdates) {
        picNext->show();
    }
}

void frmInet::showError(const QString& number, const QString& message) {
    lblErrNr->setText(number);
    lblErrTxt->setText(message);
    showFrame(Failure);
}

void frmInet::showError(const QString& number, int textNumber) {
    showError(number, modRes::langText(textNumber));
}

// Acts only while the note page is current, so an activation after a run has started does nothing.
// In mode "standalone" the note is skipped where the stored setting is "1", as lblNoNote_Click
// writes it; where the interface is gone, the note is shown. In mode "updcheck" the check starts
// at once and Back stays hidden.
void frmInet::activate() {
    if (currentFrame() != Note)
        return;
    m_cancelRequested = false;
    m_busy = false;
    if (mode() == u"standalone") {
        const bool skipNote = [this] {
            const auto novx = m_objects.novxInterface.lock();
            return novx && novx->setting(QStringLiteral("skipinetprivacystmt")) == u"1";
        }();
        if (skipNote)
            cmdNext_Click();
        else
            showFrame(Note);
        // The check lets the event loop run and may end with the window unloaded, so Back is
        // touched only while it is not closing.
        if (!closing())
            picBack->show();
    } else if (mode() == u"updcheck") {
        cmdNext_Click();
        if (!closing())
            picBack->hide();
    }
}

void frmInet::cmdNext_Click() {
    // A check or download lets the event loop run; Next arriving from there starts nothing again.
    if (working())
        return;
    nextStep();
}

// Steps by the current page. Note starts the check, which itself calls here once the list is
// shown, moving from Status to List. List starts the download, and the no-updates page ends the
// program.
void frmInet::nextStep() {
    switch (currentFrame()) {
    case Note:
        showFrame(Status);
        picNext->hide();
        picBack->hide();
        checkUpdates();
        break;
    case Status:
        picNext->show();
        if (mode() == u"standalone")
            picBack->show();
        showFrame(List);
        break;
    case List:
        picNext->hide();
        picBack->hide();
        bringToFront(Download);
        downloadUpdates();
        break;
    case NoUpdates:
        m_objects.end();
        break;
    case Failure:
        // In mode "standalone" Next is hidden here, so neither a click nor Enter comes this way. The
        // branch stays for callers that run Next themselves: on this page it leads back to the start
        // page as Back does, and never ends a standalone run.
        if (mode() == u"standalone")
            cmdBack_Click();
        else
            m_objects.end();
        break;
    default:
        break;
    }
}

void frmInet::cmdBack_Click() {
    // Works only in mode "standalone" and never during a check or download. Resetting m_wisp drops
    // the window's hold on the client before it unloads.
    if (working() || mode() != u"standalone")
        return;
    Forms::load<frmStartStandAlone>(m_objects)->show();
    m_wisp.reset();
    unload();
}

void frmInet::cmdAbbrechen_Click() {
    // Outside a transfer, Cancel ends the program at once; during one, the user is asked first,
    // with the client's time-out held while the box is open.
    if (!m_busy) {
        m_objects.end();
        return;
    }
    // The transfer goes on while the user decides, but its time-out waits for the answer.
    const std::shared_ptr<clsWispClient> client = m_wisp;
    if (client)
        client->holdTimeout();
    const int answer =
        modMsgBox::msgBox(this, modRes::langText(2901), modMsgBox::vbYesNo | modMsgBox::vbCritical);
    if (client)
        client->resumeTimeout();
    if (answer != modMsgBox::vbYes)
        return;
    // The flag reaches the transfer through the Cancel argument of the next progress event, and
    // through waitFor for any request started later.
    m_cancelRequested = true;
    // A transfer that has stalled raises no further progress event: it is ended now.
    if (m_wisp)
        m_wisp->cancelRunning();
}

void frmInet::lblNoNote_Click() {
    // The label toggles the box, and the choice is stored at once as "1" or "0" for activate to
    // read next time.
    chkNoNote->setChecked(!chkNoNote->isChecked());
    if (const auto novx = m_objects.novxInterface.lock())
        novx->setSetting(QStringLiteral("skipinetprivacystmt"),
                         chkNoNote->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// Expects step 1 or 2, as lblStatus holds three rows. The previous row turns black, this row takes
// the highlight colour, and the box moves down one row, e.g. from 64 to 88 at step 2. The bar
// stands at step out of the range 4 that checkUpdates sets.
void frmInet::moveStatusStep(int step) {
    shpStatus->move(shpStatus->x(), shpStatus->y() + kStepDistance);
    QPalette black = lblStatus[step - 1]->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblStatus[step - 1]->setPalette(black);
    QPalette current = lblStatus[step]->palette();
    current.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    lblStatus[step]->setPalette(current);
    pgbStatus->setValue(step);
}

// Turns the event loop until the request at index is processed. It returns false when the window
// closes or an error is read. Error 2 is shown as 402 with the caller's text, and -2 as 406 with
// text 2918.
bool frmInet::waitFor(clsWispClient& client, qint16 index, int cancelledText) {
    qint32 error = 0;
    while (!client.isProcessed(index)) {
        // The transport's timers tick while a request is under way, so the wait always ends.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (closing())
            return false;
        // Cancel confirmed meanwhile ends a request that started since, before any progress of it.
        if (m_cancelRequested)
            client.cancelRunning();
        error = client.qError(index);
        if (error != 0)
            break;
    }
    // Transfer errors and time-outs have been shown by the state handler.
    if (error == 2)
        showError(QStringLiteral("402"), cancelledText);
    else if (error == -2)
        showError(QStringLiteral("406"), 2918);
    return error == 0;
}

// Each run makes a new client and clears the list of the run before. It connects and checks
// availability, asks for the list length, and then fetches and shows the list, testing closing()
// after every call that may wait.
void frmInet::checkUpdates() {
    const Work run(*this);
    log(objectName() + QStringLiteral(".checkUpdates()"));
    // Held here as long as the check runs, whatever happens to the window meanwhile; the program-wide
    // objects are not, so that the program end releases them.
    const auto client = std::make_shared<clsWispClient>();
    // A logger that is not a clsUpdLog gives the client a null log object.
    client->logobj(std::dynamic_pointer_cast<clsUpdLog>(m_objects.logger.lock()));
    client->setProduktInterface(m_objects.products.lock());
    client->setWindowHook(frmWisp::windowHook(m_objects));
    connect(client.get(), &clsWispClient::StateChanged, this, &frmInet::wisp_StateChanged);
    connect(client.get(), &clsWispClient::DownloadProgess, this, &frmInet::wisp_DownloadProgess);
    m_wisp = client;
    m_updates.clear();
    m_records.clear();
    pgbStatus->setRange(0, 4);
    pgbStatus->setValue(0);
    // Cleared until the list is requested, so Cancel during connecting ends the program without
    // asking.
    m_busy = false;

    if (!client->online(m_userAgent, m_objects.products.lock(), modRes::language())) {
        showError(QStringLiteral("400"), 2909);
        return;
    }
    if (closing())
        return;
    moveStatusStep(1);
    const QString answer = client->isAvailable();
    if (closing())
        return;
    // "true" goes on. An empty answer is shown as 503 with text 2906, "403" as 403 with text 2907,
    // and any other answer as 503 with the answer itself.
    if (answer != u"true") {
        QString number = QStringLiteral("503");
        QString detail = answer;
        if (answer.trimmed().isEmpty()) {
            detail = modRes::langText(2906);
        } else if (answer == u"403") {
            detail = modRes::langText(2907);
            number = QStringLiteral("403");
        }
        showError(number, modRes::langText(2908) + crlf + detail);
        return;
    }
    moveStatusStep(2);
    const qint32 length = client->getUpdateListLength();
    if (closing())
        return;
    if (length < 0) {
        // A failed length request has shown its error already.
        if (currentFrame() != Failure)
            showError(QStringLiteral("405"), 2905);
        return;
    }
    // A length of 0 is no failure: the no-updates page is shown instead.
    if (length == 0) {
        lblNoUpdatesMsg->setText(modRes::langText(2904));
        showFrame(NoUpdates);
        return;
    }
    // The list fetch fills the second half of the bar. Example: length 500 gives the range 0 to
    // 1000 starting at 500, and progress 200 then shows 700. The product is taken in 64 bits
    // before barValue caps it.
    pgbStatus->setRange(0, barValue(qint64(length) * 2));
    pgbStatus->setValue(pgbStatus->maximum() / 2);
    m_busy = true;
    const qint16 index = client->getUpdateList();
    // An index of 0 or less means the request was not queued.
    if (index <= 0) {
        showError(QStringLiteral("401"), 2903);
        m_busy = false;
        return;
    }
    if (!waitFor(*client, index, 2902))
        return;
    if (!displayList(*client)) {
        showError(QStringLiteral("405"), 2905);
        return;
    }
    nextStep();
    m_busy = false;
}

bool frmInet::displayList(clsWispClient& client) {
    // The -1 arguments ask for every record. A list that holds only the closing empty record
    // counts as failed, and the caller shows 405.
    QList<UpdateListRecord> records = client.UpdateListItem(-1, -1);
    if (!records.isEmpty())
        records.removeLast(); // the closing empty record
    if (records.isEmpty())
        return false;
    m_records = records;
    m_updates.clear();
    for (const UpdateListRecord& record : std::as_const(m_records)) {
        UpdateEntry entry;
        entry.id = record.value(QStringLiteral("id")).toInt();
        entry.name = record.value(QStringLiteral("name"));
        entry.size = sizeOf(record.value(QStringLiteral("size")));
        m_updates.push_back(entry);
    }
    // A new list starts with every detail closed.
    m_openDetails.clear();
    writeListPage();
    return true;
}

void frmInet::writeListPage() {
    // setHtml resets the scroll position, so the old position is put back after each rewrite.
    const int scrolled = browseUpdates->verticalScrollBar()->value();
    m_listPage = UpdateListPage::build(m_records, m_openDetails);
    browseUpdates->setHtml(m_listPage);
    browseUpdates->verticalScrollBar()->setValue(scrolled);
}

void frmInet::toggleDetail(const QString& id) {
    // remove returns false for an id that is not open, so each click flips the detail.
    if (!m_openDetails.remove(id))
        m_openDetails.insert(id);
    writeListPage();
}

void frmInet::openLink(const QUrl& link) {
    const QString id = UpdateListPage::toggledId(link.toString());
    if (!id.isEmpty()) {
        toggleDetail(id);
        return;
    }
    // Links that are neither toggles nor web addresses are ignored.
    if (UpdateListPage::isWebAddress(link.toString()))
        QDesktopServices::openUrl(link);
}

void frmInet::downloadUpdates() {
    const Work run(*this);
    log(objectName() + QStringLiteral(".downloadUpdates()"));
    // Cleared until availability is confirmed, so Cancel before that ends the program without
    // asking.
    m_busy = false;
    const std::shared_ptr<clsWispClient> client = m_wisp;
    if (!client || !client->online()) {
        showError(QStringLiteral("400"), 2909);
        return;
    }
    const QString answer = client->isAvailable();
    if (closing())
        return;
    if (answer != u"true") {
        showError(QStringLiteral("503"), modRes::langText(2908) + crlf + answer);
        return;
    }
    m_busy = true;
    for (UpdateEntry& entry : m_updates) {
        // Every pack is queued before any is waited for; one failed queueing stops the whole
        // download with 401.
        entry.index = client->getUpdate(entry.id);
        if (entry.index < kLocalCopy) {
            showError(QStringLiteral("401"), 2903);
            return;
        }
    }
    // The total starts at 1 so the overall bar's range is never 0 to 0, which a QProgressBar shows
    // as busy. Two packs of 300 and 700 bytes give the range 0 to 1001. Only packs with a positive
    // index add their size.
    m_totalBytes = 1;
    for (const UpdateEntry& entry : m_updates) {
        if (entry.index > 0)
            m_totalBytes += entry.size;
    }
    pgbDLgesamt->setRange(0, barValue(m_totalBytes));
    pgbDLgesamt->setValue(0);
    // Only the last entry that is not a local copy is waited for; where every entry is a local
    // copy, nothing is waited for.
    const auto last = std::find_if(m_updates.rbegin(), m_updates.rend(),
                                   [](const UpdateEntry& entry) { return entry.index != kLocalCopy; });
    if (last != m_updates.rend() && !waitFor(*client, last->index, 2910))
        return;
    lblDLaktuell->setText(modRes::langText(2911));
    lblRestdauer->setText(modRes::langText(2912));

    // Every pack is saved and checked before anything is handed over.
    QStringList paths;
    for (const UpdateEntry& entry : m_updates) {
        paths << client->SaveUpdateItem(entry.index, entry.id);
        switch (client->lastSaveFailure()) {
        case clsWispClient::SaveFailure::Digest:
            showError(QStringLiteral("406"), 2918);
            return;
        case clsWispClient::SaveFailure::NoFileName:
            showError(QStringLiteral("500"), 2917);
            return;
        case clsWispClient::SaveFailure::Write:
            // This computer's own failure: the server is not blamed for it.
            showError(QStringLiteral("500"),
                      modRes::langText(2919) + crlf + crlf + client->lastSaveTarget() + crlf + crlf +
                          modRes::causeLine(client->lastSaveError(), client->lastSaveTarget()));
            return;
        case clsWispClient::SaveFailure::None:
            break;
        }
    }
    // The installation window goes back to the standalone start window and gets this window's
    // mode; it receives one pack per saved path, in list order.
    frmInstall* install = Forms::load<frmInstall>(m_objects);
    install->setFrmBackName(QStringLiteral("frmStartStandAlone"));
    install->setMode(mode());
    const auto logger = m_objects.logger.lock();
    for (const QString& path : std::as_const(paths)) {
        install->setUpdatePack(install->UpdatePackCount(), std::make_shared<clsUnPackGeneric>(logger));
        install->UpdatePack(qint16(install->UpdatePackCount() - 1))->setFileName(path);
    }
    install->show();
    hide();
}

void frmInet::wisp_StateChanged(qint32 State, qint16 currentIndex) {
    if (closing())
        return;
    // State 10 counts only where the request's error is 1, and is shown as 505 with text 2916;
    // state 11 is shown as 500 with text 2917.
    if (State == 10 && m_wisp && m_wisp->qError(currentIndex) == 1)
        showError(QStringLiteral("505"), 2916);
    else if (State == 11)
        showError(QStringLiteral("500"), 2917);
}

void frmInet::wisp_DownloadProgess(qint32 progress, double currentbandwidth, double AverageBandwidth,
                                   qint32 timeleft, qint16 currentIndex, bool& Cancel) {
    // Progress is ignored outside a transfer that Cancel asks about.
    if (!m_busy)
        return;
    Cancel = m_cancelRequested;
    // On cancel, the tracking is reset so a later transfer starts from zero.
    if (Cancel) {
        m_lastProgress = 0;
        m_remaining.reset();
        m_lastIndex = 0;
        return;
    }
    // During the list fetch, progress is added to the half the bar already stands at.
    if (currentFrame() == Status) {
        setBar(pgbStatus, qint64(pgbStatus->maximum() / 2) + progress);
        return;
    }
    // The download bars are fed only while currentFrame() is List, which it stays during the
    // download.
    if (currentFrame() != List)
        return;
    // When a new pack starts, its name and range are set, and the range is its size + 1, so a pack
    // listed with size 0 gets no 0-to-0 range. processEvents lets the name paint, and the window
    // may close meanwhile.
    if (currentIndex != m_lastIndex) {
        const auto entry =
            std::find_if(m_updates.begin(), m_updates.end(),
                         [currentIndex](const UpdateEntry& e) { return e.index == currentIndex; });
        if (entry != m_updates.end()) {
            lblDLaktuell->setText(entry->name);
            pgbDLaktuell->setRange(0, barValue(entry->size + 1));
        }
        m_lastProgress = 0;
        QCoreApplication::processEvents();
        if (closing())
            return;
    }
    setPackBar(progress);
    // Adds this report's gain to the overall bar. Example: the bar at 400, this pack last at 150
    // and now at 250 gives 500. Where the bar stands below the last progress, progress alone is
    // taken.
    const qint64 total = pgbDLgesamt->value() < m_lastProgress
                             ? qint64(progress)
                             : qint64(pgbDLgesamt->value()) - m_lastProgress + progress;
    setBar(pgbDLgesamt, total);
    const qint64 seconds =
        RemainingTime::estimate(m_totalBytes, timeleft, currentbandwidth, AverageBandwidth);
    // The label changes only on calls where take hands back a text.
    if (const std::optional<QString> text = m_remaining.take(seconds))
        lblRestdauer->setText(*text);
    m_lastProgress = progress;
    m_lastIndex = currentIndex;
}

void frmInet::setPackBar(qint32 progress) {
    // A pack larger than listed fills its bar, whose maximum then follows the bytes that arrive.
    // A full bar repaints at once whenever it is set, so its maximum is raised in steps, each at
    // least twice the one before, and in between the bar is left as it stands.
    const qint64 maximum = pgbDLaktuell->maximum();
    // Example with maximum 1001: progress 1500 leaves the bar full at 1001, and progress 2100, at
    // least 2002, raises the maximum to 2100.
    if (progress <= maximum) {
        pgbDLaktuell->setValue(progress);
    } else if (progress >= 2 * maximum) {
        pgbDLaktuell->setMaximum(progress);
        pgbDLaktuell->setValue(progress);
    } else {
        pgbDLaktuell->setValue(pgbDLaktuell->maximum()); // nothing to do once it stands there
    }
}

// The base class runs first. Only an unloading that closes the window cancels the client's
// request.
void frmInet::unloaded() {
    WizardWindow::unloaded();
    // An unloading stops what runs; the running request ends at once.
    if (closing() && m_wisp)
        m_wisp->cancelRequest();
}
