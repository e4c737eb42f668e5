/*
 * Tests the stand-alone start page: its two frames (the choice and the list of installed updates),
 * the version information and the windows it opens. The list is fed either by a query hook that
 * returns an in-memory RowSet built by updates, or by the real install log database that the
 * registry names. treeText flattens the tree so a whole list is compared at once. Hooks for making
 * windows and ending the program take the place of real windows and a real exit.
 */
#include "ui/frmStartStandAlone.h"
#include "UiFixture.h"
#include "builders/DbBuilder.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "support/FixedClock.h"
#include "ui/ClickLabel.h"
#include "ui/PictureButton.h"
#include "ui/frmSettings.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// One install-log row: product family, its version, a date-time text and the update's name.
struct Installed {
    const char* family;
    qint64 version;
    const char* when;
    const char* update;
};

// The install log's answer: an in-memory row set with the fields of the install-log query, on its
// first row.
RowSetPtr updates(std::initializer_list<Installed> rows) {
    auto rs = std::make_shared<RowSet>();
    rs->appendField("anwendungname", Column::VarChar, 50, Column::KeyColumn);
    rs->appendField("anwendungversion", Column::BigInt, 0, Column::MayBeNull);
    rs->appendField("datum", Column::Date, 0, Column::MayBeNull);
    rs->appendField("updname", Column::VarChar, 100, Column::MayBeNull);
    rs->appendField("updversion", Column::BigInt, 0, Column::MayBeNull);
    rs->appendField("updlng", Column::BigInt, 0, Column::MayBeNull);
    // The set is opened after its fields are appended and before any row is added.
    rs->open();
    for (const Installed& row : rows) {
        rs->addNew();
        rs->field(0) = Value(row.family);
        rs->field(1) = Value(row.version);
        rs->field(2) = Value(Value::parseDate(QString::fromLatin1(row.when)));
        rs->field(3) = Value(row.update);
        // Update version and update language are the same in every row; the tests only vary the
        // other four fields.
        rs->field(4) = Value(qint64(1));
        rs->field(5) = Value(qint64(1));
        rs->update();
    }
    // With no rows, eof and bof are both true and moveFirst is skipped; with rows it puts the set
    // on its first row.
    if (!rs->eof() || !rs->bof())
        rs->moveFirst();
    return rs;
}

// The tree as text: each top-level node, its children indented below it.
QStringList treeText(const QTreeWidget* tree) {
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        // " (open)" marks an expanded node; no expected list here has it, so each day node stays
        // closed.
        lines << node->text(0) + (node->isExpanded() ? " (open)" : "");
        for (int k = 0; k < node->childCount(); ++k)
            lines << "  " + node->child(k)->text(0);
    }
    return lines;
}

// A window that stands in for the update-source window.
class SourceWindow : public FormBase {
public:
    // Made with the name "frmCD", the name the install entry asks the window factory for.
    SourceWindow() : FormBase("frmCD", {}) {}
};

class StartPageTest : public UiFixture {
protected:
    // Owned by the test through unique_ptr, so the page is freed at the end of each test that
    // opens it this way.
    std::unique_ptr<frmStartStandAlone> open() {
        auto page = std::make_unique<frmStartStandAlone>(objects());
        page->show();
        pump();
        return page;
    }
};

} // namespace

// Loading writes one log line and starts on frame 0; the internet entry, Back, Next and the
// version text stay hidden, and equal minimum and maximum sizes fix the window's size.
TEST_F(StartPageTest, LoadsWithItsTextsAndWithoutTheInternetEntry) {
    const auto page = open();
    EXPECT_EQ(log->lines, QStringList{"TS - frmStartStandAlone.Form_Load()"});
    EXPECT_EQ(page->windowTitle(), "Talvo Update");
    EXPECT_EQ(page->lblInstall->text(), "Update installieren");
    EXPECT_EQ(page->lblWelcome->text(), "Willkomen beim Talvo Novatrix");
    EXPECT_EQ(page->picInstall->toolTip(), "Weiter");
    EXPECT_EQ(page->picAbbrechen->toolTip(), "Abbrechen");
    EXPECT_EQ(page->lblVersion->text(), "5.6.0");
    EXPECT_EQ(page->currentFrame(), 0);
    EXPECT_TRUE(page->lblInstall->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{page->lblInternet, page->lblInfoInternet, page->Image2,
                                                      page->picInternet, page->Shape2, page->picBack,
                                                      page->picNext, page->txtVersions})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(page->minimumSize(), page->maximumSize()); // fixed size
}

