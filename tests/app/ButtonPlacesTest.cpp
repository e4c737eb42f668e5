#include "InternetRoadFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/PictureButton.h"
#include "ui/WizardWindow.h"
#include "ui/frmCD.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modFileDialog.h"

#include <QApplication>
#include <QLayout>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <memory>

namespace {

// Records where Back, Next and Cancel stand in the wizard windows, window by window, and the pages
// they stood on: whenever the test asks, at every message box, and whenever a progress bar of a
// window moves (the pages that show only while the program works). Each record is taken as the
// window's layout places its controls, as the user sees them at the next paint.
class FooterWatch : public QObject {
public:
    FooterWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~FooterWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    FooterWatch(const FooterWatch&) = delete;
    FooterWatch& operator=(const FooterWatch&) = delete;

    // Records every wizard window that shows.
    void recordAll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<WizardWindow*>(w); window && window->isVisible())
                record(window);
        }
    }

    // "window/button" -> every place, in the window, where the button stood while it showed.
    QMap<QString, QList<QRect>> places;
    // "window:page" of every page recorded.
    QStringList pages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* window = qobject_cast<WizardWindow*>(watched);
        if (!window || m_hooked.contains(window))
            return false;
        m_hooked << window;
        for (QProgressBar* bar : window->findChildren<QProgressBar*>()) {
            connect(bar, &QProgressBar::valueChanged, this,
                    [this, window = QPointer<WizardWindow>(window)](int value) {
                        if (window && value > 0)
                            record(window);
                    });
        }
        return false;
    }

private:
    void record(WizardWindow* window) {
        if (QLayout* layout = window->layout())
            layout->activate();
        for (const char* name : {"picBack", "picNext", "picAbbrechen"}) {
            const auto* button = window->findChild<PictureButton*>(QString::fromLatin1(name));
            if (!button || !button->isVisibleTo(window))
                continue;
            QList<QRect>& seen = places[window->objectName() + u'/' + QString::fromLatin1(name)];
            if (const QRect place = button->geometry(); !seen.contains(place))
                seen << place;
        }
        const QString page = window->objectName() + u':' + QString::number(window->visibleFrame());
        if (!pages.contains(page))
            pages << page;
    }

    QList<QPointer<WizardWindow>> m_hooked;
};

class ButtonPlacesTest : public InternetRoadFixture {
public:
    // A pack whose one item fails: its copy needs two folders made.
    static void writeFailingPack(const QString& path) {
        PackBuilder()
            .info("Fehlschlag")
            .item(copyItem(1, "Datei", "datei.txt", "C:\\Neu\\Tief"))
            .writeVrk(path);
    }
    // A pack of two items, so that the installation reports its progress between them.
    static void writeTwoItemPack(const QString& path) {
        PackBuilder()
            .info("Zwei Teile")
            .item(copyItem(1, "Erster", "eins.txt"))
            .item(copyItem(2, "Zweiter", "zwei.txt"))
            .writeVrk(path);
    }

    // The program started without a mode, and the internet update opened from the start page: the
    // internet window on its note.
    QPointer<frmInet> internetFromTheStartPage() {
        EXPECT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* startPage = Forms::find<frmStartStandAlone>();
        EXPECT_NE(startPage, nullptr);
        if (!startPage)
            return nullptr;
        emit startPage->lblInternet->clicked();
        pump();
        QPointer<frmInet> inet = Forms::find<frmInet>();
        EXPECT_TRUE(inet && inet->currentFrame() == 0);
        return inet;
    }

    // Cancel clicked and answered Yes at the installation's first progress.
    void cancelAtTheFirstProgress(frmInstall* install, quint64 time) {
        const auto asked = std::make_shared<bool>(false);
        QObject::connect(install->pgbInstall, &QProgressBar::valueChanged, install,
                         [this, install, asked, time](int value) {
                             if (value <= 0 || *asked)
                                 return; // the bar set back before a pack, or asked already
                             *asked = true;
                             answer = modMsgBox::vbYes;
                             WindowSystem::click(install->picAbbrechen, time, time + 60);
                             answer = modMsgBox::vbOK;
                         });
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
};

// A click at a place in a window, given by its place on the screen.
void clickAt(QWidget* window, QPoint global, quint64 time) {
    WindowSystem::click(window, time, time + 60, window->mapFromGlobal(global));
}

QPoint middleOf(const QWidget* w) {
    return w->mapToGlobal(w->rect().center());
}

} // namespace

