/*
 * Builds the standalone start window as two pages. Page 0 is the choice page, with the
 * install-from-source entry, a hidden internet entry and links for installed updates and settings.
 * Page 1 lists installed updates read from the install log, grouped by day. Choosing an entry
 * opens frmCD or frmInet in "standalone" mode and unloads this window. m_windowFactory and
 * m_endProgram, when set, replace how those windows are made and how the program ends.
 * Double-clicking the version label toggles a version text laid over the page area.
 */
#include "ui/frmStartStandAlone.h"

#include "core/AppInfo.h"
#include "core/clsUpdLog.h"
#include "core/modRes.h"
#include "products/clsTalvoProduct.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/WindowParts.h"
#include "ui/WrappingLabel.h"
#include "ui/frmCD.h"
#include "ui/frmInet.h"
#include "ui/frmSettings.h"
#include "ui/modPictures.h"
#include "ui/modRes.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPair>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using namespace WindowParts;

frmStartStandAlone::frmStartStandAlone(ProgramObjects objects, QWidget* parent)
    : WizardWindow(QStringLiteral("frmStartStandAlone"), 100, std::move(objects), parent),
      lblWelcome(label(QStringLiteral("lblWelcome"), 1008, addPage())),
      lblSelectionInfo(label(QStringLiteral("lblSelectionInfo"), 1002, frameMain(0))),
      Shape1(box(QStringLiteral("Shape1"), frameMain(0))),
      picInstall(new PictureButton(QStringLiteral("picInstall"), modPictures::next(), 101, Shape1)),
      Image1(image(QStringLiteral("Image1"), modPictures::cd(), Shape1)),
      lblInstall(new ClickLabel(QStringLiteral("lblInstall"), 1003, Shape1)),
      Label6(label(QStringLiteral("Label6"), 1004, Shape1, true)),
      Shape2(box(QStringLiteral("Shape2"), frameMain(0))),
      picInternet(new PictureButton(QStringLiteral("picInternet"), modPictures::next(), 101, Shape2)),
      Image2(image(QStringLiteral("Image2"), modPictures::globe(), Shape2)),
      lblInternet(new ClickLabel(QStringLiteral("lblInternet"), 1005, Shape2)),
      lblInfoInternet(label(QStringLiteral("lblInfoInternet"), 1006, Shape2, true)),
      lblShowUpdates(new ClickLabel(QStringLiteral("lblShowUpdates"), 5200, frameMain(0))),
      lblSettings(new ClickLabel(QStringLiteral("lblSettings"), 1007, frameMain(0))),
      Label13(label(QStringLiteral("Label13"), 5201, addPage())), tviInhalt(new QTreeWidget(frameMain(1))),
      lblUpdatesCause(new WrappingLabel(frameMain(1))),
      lblVersion(new ClickLabel(QStringLiteral("lblVersion"), 0, this)),
      txtVersions(new QPlainTextEdit(this)),
      picBack(addPictureButton(QStringLiteral("picBack"), modPictures::back(), 102)),
      picNext(addPictureButton(QStringLiteral("picNext"), modPictures::next(), 101)),
      picAbbrechen(addPictureButton(QStringLiteral("picAbbrechen"), modPictures::cancel(), 103)),
      cmdNext(addHiddenButton(QStringLiteral("cmdNext"))),
      cmdBack(addHiddenButton(QStringLiteral("cmdBack"))),
      cmdAbbrechen(addHiddenButton(QStringLiteral("cmdAbbrechen"))) {
    // The install log is read through a log object of the page's own.
    m_updatesQuery = [this]() -> RowSetPtr {
        // With no product registry the query answers no row set and leaves m_updatesFailure empty.
        // The list then shows 5207 without a cause line.
        const auto products = m_objects.products.lock();
        if (!products)
            return nullptr;
        clsUpdLog log;
        RowSetPtr updates = log.getUpdates(*products);
        // A failure is kept only when no row set came back. A row set leaves the failure empty.
        m_updatesFailure = updates ? FileFailure() : log.failure();
        return updates;
    };
    buildChoicePage();
    buildUpdatesPage();

    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QPalette grey = lblVersion->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 110));
    lblVersion->setPalette(grey);
    footerLeft()->addWidget(lblVersion);

    txtVersions->setObjectName(QStringLiteral("txtVersions"));
    txtVersions->setReadOnly(true);
    txtVersions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtVersions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtVersions->hide();

    // Back appears only on the updates page, shown by the lblShowUpdates handler and hidden again
    // by back(). Next stays hidden on both pages.
    picBack->hide();
    picNext->hide();
    // Enter and Esc reach these two, which do nothing.
    setDefaultButton(cmdNext);
    setCancelButton(cmdAbbrechen);

    connect(lblInstall, &ClickLabel::clicked, this, &frmStartStandAlone::openSourceWindow);
    connect(picInstall, &PictureButton::clicked, this, &frmStartStandAlone::openSourceWindow);
    connect(lblInternet, &ClickLabel::clicked, this, &frmStartStandAlone::openInternetUpdate);
    connect(picInternet, &PictureButton::clicked, this, &frmStartStandAlone::openInternetUpdate);
    connect(lblSettings, &ClickLabel::clicked, this, &frmStartStandAlone::openSettings);
    // The page is switched first, then filled anew on every click, so the list reflects the log as
    // it is at that moment.
    connect(lblShowUpdates, &ClickLabel::clicked, this, [this] {
        showFrame(1);
        showInstalledUpdates();
        picBack->show();
    });
    connect(picBack, &PictureButton::clicked, this, &frmStartStandAlone::back);
    connect(cmdBack, &QPushButton::clicked, this, &frmStartStandAlone::back);
    connect(picAbbrechen, &PictureButton::clicked, this, &frmStartStandAlone::endProgram);
    connect(lblVersion, &ClickLabel::doubleClicked, this, &frmStartStandAlone::toggleVersions);

    formLoad({580, 430});
    // The internet entry is built, laid out and wired like the install entry, but all five of its
    // widgets are hidden after formLoad.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblInternet, lblInfoInternet, Image2, picInternet, Shape2})
        w->hide();
    lblVersion->setText(AppInfo::displayVersion());
}