// A row of an installed family and version is named after the installed product; any other row
// shows its family and version as stored, a very large version included.
TEST_F(StartPageTest, ListsTheInstalledUpdatesOneNodePerDay) {
    const auto page = open();
    page->setUpdatesQuery([] {
        return updates({{"fontel", 12, "2026-03-01 09:15:00", "A"},
                        {"lumora", 92, "2026-03-01 17:40:00", "B"}, // not installed: family and version
                        {"orbel", 1099511627776, "2026-03-02 08:00:00", "C"}, // beyond any lookup
                        {"fontel", 0, "2026-03-02 08:00:01", "D"}});
    });
    // Version 0 of the installed family also takes the installed product's name, as row D shows.
    const QStringList expected{"2026-03-01", "  A (Fontel 1.2)",          "  B (lumora 92)",
                               "2026-03-02", "  C (orbel 1099511627776)", "  D (Fontel 1.2)"};
    // Clicking the entry switches to frame 1 and shows Back.
    emit page->lblShowUpdates->clicked();
    EXPECT_EQ(page->currentFrame(), 1);
    EXPECT_TRUE(page->picBack->isVisible());
    EXPECT_EQ(treeText(page->tviInhalt), expected);
    // Showing it again builds it afresh.
    page->showInstalledUpdates();
    EXPECT_EQ(treeText(page->tviInhalt), expected);
}

// Each row goes under the node of its day, made where the day first comes; a product's name is that
// of its own family and version, the family's case kept where the registry does not know it.
TEST_F(StartPageTest, GroupsEveryRowUnderItsDayAndNamesItsOwnProduct) {
    // One second before and at midnight fall on different days, a full year apart gives its own
    // node, and the family matches without regard to case.
    const auto page = open();
    page->setUpdatesQuery([] {
        return updates({{"fontel", 12, "2026-03-01 09:15:00", "A"},
                        {"fontel", 11, "2026-03-01 09:15:00", "B"}, // another version: not installed
                        {"Lumora", 92, "2026-03-01 23:59:59", "C"},
                        {"lumora", 92, "2026-03-02 00:00:00", "D"},
                        {"FONTEL", 12, "2026-03-02 08:00:00", "E"},
                        {"fontel", 12, "2026-03-01 10:00:00", "F"}, // its day again, after the next one
                        {"fontel", 12, "2027-03-01 10:00:00", "G"}});
    });
    // Row F goes under the node of its day, made for A, even though a later day came between them.
    page->showInstalledUpdates();
    EXPECT_EQ(treeText(page->tviInhalt),
              (QStringList{"2026-03-01", "  A (Fontel 1.2)", "  B (fontel 11)", "  C (Lumora 92)",
                           "  F (Fontel 1.2)", "2026-03-02", "  D (lumora 92)", "  E (Fontel 1.2)",
                           "2027-03-01", "  G (Fontel 1.2)"}));
}

// An empty set says nothing was found; a null row set or no query at all says the log could not be
// read.
TEST_F(StartPageTest, SaysWhenThereIsNothingToListOrTheLogCannotBeRead) {
    struct Case {
        qint16 language;
        std::function<RowSetPtr()> query;
        const char* node;
    };
    const Case cases[] = {
        {1, [] { return updates({}); }, "keine installierten Updates gefunden"},
        {2, [] { return updates({}); }, "no installed Updates were found"},
        {1, [] { return RowSetPtr(); }, "Fehler beim Abfragen der installierten Updates"},
        {2, [] { return RowSetPtr(); }, "error occured on requesting update list"},
        {1, nullptr, "Fehler beim Abfragen der installierten Updates"},
    };
    for (const Case& c : cases) {
        modRes::setLanguage(c.language);
        const auto page = open();
        page->setUpdatesQuery(c.query);
        // Built twice, and still exactly one node, so the message is not added a second time.
        page->showInstalledUpdates();
        page->showInstalledUpdates();
        EXPECT_EQ(treeText(page->tviInhalt), QStringList{c.node});
    }
}