// Back, Next and Cancel stand where they were drawn: a hidden one leaves its place empty, and none
// moves into it, on any page of any wizard window. The four windows of one size place each button
// alike, so that a window that follows another shows it where the user saw it last. Walked: the start
// page with its installed updates, the settings, the update-source window with its search, the
// installation window from a picked pack (preparing, contents, installing, success), a failing pack, a
// cancelled installation and an update CD, and the internet window on the note, the check, the list,
// the download, no updates and an error.
TEST_F(ButtonPlacesTest, BackNextAndCancelStandInOnePlaceOnEveryPageOfEveryWindow) {
    FooterWatch watch;
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        messages << r.text;
        watch.recordAll();
        return answer;
    });
    // Next on the installation window's contents page; the result page shows.
    const auto install = [&](qint16 result) {
        QPointer<frmInstall> window;
        ASSERT_TRUE(waitUntil([&] {
            window = Forms::find<frmInstall>();
            return window && window->currentFrame() == 1;
        }));
        pump();
        watch.recordAll();
        WindowSystem::click(window->picNext, 1000, 1060);
        pump();
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(window->currentFrame(), result);
        watch.recordAll();
    };
    // The update-source window's search page, recorded in the search's turn of the event loop.
    const auto duringTheSearch = [&] { QTimer::singleShot(0, [&] { watch.recordAll(); }); };
    struct Road {
        const char* what;
        std::function<void()> walk;
        QStringList pages; // "window:page" the road shows
    };
    const Road roads[] = {
        {"start page, settings, update-source window, a picked pack and one that does not open",
         [&] {
             root.writeFile("C:\\u\\wahl.vrk", copyPack("Gewählt", "gewaehlt.txt"));
             root.writeFile("C:\\u\\kaputt.vrk", "kein Pack");
             QStringList picked{root.native("C:\\u\\kaputt.vrk"), root.native("C:\\u\\wahl.vrk")};
             modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
                 return std::optional<QString>(picked.takeFirst());
             });
             ASSERT_TRUE(modMain::Main({}));
             pump();
             QPointer<frmStartStandAlone> startPage = Forms::find<frmStartStandAlone>();
             ASSERT_FALSE(startPage.isNull());
             watch.recordAll();
             emit startPage->lblShowUpdates->clicked();
             pump();
             EXPECT_EQ(startPage->currentFrame(), 1);
             watch.recordAll();
             emit startPage->picBack->clicked();
             pump();
             bool settingsShown = false;
             QTimer::singleShot(0, [&] {
                 if (frmSettings* settings = Forms::find<frmSettings>()) {
                     settingsShown = true;
                     pump();
                     watch.recordAll();
                     emit settings->picAbbrechen->clicked();
                 }
             });
             emit startPage->lblSettings->clicked();
             pump();
             EXPECT_TRUE(settingsShown);
             // The pack that does not open leads back to the start page (5902 and 5904 over the
             // preparing page).
             for (int i = 0; i < 2; ++i) {
                 emit Forms::find<frmStartStandAlone>()->picInstall->clicked();
                 duringTheSearch();
                 pump();
                 QPointer<frmCD> cd = Forms::find<frmCD>();
                 ASSERT_FALSE(cd.isNull());
                 ASSERT_TRUE(waitUntil([&] { return cd->currentFrame() == 0; }));
                 pump();
                 watch.recordAll();
                 emit cd->picManuel->clicked();
                 pump();
             }
             install(3);
         },
         {"frmStartStandAlone:0", "frmStartStandAlone:1", "frmSettings:0", "frmCD:1", "frmCD:0",
          "frmInstall:0", "frmInstall:1", "frmInstall:2", "frmInstall:3"}},
        {"a failing pack from the command line",
         [&] {
             writeFailingPack("C:\\u\\fehler.vrk");
             ASSERT_TRUE(modMain::Main({"C:\\u\\fehler.vrk"}));
             install(4);
         },
         {"frmInstall:1", "frmInstall:2", "frmInstall:4"}},
        {"Cancel answered Yes during the installation",
         [&] {
             writeTwoItemPack("C:\\u\\zwei.vrk");
             ASSERT_TRUE(modMain::Main({"C:\\u\\zwei.vrk"}));
             pump();
             ASSERT_NE(Forms::find<frmInstall>(), nullptr);
             cancelAtTheFirstProgress(Forms::find<frmInstall>(), 2000);
             install(4);
         },
         {"frmInstall:1", "frmInstall:2", "frmInstall:4"}},
        {"an update CD",
         [&] {
             ASSERT_TRUE(QDir(root.dir()).mkpath("cd/Packs"));
             QFile inf(root.dir() + "/cd/update.inf");
             ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
             inf.write("[update]\r\nsource=Packs\r\n");
             inf.close();
             QFile pack(root.dir() + "/cd/Packs/a.vrk");
             ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
             pack.write(copyPack("Von CD", "cd.txt"));
             pack.close();
             const EnvironmentVariable cd("TALVO_CDROM", QFile::encodeName(root.dir() + "/cd"));
             ASSERT_TRUE(modMain::Main({"/cd"}));
             duringTheSearch();
             install(3);
         },
         {"frmCD:1", "frmInstall:1", "frmInstall:2", "frmInstall:3"}},
        {"the internet road to the installation",
         [&] {
             serve(twoPacks(true));
             frmInet* inet = start();
             ASSERT_NE(inet, nullptr);
             ASSERT_EQ(inet->currentFrame(), 2);
             watch.recordAll();
             download(inet);
             install(3);
         },
         {"frmInet:1", "frmInet:2", "frmInet:5", "frmInstall:1", "frmInstall:2", "frmInstall:3"}},
        {"the internet update from the start page, offline",
         [&] {
             QPointer<frmInet> inet = internetFromTheStartPage();
             ASSERT_FALSE(inet.isNull());
             watch.recordAll();
             availability->online = false;
             inet->cmdNext_Click();
             pump();
             availability->online = true;
             ASSERT_FALSE(inet.isNull());
             EXPECT_EQ(inet->currentFrame(), 4);
             watch.recordAll();
         },
         {"frmInet:0", "frmInet:4"}},
        {"no updates",
         [&] {
             HttpTestAnswer none = withDigest(HttpTestAnswer::text(""));
             none.zContentLength = true;
             server->answer("/list", none);
             frmInet* inet = start();
             ASSERT_NE(inet, nullptr);
             EXPECT_EQ(inet->currentFrame(), 3);
             watch.recordAll();
         },
         {"frmInet:3"}},
        {"an error of the service",
         [&] {
             server->answer("/avail", withDigest(HttpTestAnswer::text("true", 403)));
             frmInet* inet = start();
             ASSERT_NE(inet, nullptr);
             EXPECT_EQ(inet->currentFrame(), 4);
             watch.recordAll();
             server->answer("/avail", withDigest(HttpTestAnswer::text("true")));
         },
         {"frmInet:4"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        watch.pages.clear();
        road.walk();
        for (const QString& page : road.pages)
            EXPECT_TRUE(watch.pages.contains(page)) << page.toStdString() << " not recorded; recorded were "
                                                    << watch.pages.join(", ").toStdString();
        end();
    }
    // Each button in one place in its window; the windows of one size alike.
    for (const char* button : {"picBack", "picNext", "picAbbrechen"}) {
        const QList<QRect> reference = watch.places.value(QStringLiteral("frmInstall/") + button);
        EXPECT_EQ(reference.size(), 1) << button;
        for (const char* window : {"frmStartStandAlone", "frmCD", "frmInet"}) {
            const QString key = QString::fromLatin1(window) + u'/' + button;
            // The update-source window and the start page never show Next.
            if (watch.places.contains(key) || QString::fromLatin1(button) != u"picNext") {
                EXPECT_EQ(watch.places.value(key), reference) << key.toStdString();
            }
        }
    }
    for (const char* key : {"frmSettings/picNext", "frmSettings/picAbbrechen"})
        EXPECT_EQ(watch.places.value(key).size(), 1) << key;
}