// An installed m_endProgram hook replaces the program end. Without one, ending goes through
// m_objects.end().
void frmStartStandAlone::endProgram() {
    if (m_endProgram)
        m_endProgram();
    else
        m_objects.end();
}

void frmStartStandAlone::closeButtonClicked() {
    // Esc does nothing here; the close button ends the program as Cancel does.
    endProgram();
}

// The stretch before the two links keeps them at the bottom of the page, below the entry boxes.
void frmStartStandAlone::buildChoicePage() {
    setBold(lblWelcome, 1.15);
    layOutEntry(Shape1, picInstall, Image1, lblInstall, Label6);
    layOutEntry(Shape2, picInternet, Image2, lblInternet, lblInfoInternet);
    lblShowUpdates->setLinkStyle();
    lblSettings->setLinkStyle();

    auto* page = new QVBoxLayout(frameMain(0));
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(6);
    page->addWidget(lblWelcome);
    page->addWidget(lblSelectionInfo);
    page->addSpacing(8);
    page->addWidget(Shape1);
    page->addWidget(Shape2);
    page->addStretch(1);
    page->addWidget(lblShowUpdates, 0, Qt::AlignLeft);
    page->addWidget(lblSettings, 0, Qt::AlignLeft);
}

void frmStartStandAlone::buildUpdatesPage() {
    setBold(Label13);
    tviInhalt->setObjectName(QStringLiteral("tviInhalt"));
    tviInhalt->setHeaderHidden(true);
    tviInhalt->setColumnCount(1);
    auto* page = new QVBoxLayout(frameMain(1));
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(6);
    page->addWidget(Label13);
    page->addWidget(tviInhalt, 1);
    lblUpdatesCause->setObjectName(QStringLiteral("lblUpdatesCause"));
    lblUpdatesCause->hide();
    page->addWidget(lblUpdatesCause);
}

