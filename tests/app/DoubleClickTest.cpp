#include "InternetRoadFixture.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/PictureButton.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

namespace {

// The rule every wizard window keeps for the second half of a double click or of quick keys, on the
// assembled program: the internet road hands its packs over at once when they lie in the update
// folder already, so that the installation window shows its Next where the list page's stood.
class DoubleClickTest : public InternetRoadFixture {};

// Packs already in the update folder: Next on the list page hands them over at once, and the
// installation window shows its Next in the same place. The rest of a double click on the list page's
// Next, or a second Enter, pressed within the double-click interval after the press of the first click
// or Enter (by the window system's time stamps) does not work the installation window's Next: the
// contents page stays and nothing is installed; a fresh click on that Next installs at its first
// press. So does the rest of a burst of clicks, each press within the interval of the press before
// it, however long the burst goes on. A second click or Enter after the interval installs, and so
// does a click at a user's pace after the last press of a burst.
TEST_F(DoubleClickTest, TheRestOfADoubleClickOrQuickKeysLeaveTheContentsPage) {
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    ASSERT_GT(interval, 250u);
    ASSERT_LT(interval, 450u);
    struct Case {
        const char* what;
        bool click;             // else Enter
        QList<quint64> presses; // the later presses, after the first
        bool installs;
    };
    // A click is released 60 ms after its press, a key 20 ms after.
    const Case cases[] = {
        {"double click, 150 ms between the presses", true, {150}, false},
        {"double click, 250 ms between the presses", true, {250}, false},
        {"second press just within the interval after the first press", true, {interval - 1}, false},
        {"Enter twice, 40 ms apart", false, {40}, false},
        {"second click after the interval", true, {interval}, true},
        {"second Enter after the interval", false, {interval}, true},
        {"three presses 250 ms apart", true, {250, 500}, false},
        {"five presses 250 ms apart", true, {250, 500, 750, 1000}, false},
        {"two clicks 1.0 s apart", true, {1000}, true},
        {"three presses, the third 450 ms after the second", true, {250, 700}, true},
    };
    const QList<Offer> offers = twoPacks();
    serve(offers);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Offer& o : offers)
            root.writeFile("C:\\Updates\\" + o.fileName, o.pack);
        for (const char* file : {"C:\\Ziel\\eins.txt", "C:\\Ziel\\zwei.txt"})
            QFile::remove(root.native(file));
        const auto installations = [&] { return logText().count("clsUpdInstall.execute()"); };
        const qsizetype before = installations();
        const auto copied = [&] {
            return QFile::exists(root.native("C:\\Ziel\\eins.txt")) &&
                   QFile::exists(root.native("C:\\Ziel\\zwei.txt"));
        };
        QPointer<frmInet> inet = start();
        ASSERT_FALSE(inet.isNull());
        ASSERT_EQ(inet->currentFrame(), 2);
        ASSERT_TRUE(inet->picNext->isVisible());
        const QPoint where = inet->picNext->mapToGlobal(inet->picNext->rect().center());
        const auto give = [&c](QWidget* window, QWidget* next, quint64 time) {
            if (c.click) {
                WindowSystem::click(next, time, time + 60);
            } else {
                WindowSystem::key(window, QEvent::KeyPress, Qt::Key_Return, time);
                WindowSystem::key(window, QEvent::KeyRelease, Qt::Key_Return, time + 20);
            }
        };
        const quint64 t = 5000000;
        give(inet, inet->picNext, t);
        QPointer<frmInstall> install;
        ASSERT_TRUE(waitUntil([&] {
            install = Forms::find<frmInstall>();
            return install && install->currentFrame() == 1 && install->picNext->isVisible();
        }));
        pump();
        EXPECT_EQ(install->picNext->mapToGlobal(install->picNext->rect().center()), where);
        EXPECT_EQ(packRequests(), 0);
        for (const quint64 later : c.presses) {
            ASSERT_FALSE(install.isNull());
            if (install->currentFrame() != 1)
                break; // installed: the result page's Next would end the program
            give(install, install->picNext, t + later);
            pump();
        }
        ASSERT_FALSE(install.isNull());
        if (c.installs) {
            EXPECT_EQ(install->currentFrame(), 3);
            EXPECT_EQ(installations(), before + 2);
            EXPECT_TRUE(copied());
        } else {
            EXPECT_EQ(install->currentFrame(), 1);
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(installations(), before);
            EXPECT_FALSE(copied());
            // The user has seen the contents: a click on Next at a user's pace installs at once.
            const quint64 last = c.presses.last();
            WindowSystem::click(install->picNext, t + last + 450, t + last + 510);
            EXPECT_EQ(install->currentFrame(), 3);
            EXPECT_EQ(installations(), before + 2);
            EXPECT_TRUE(copied());
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// Two clicks on Next at a user's pace, by the window system's time stamps and screen positions, as
// the window system tells a double click: the second press is the rest of a double click, and does
// nothing, only when it comes within the double-click interval after the first press and lands within
// the double-click distance of it, however long the first was held. Same spot: the list page's Next,
// then the installation window's Next in the same place (contents page; it installs when it acts).
// Beyond the double-click distance: the contents page's Next near its left edge, then the result
// page's Next, which stands in the same place, near its right edge (it ends the program when it acts).
TEST_F(DoubleClickTest, ASecondClickOnNextActsUnlessItIsTheRestOfADoubleClick) {
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    ASSERT_GT(interval, 300u);
    ASSERT_LE(interval, 480u);
    const QList<Offer> offers = twoPacks();
    serve(offers);
    const auto installations = [this] { return logText().count("clsUpdInstall.execute()"); };
    for (const bool sameSpot : {true, false}) {
        for (const quint64 gap : {150, 300, 480, 700}) {
            for (const quint64 held : {20, 150, 250}) {
                if (held > gap)
                    continue; // the second press would come before the first release
                const bool acts = !sameSpot || gap >= interval;
                SCOPED_TRACE(testing::Message()
                             << (sameSpot ? "same spot" : "beyond the distance") << ", presses " << gap
                             << " ms apart, the first held " << held << " ms");
                for (const Offer& o : offers)
                    root.writeFile("C:\\Updates\\" + o.fileName, o.pack);
                const qsizetype before = installations();
                QPointer<frmInet> inet = start();
                ASSERT_FALSE(inet.isNull());
                ASSERT_EQ(inet->currentFrame(), 2);
                const auto nextAt = [](const PictureButton* next) {
                    return next->mapToGlobal(next->rect().center());
                };
                const QPoint listNext = nextAt(inet->picNext);
                const quint64 t = 5000000;
                // The list page's Next: the packs are there, and the installation window shows them.
                const quint64 listClick = sameSpot ? t : t - 100000;
                WindowSystem::click(inet->picNext, listClick, listClick + (sameSpot ? held : 60));
                QPointer<frmInstall> install;
                ASSERT_TRUE(waitUntil([&] {
                    install = Forms::find<frmInstall>();
                    return install && install->currentFrame() == 1 && install->picNext->isVisible();
                }));
                pump();
                EXPECT_EQ(nextAt(install->picNext), listNext);
                // Near either edge of Next, apart by more than the double-click distance.
                const int width = install->picNext->width();
                const QPoint nearLeft(3, install->picNext->height() / 2);
                const QPoint nearRight(width - 4, nearLeft.y());
                ASSERT_LT(QGuiApplication::styleHints()->mouseDoubleClickDistance(), width - 7);
                QPoint second(-1, -1);
                if (!sameSpot) {
                    const QPoint first = nextAt(install->picNext);
                    WindowSystem::click(install->picNext, t, t + held, nearLeft);
                    second = nearRight;
                    pump();
                    ASSERT_FALSE(install.isNull());
                    ASSERT_EQ(install->currentFrame(), 3);
                    ASSERT_TRUE(install->picNext->isVisible());
                    EXPECT_EQ(nextAt(install->picNext), first);
                }
                ASSERT_EQ(installations(), before + (sameSpot ? 0 : 2));
                WindowSystem::click(install->picNext, t + gap, t + gap + 60, second);
                pump();
                if (sameSpot) {
                    ASSERT_FALSE(install.isNull());
                    EXPECT_EQ(install->currentFrame(), acts ? 3 : 1);
                    EXPECT_EQ(installations(), before + (acts ? 2 : 0));
                } else {
                    EXPECT_EQ(install.isNull(), acts);
                    EXPECT_EQ(WindowRegistry::loaded().isEmpty(), acts);
                }
                modMain::endProgram();
                pump();
                modMain::shutdown();
            }
        }
    }
}

} // namespace