TEST_F(StartPageTest, ReadsTheRealInstallLog) {
    const QString installDb = "C:\\Programme\\TalvoUpdate\\install.mdb";
    // Creates the install database where the program's folder lies and names it under the machine
    // key as "installdb".
    DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
    EXPECT_TRUE(clsRegistry()
                    .WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, "SOFTWARE\\TalvoSysteme\\TalvoUpdate",
                                   "installdb", 1, installDb)
                    .stored());
    const auto page = open();
    page->showInstalledUpdates();
    EXPECT_EQ(treeText(page->tviInhalt), QStringList{"keine installierten Updates gefunden"});

    // The clock stays fixed, so each logged row carries the day set just before it.
    auto clock = std::make_shared<FixedClock>();
    clsUpdLog writer(clock);
    clock->at = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    // The last argument differs between listed rows and the Failed row: the row logged with 0 does
    // not show.
    writer.logInstallState("fontel", 12, "A", 1, 1, -1);
    writer.logInstallState("orbel", 30, "Other product", 1, 1, -1); // not installed here: not listed
    clock->at = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    writer.logInstallState("uni", 0, "B", 1, 1, -1);
    // Installed product with 0 as last argument: left out of the list, as the expected list below
    // shows.
    writer.logInstallState("fontel", 12, "Failed", 1, 1, 0);
    page->showInstalledUpdates();
    EXPECT_EQ(treeText(page->tviInhalt),
              (QStringList{"2026-03-01", "  A (Fontel 1.2)", "2026-03-02", "  B (System)"}));

    // With the database file gone the query fails and the page shows the error node.
    QFile::remove(root.native(installDb));
    page->showInstalledUpdates();
    EXPECT_EQ(treeText(page->tviInhalt), QStringList{"Fehler beim Abfragen der installierten Updates"});
}

TEST_F(StartPageTest, BackLeadsFromTheListToTheChoiceAndNowhereElse) {
    const auto page = open();
    page->setUpdatesQuery([] { return updates({}); });
    // Round 0 leaves frame 1 with picBack and round 1 with cmdBack, so both buttons are checked in
    // both directions.
    for (int round = 0; round < 2; ++round) {
        // Back on page 0 does nothing.
        page->picBack->click();
        page->cmdBack->click();
        EXPECT_EQ(page->currentFrame(), 0);
        emit page->lblShowUpdates->clicked();
        ASSERT_EQ(page->currentFrame(), 1);
        if (round == 0)
            page->picBack->click();
        else
            page->cmdBack->click();
        EXPECT_EQ(page->currentFrame(), 0);
        EXPECT_FALSE(page->picBack->isVisible());
    }
}

// Only 0 and 1 are frames: 2, -1 and 32767 leave frame 1 shown and current.
TEST_F(StartPageTest, PagesOutsideTheRangeChangeNothing) {
    const auto page = open();
    page->showFrame(1);
    for (qint16 i : {2, -1, 32767}) {
        page->showFrame(i);
        EXPECT_EQ(page->currentFrame(), 1);
        EXPECT_EQ(page->frameMain(1)->isVisible(), true);
    }
    page->showFrame(0);
    EXPECT_EQ(page->currentFrame(), 0);
    EXPECT_TRUE(page->frameMain(0)->isVisible());
    EXPECT_FALSE(page->frameMain(1)->isVisible());
}

TEST_F(StartPageTest, EnterAndEscDoNothing) {
    const auto page = open();
    bool ended = false;
    // The hook records an end request instead of ending the test process.
    page->setEndProgram([&] { ended = true; });
    emit page->lblShowUpdates->clicked();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        press(page.get(), key);
        pump();
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->currentFrame(), 1);
    }
    EXPECT_FALSE(ended);
    // Only Cancel ends the program; the keys before it left both the program and the frame
    // untouched.
    page->picAbbrechen->click();
    EXPECT_TRUE(ended);
}