// Three outcomes are possible. No row set gives 5207, plus a wrapping cause line when a failure
// was recorded. An empty row set gives 5206. Otherwise there is one top-level node per day, with
// one child per installed update.
void frmStartStandAlone::showInstalledUpdates() {
    tviInhalt->clear();
    // The failure is cleared before the query so that a failure from an earlier showing is not
    // reported again.
    m_updatesFailure = {};
    const RowSetPtr rs = m_updatesQuery ? m_updatesQuery() : nullptr;
    const auto single = [this](int n) {
        tviInhalt->addTopLevelItem(new QTreeWidgetItem({modRes::langText(n)}));
    };
    lblUpdatesCause->clear();
    lblUpdatesCause->hide();
    if (!rs) {
        single(5207);
        // The file or setting to fix, and why, on a line that wraps within the window.
        if (m_updatesFailure.failed()) {
            lblUpdatesCause->setText(modRes::causeLine(m_updatesFailure));
            lblUpdatesCause->show();
        }
        return;
    }
    if (rs->eof()) {
        single(5206);
        return;
    }
    const auto products = m_objects.products.lock();
    // The fields are found by name once; a missing one (-1) raises on its first read.
    const int datum = rs->fieldIndex(u"datum");
    const int anwendungname = rs->fieldIndex(u"anwendungname");
    const int anwendungversion = rs->fieldIndex(u"anwendungversion");
    const int updname = rs->fieldIndex(u"updname");
    QHash<QString, QTreeWidgetItem*> days;
    // The rows come by install time, so a day's rows mostly follow one another: its text and node
    // are worked out when the date changes.
    QDate lastDate;
    // dayNode is null before the first row, which forces the first row to set up its day.
    QTreeWidgetItem* dayNode = nullptr;
    // A product's full name is looked up once per family and version.
    QHash<QPair<QString, qint64>, QString> names;
    for (; !rs->eof(); rs->moveNext()) {
        const QDateTime when = rs->value(datum).toDate();
        // Say the rows fall on days A, A, B, A. Row 1 creates node A. Row 2 reuses dayNode with no
        // lookup. Row 3 creates node B. Row 4 finds A in days and adds under the existing node, so
        // each day appears once even when its rows are split.
        if (!dayNode || when.date() != lastDate) {
            const QString day = when.toString(QStringLiteral("yyyy-MM-dd"));
            QTreeWidgetItem*& node = days[day];
            if (!node) {
                node = new QTreeWidgetItem({day});
                tviInhalt->addTopLevelItem(node);
            }
            dayNode = node;
            lastDate = when.date();
        }
        const QString family = rs->value(anwendungname).toText();
        const qint64 version = rs->value(anwendungversion).toInt64();
        // The cache key is family plus version. Later rows of the same product reuse the name
        // without asking the registry again.
        auto name = names.constFind({family, version});
        if (name == names.constEnd()) {
            std::shared_ptr<clsProductInterface> product;
            // Only versions that fit in qint32 are looked up. A larger version, such as a family
            // "X" with version 5000000000, is not passed to the registry and shows as "X
            // 5000000000".
            if (products && version >= std::numeric_limits<qint32>::min() &&
                version <= std::numeric_limits<qint32>::max())
                product = products->productInterface(family, static_cast<qint32>(version));
            // A product the registry does not resolve shows as its family and version.
            name = names.insert({family, version},
                                product ? product->fullname(true) : family + u' ' + QString::number(version));
        }
        // Each child reads as the update's name followed by the product name in parentheses.
        dayNode->addChild(
            new QTreeWidgetItem({rs->value(updname).toText() + QStringLiteral(" (") + *name + u')'}));
    }
}

// Builds seven lines joined with CRLF: two intro texts, a blank line, a heading, title, name and
// version, another blank line, and finally the available interfaces with their double quotes
// removed.
QString frmStartStandAlone::versionText() const {
    const auto products = m_objects.products.lock();
    QString installed = products ? products->availableInterfaces() : QString();
    installed.remove(u'"');
    return QStringList{modRes::langText(1009),
                       modRes::langText(1012),
                       QString(),
                       modRes::langText(1010),
                       AppInfo::title() + QStringLiteral(": ") + AppInfo::programName() + u' ' +
                           AppInfo::displayVersion(),
                       QString(),
                       modRes::langText(1011) + installed}
        .join(QStringLiteral("\r\n"));
}

// The factory, when set, makes the window by name; otherwise frmCD is loaded through Forms. When
// no window comes back, this window stays open and nothing else happens.
void frmStartStandAlone::openSourceWindow() {
    FormBase* source =
        m_windowFactory ? m_windowFactory(QStringLiteral("frmCD")) : Forms::load<frmCD>(m_objects);
    if (!source)
        return;
    source->setMode(QStringLiteral("standalone"));
    source->show();
    unload();
}

void frmStartStandAlone::openInternetUpdate() {
    // Every opening starts a new check in a new window.
    if (frmInet* loaded = Forms::find<frmInet>())
        loaded->unload();
    // An frmInet already loaded has been unloaded above even if the factory then answers none.
    FormBase* inet = m_windowFactory ? m_windowFactory(QStringLiteral("frmInet")) : new frmInet(m_objects);
    if (!inet)
        return;
    inet->setMode(QStringLiteral("standalone"));
    inet->show();
    unload();
}

void frmStartStandAlone::openSettings() {
    // The dialog's Next and Cancel handlers call unload themselves. The QPointer turns null if the
    // dialog is deleted during exec, so unload here is called only on a window that still exists.
    QPointer<frmSettings> settings = new frmSettings(m_objects, this);
    settings->exec();
    if (settings)
        settings->unload();
}

void frmStartStandAlone::back() {
    // Acts only on the updates page. On the choice page Back does nothing.
    if (currentFrame() != 1)
        return;
    picBack->hide();
    showFrame(0);
}

void frmStartStandAlone::toggleVersions() {
    // A second double-click hides the text again. The text is rebuilt only when it is shown.
    if (txtVersions->isVisible()) {
        txtVersions->hide();
        return;
    }
    // versionText joins its lines with CRLF, and the plain-text editor is given LF line ends
    // instead.
    txtVersions->setPlainText(versionText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The editor covers the page area and is raised so it lies above whichever page is showing.
    txtVersions->setGeometry(pageArea());
    txtVersions->show();
    txtVersions->raise();
}