// A click where a hidden button stands does nothing, also soon after a click on the button beside
// it, and the page stays; the buttons that show act. On the installation window's result pages
// (success, failure, and failure after Cancel answered Yes) Cancel is hidden: a click where it stood
// on the contents page leaves the page, and a click on Next ends the program. On the internet window's
// error page reached from the start page Next is hidden: a click where it stood on the note leaves the
// page, and Back leads to the start page.
TEST_F(ButtonPlacesTest, AClickWhereAHiddenButtonStandsDoesNothing) {
    struct Case {
        const char* what;
        const char* pack; // written by `write`
        std::function<void(ButtonPlacesTest&, const QString&)> write;
        bool cancel;
        quint64 after; // the click on the empty place, after the press of Next
        qint16 page;
    };
    const auto copyPackTo = [](ButtonPlacesTest& t, const QString& path) {
        t.root.writeFile(path, t.copyPack("Erfolg", "erfolg.txt"));
    };
    const auto failingPack = [](ButtonPlacesTest& t, const QString& path) { t.writeFailingPack(path); };
    const auto twoItems = [](ButtonPlacesTest& t, const QString& path) { t.writeTwoItemPack(path); };
    const Case cases[] = {
        {"success page, 300 ms after Next", "C:\\u\\a.vrk", copyPackTo, false, 300, 3},
        {"success page, 1 s after Next", "C:\\u\\a.vrk", copyPackTo, false, 1000, 3},
        {"failure page, 300 ms after Next", "C:\\u\\f.vrk", failingPack, false, 300, 4},
        {"failure page, 1 s after Next", "C:\\u\\f.vrk", failingPack, false, 1000, 4},
        {"failure page after Cancel answered Yes, 300 ms after Next", "C:\\u\\z.vrk", twoItems, true, 300, 4},
        {"failure page after Cancel answered Yes, 1 s after Next", "C:\\u\\z.vrk", twoItems, true, 1000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write(*this, c.pack);
        ASSERT_TRUE(modMain::Main({c.pack}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 1);
        ASSERT_TRUE(install->picAbbrechen->isVisible());
        const QPoint cancelStood = middleOf(install->picAbbrechen);
        const QPoint nextStood = middleOf(install->picNext);
        const quint64 t = 3000000;
        if (c.cancel)
            cancelAtTheFirstProgress(install, t + 100);
        WindowSystem::click(install->picNext, t, t + 60);
        pump();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), c.page);
        if (c.cancel) {
            EXPECT_EQ(install->lblErrNr->text(), "1:");
        }
        ASSERT_FALSE(install->picAbbrechen->isVisible());
        ASSERT_TRUE(install->picNext->isVisible());
        EXPECT_EQ(middleOf(install->picNext), nextStood);
        clickAt(install, cancelStood, t + c.after);
        pump();
        if (install.isNull()) {
            ADD_FAILURE() << "the program ended";
            end();
            continue;
        }
        EXPECT_EQ(install->currentFrame(), c.page);
        EXPECT_TRUE(install->isVisible());
        EXPECT_FALSE(WindowRegistry::loaded().isEmpty());
        WindowSystem::click(install->picNext, t + c.after + 1000, t + c.after + 1060);
        pump();
        EXPECT_TRUE(install.isNull());
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        end();
    }

    SCOPED_TRACE("internet window's error page from the start page");
    QPointer<frmInet> inet = internetFromTheStartPage();
    ASSERT_FALSE(inet.isNull());
    ASSERT_TRUE(inet->picNext->isVisible() && inet->picBack->isVisible());
    const QPoint nextStood = middleOf(inet->picNext);
    const QPoint backStood = middleOf(inet->picBack);
    availability->online = false;
    WindowSystem::click(inet->picNext, 4000000, 4000060);
    pump();
    ASSERT_FALSE(inet.isNull());
    ASSERT_EQ(inet->currentFrame(), 4);
    ASSERT_FALSE(inet->picNext->isVisible());
    ASSERT_TRUE(inet->picBack->isVisible());
    EXPECT_EQ(middleOf(inet->picBack), backStood);
    for (const quint64 after : {300, 1000, 2000}) {
        clickAt(inet, nextStood, 4000000 + after);
        pump();
        ASSERT_FALSE(inet.isNull()) << after << " ms after Next";
        EXPECT_EQ(inet->currentFrame(), 4) << after << " ms after Next";
    }
    EXPECT_EQ(Forms::find<frmStartStandAlone>(), nullptr);
    WindowSystem::click(inet->picBack, 4003000, 4003060);
    pump();
    EXPECT_TRUE(inet.isNull());
    EXPECT_NE(Forms::find<frmStartStandAlone>(), nullptr);
}