// The text is title, program version and the interface list without its quotes; a double-click on
// the version toggles the text box, which shows it with "\n" line ends.
TEST_F(StartPageTest, TheVersionInformationIsBuiltAtEachShowing) {
    const auto page = open();
    const QString expected = "Information über Talvo Novatrix für TalvoSysteme Software\r\n"
                             "Copyright (C) 2026 TalvoSysteme. Alle Rechte vorbehalten."
                             "\r\n\r\nKomponenten:\r\nTalvo Update: TalvoUpdate 5.6.0\r\n\r\n"
                             "Installierte Software: uni0,fontel0,fontel12,novx0,novx56";
    ASSERT_EQ(products->availableInterfaces(), "\"uni0\",\"fontel0\",\"fontel12\",\"novx0\",\"novx56\"");
    EXPECT_EQ(page->versionText(), expected);
    emit page->lblVersion->doubleClicked();
    EXPECT_TRUE(page->txtVersions->isVisible());
    EXPECT_EQ(page->txtVersions->toPlainText(), QString(expected).replace("\r\n", "\n"));
    emit page->lblVersion->doubleClicked();
    EXPECT_FALSE(page->txtVersions->isVisible());
    // Built anew: a family filter set since shows at the next showing.
    products->setLimitToInterface("fontel");
    emit page->lblVersion->doubleClicked();
    EXPECT_TRUE(page->txtVersions->isVisible());
    EXPECT_TRUE(page->txtVersions->toPlainText().endsWith("Installierte Software: uni0,fontel0,fontel12"));
}

TEST_F(StartPageTest, TheVersionInformationSpeaksEnglishInEnglish) {
    modRes::setLanguage(2);
    const auto page = open();
    EXPECT_EQ(page->versionText(), "Information about Talvo Novatrix for TalvoSysteme software\r\n"
                                   "Copyright (C) 2026 TalvoSysteme. All rights reserved."
                                   "\r\n\r\nComponents:\r\nTalvo Update: TalvoUpdate 5.6.0\r\n\r\n"
                                   "Installed software: uni0,fontel0,fontel12,novx0,novx56");
}

// The page is on the heap because opening the source window deletes it; the factory also records
// each window name asked for.
TEST_F(StartPageTest, TheInstallEntryOpensTheSourceWindowAndUnloadsThePage) {
    QStringList asked;
    QPointer<FormBase> source;
    QPointer<frmStartStandAlone> page = new frmStartStandAlone(objects());
    page->setWindowFactory([&](const QString& name) {
        asked << name;
        source = new SourceWindow;
        return source.data();
    });
    page->show();
    page->picInstall->click();
    pump();
    EXPECT_EQ(asked, QStringList{"frmCD"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->mode(), "standalone");
    EXPECT_TRUE(source->isVisible());
    // The source window was shown in "standalone" mode, and after pumping the page has deleted
    // itself.
    EXPECT_TRUE(page.isNull());
    delete source.data();
}

TEST_F(StartPageTest, WithoutASourceWindowThePageStays) {
    const auto page = open();
    // The factory gives no window, so the page neither unloads nor hides.
    page->setWindowFactory([](const QString&) { return nullptr; });
    emit page->lblInstall->clicked();
    pump();
    EXPECT_TRUE(page->isVisible());
}

TEST_F(StartPageTest, OpensTheSettingsModalOverItself) {
    const auto page = open();
    novx->setSetting("lng", "1");
    QPointer<frmSettings> seen;
    bool modal = false;
    // The settings dialog runs modal, so the click below does not return until it closes; this
    // timer fires inside the dialog's own event loop, picks English and clicks Next.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<frmSettings*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        modal = seen->isModal();
        seen->cmbLng->setCurrentIndex(1);
        seen->picNext->click();
    });
    emit page->lblSettings->clicked();
    ASSERT_FALSE(seen.isNull());
    EXPECT_TRUE(modal);
    EXPECT_EQ(seen->parentWidget(), page.get());
    // Next has already stored language 2 when the modal call returns.
    EXPECT_EQ(novx->setting("lng"), "2");
    EXPECT_TRUE(page->isVisible());
    pump();
    // The dialog is deleted only once the pending deletion runs, which is why it is checked after
    // pump.
    EXPECT_TRUE(seen.isNull()); // unloaded
}
