#include "ui/FormBase.h"
#include "UiFixture.h"
#include "support/WindowSystem.h"
#include "ui/WindowRegistry.h"
#include "ui/frmSplash.h"

#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>

namespace {

// A window that records its activations and its closing.
class Probe : public FormBase {
public:
    Probe(const QString& name, QStringList* closed = nullptr) : FormBase(name, {}), m_closed(closed) {}
    int activations = 0;

protected:
    void activate() override { ++activations; }
    void closeEvent(QCloseEvent* event) override {
        if (m_closed)
            m_closed->append(objectName());
        FormBase::closeEvent(event);
    }

private:
    QStringList* m_closed;
};

// A window whose hidden default button stands for a Next picture that may be hidden or disabled.
class Gated : public FormBase {
public:
    Gated() : FormBase("frmGated", {}), next(new QPushButton(this)), picture(new QPushButton(this)) {
        next->hide();
        picture->setFocusPolicy(Qt::NoFocus); // as the program's picture buttons
        setDefaultButton(next, picture);
        connect(next, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QPushButton* const next;
    QPushButton* const picture;
    int clicks = 0;
};

using FormBaseTest = UiFixture;

QStringList names(const QList<QWidget*>& windows) {
    QStringList result;
    for (const QWidget* w : windows)
        result << w->objectName();
    return result;
}

} // namespace

TEST_F(FormBaseTest, TheActivationWorkRunsOncePerShowing) {
    Probe window("frmProbe");
    window.show();
    EXPECT_EQ(window.activations, 0); // after the window shows, not during
    pump();
    EXPECT_EQ(window.activations, 1);
    // A message box over it and focus going back and forth do not count.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    QMessageBox::information(&window, "t", "x");
    window.activateWindow();
    pump();
    EXPECT_EQ(window.activations, 1);
    window.hide();
    pump();
    window.show();
    pump();
    EXPECT_EQ(window.activations, 2);
}

TEST_F(FormBaseTest, TheRegistryKnowsTheLoadOrderAndUnloadsLastLoadedFirst) {
    const QList<QWidget*> before = WindowRegistry::loaded();
    QStringList closed;
    QPointer<Probe> a = new Probe("a", &closed);
    QPointer<Probe> b = new Probe("b", &closed);
    QPointer<Probe> c = new Probe("c", &closed);
    EXPECT_EQ(names(WindowRegistry::loaded()).mid(before.size()), (QStringList{"a", "b", "c"}));
    delete b.data();
    EXPECT_EQ(names(WindowRegistry::loaded()).mid(before.size()), (QStringList{"a", "c"}));
    a->show();
    c->show();
    WindowRegistry::unloadAll();
    EXPECT_EQ(closed, (QStringList{"c", "a"}));
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    pump();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(c.isNull());
}

TEST_F(FormBaseTest, TheSplashShowsItsTextsAndTheVersion) {
    for (qint16 language : {1, 2}) {
        modRes::setLanguage(language);
        log->lines.clear();
        frmSplash splash(objects());
        EXPECT_EQ(log->lines, QStringList{"TS - frmSplash.Form_Load()"});
        EXPECT_EQ(splash.lblSplash1->text(), language == 1 ? "Bitte warten..." : "Please wait...");
        EXPECT_EQ(splash.lblSplash2->text(), language == 1
                                                 ? "Suche installierte TalvoSysteme Software."
                                                 : "Searching for installed TalvoSysteme software.");
        EXPECT_EQ(splash.lblVersion->text(), "5.6.0");
        EXPECT_EQ(splash.windowTitle(), "Talvo Update");
        EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(splash.cursor().shape(), Qt::WaitCursor);
        EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    }
}

TEST_F(FormBaseTest, AWindowWithoutLogStillLoads) {
    log.reset();
    frmSplash splash(objects());
    EXPECT_EQ(splash.lblSplash1->text(), "Bitte warten...");
}

TEST_F(FormBaseTest, EnterClicksTheDefaultButtonOnlyWhileItsPictureCanBeClicked) {
    struct Case {
        bool visible;
        bool enabled;
        bool clicks;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", enabled " << c.enabled);
        Gated window;
        window.show();
        window.picture->setVisible(c.visible);
        window.picture->setEnabled(c.enabled);
        pump(); // the user sees the window as it now stands
        for (int key : {Qt::Key_Return, Qt::Key_Enter})
            press(&window, key);
        EXPECT_EQ(window.clicks, c.clicks ? 2 : 0);
    }
}

// Enter and clicks on the picture given while it was hidden or disabled wait in the queue when the
// window works without the event loop; once the picture can be clicked, they are dropped, and so are
// the repeats of an Enter held down. Enter and clicks given afterwards act.
TEST_F(FormBaseTest, InputQueuedWhileThePictureCouldNotBeClickedIsDropped) {
    const auto postKey = [](QWidget* window, bool repeated) {
        QCoreApplication::postEvent(
            window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeated));
    };
    const auto postClick = [](QWidget* picture) {
        const QPointF at = QRectF(picture->rect()).center();
        QCoreApplication::postEvent(picture,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, picture->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(picture,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    };
    struct Case {
        const char* what;
        bool disable; // else hide
    };
    for (const Case c : {Case{"hidden", false}, Case{"disabled", true}}) {
        SCOPED_TRACE(c.what);
        Gated window;
        QObject::connect(window.picture, &QPushButton::clicked, &window, [&window] { ++window.clicks; });
        window.show();
        c.disable ? window.picture->setEnabled(false) : window.picture->hide();
        pump();
        // Work without the event loop: the input waits, then the picture becomes clickable.
        postKey(&window, false);
        postClick(window.picture);
        c.disable ? window.picture->setEnabled(true) : window.picture->show();
        postKey(&window, false);
        pump();
        EXPECT_EQ(window.clicks, 0);
        // A held Enter repeats; its repeats never act.
        postKey(&window, true);
        pump();
        EXPECT_EQ(window.clicks, 0);
        postKey(&window, false);
        postClick(window.picture);
        pump();
        EXPECT_EQ(window.clicks, 2);
    }
}

// Enter as the X server reports it: a held key repeats as a release and a press of one time stamp,
// which Qt flags as a repeat only now and then. Such a press never acts; a press after a real release
// (another time stamp) acts, keypad Enter alike.
TEST_F(FormBaseTest, APressOfAHeldEnterNeverActsAFreshOneAlways) {
    struct Key {
        QEvent::Type type;
        int key;
        quint64 time;
        bool flagged = false;
    };
    struct Case {
        const char* what;
        QList<Key> keys;
        int clicks;
    };
    constexpr auto press = QEvent::KeyPress;
    constexpr auto release = QEvent::KeyRelease;
    const Case cases[] = {
        {"pressed and released twice, the second time after the double-click interval",
         {{press, Qt::Key_Return, 10},
          {release, Qt::Key_Return, 90},
          {press, Qt::Key_Return, 600},
          {release, Qt::Key_Return, 680}},
         2},
        {"held: repeats with and without the flag",
         {{press, Qt::Key_Return, 10},
          {release, Qt::Key_Return, 510, true},
          {press, Qt::Key_Return, 510, true},
          {release, Qt::Key_Return, 543},
          {press, Qt::Key_Return, 543},
          {release, Qt::Key_Return, 576},
          {press, Qt::Key_Return, 576},
          {release, Qt::Key_Return, 600}},
         1},
        {"keypad Enter held",
         {{press, Qt::Key_Enter, 10}, {release, Qt::Key_Enter, 510}, {press, Qt::Key_Enter, 510}},
         1},
        {"released, then pressed again",
         {{press, Qt::Key_Return, 10},
          {release, Qt::Key_Return, 510},
          {press, Qt::Key_Return, 510},
          {release, Qt::Key_Return, 530},
          {press, Qt::Key_Return, 700}},
         2},
        {"another key's release between",
         {{press, Qt::Key_Return, 10}, {release, Qt::Key_A, 510}, {press, Qt::Key_Return, 510}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gated window;
        window.show();
        pump();
        for (const Key& k : c.keys)
            WindowSystem::key(&window, k.type, k.key, k.time, k.flagged);
        EXPECT_EQ(window.clicks, c.clicks);
    }
}

// The rest of a double click or of quick keys never works Next again, in that window or in the next
// one that shows its Next in the same place. As the window system tells a double click: a click on
// Next or an Enter whose press comes, by the window system's time stamps, within the double-click
// interval after the press of the click or Enter that worked Next last does nothing; two clicks only
// when the second also lands within the double-click distance of the first on the screen. Clicks go
// by bursts: a press within the interval and the distance of the press before it belongs to that
// press's burst, whether that press acted, was dropped or fell where Next was hidden, and a burst
// works Next once; a press that worked nothing (released beside Next) leaves its burst free to. Keys
// keep their own rule. Later input acts at its first press. Input the program posts itself (time
// stamp 0) cannot be compared: it acts, and the input after it acts too.
TEST_F(FormBaseTest, InputWithinTheDoubleClickIntervalOfTheLastNextDoesNotWorkNext) {
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    ASSERT_GT(interval, 300u);
    ASSERT_LT(distance, 40);
    struct Input {
        int window;   // 0 or 1
        bool click;   // else Enter
        quint64 time; // of the press
        quint64 held = 60;
        bool hidden = false;         // a click where the window's Next stands hidden; it shows after
        bool releasedBeside = false; // a click released beside Next, so that it works nothing
    };
    struct Case {
        const char* what;
        QList<Input> inputs;
        QList<int> clicks; // per window
        int apart = 0;     // window 1 stands this far right of window 0
    };
    const quint64 t = 100000;
    const Case cases[] = {
        {"Enter five times, 40 ms apart",
         {{0, false, t}, {0, false, t + 40}, {0, false, t + 80}, {0, false, t + 120}, {0, false, t + 160}},
         {1, 0}},
        {"Enter again after the interval", {{0, false, t}, {0, false, t + interval}}, {2, 0}},
        {"a double click", {{0, true, t}, {0, true, t + 150}}, {1, 0}},
        {"a click, another just within the interval after its press",
         {{0, true, t}, {0, true, t + interval - 1}},
         {1, 0}},
        {"a click, another after the interval since its press",
         {{0, true, t}, {0, true, t + interval}},
         {2, 0}},
        {"a click held long, another after the interval since its press, soon after its release",
         {{0, true, t, 250}, {0, true, t + interval + 20}},
         {2, 0}},
        {"a click, then Enter within the interval", {{0, true, t}, {0, false, t + 100}}, {1, 0}},
        {"Enter, then a click within the interval", {{0, false, t}, {0, true, t + 200}}, {1, 0}},
        {"a triple click, the third press after the interval since the first",
         {{0, true, t}, {0, true, t + 150}, {0, true, t + interval}},
         {1, 0}},
        {"a triple click, the third press after the interval since the second",
         {{0, true, t}, {0, true, t + 150}, {0, true, t + 150 + interval}},
         {2, 0}},
        {"five presses 250 ms apart",
         {{0, true, t}, {0, true, t + 250}, {0, true, t + 500}, {0, true, t + 750}, {0, true, t + 1000}},
         {1, 0}},
        {"a click on Next, a press where the next window's Next is hidden, then a click on that Next "
         "within the interval of the press",
         {{0, true, t}, {1, true, t + 250, 60, true}, {1, true, t + 500}},
         {1, 0}},
        {"a press released beside Next, then a click within the interval",
         {{0, true, t, 60, false, true}, {0, true, t + 200}},
         {1, 0}},
        {"a double click, then a click on a window just beyond the double-click distance, within the "
         "interval of the second press",
         {{0, true, t}, {0, true, t + 250}, {1, true, t + 500}},
         {1, 1},
         distance + 1},
        {"a double click, then Enter after the interval since the first press",
         {{0, true, t}, {0, true, t + 250}, {0, false, t + interval}},
         {2, 0}},
        {"Enter, then a click within the interval, another within the interval of that click",
         {{0, false, t}, {0, true, t + 200}, {0, true, t + 450}},
         {1, 0}},
        {"a double click across windows", {{0, true, t}, {1, true, t + 150}}, {1, 0}},
        {"Enter twice across windows, 40 ms apart", {{0, false, t}, {1, false, t + 40}}, {1, 0}},
        {"a click on the next window after the interval", {{0, true, t}, {1, true, t + interval}}, {1, 1}},
        {"two quick clicks across windows, the second 46 px to the right",
         {{0, true, t}, {1, true, t + 150}},
         {1, 1},
         46},
        {"two quick clicks across windows, the second just beyond the double-click distance",
         {{0, true, t}, {1, true, t + 150}},
         {1, 1},
         distance + 1},
        {"a double click across windows, the second at the double-click distance",
         {{0, true, t}, {1, true, t + 150}},
         {1, 0},
         distance},
        {"a click, then Enter within the interval on a window 46 px to the right",
         {{0, true, t}, {1, false, t + 150}},
         {1, 0},
         46},
        {"input the program posts itself", {{0, false, t}, {0, false, 0}, {0, false, t + 40}}, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gated windows[2];
        for (int i = 0; i < 2; ++i) {
            Gated& window = windows[i];
            QObject::connect(window.picture, &QPushButton::clicked, &window, [&window] { ++window.clicks; });
            window.move(200 + (i == 1 ? c.apart : 0), 150); // one over the other
            window.show();
        }
        pump();
        ASSERT_EQ(windows[1].picture->mapToGlobal(QPoint()) - windows[0].picture->mapToGlobal(QPoint()),
                  QPoint(c.apart, 0));
        int dblClicks = 0;
        struct DblClickCounter : QObject {
            int* n;
            explicit DblClickCounter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                *n += e->type() == QEvent::MouseButtonDblClick ? 1 : 0;
                return false;
            }
        } dblClickCounter(&dblClicks);
        for (Gated& window : windows)
            window.picture->installEventFilter(&dblClickCounter);
        for (const Input& in : c.inputs) {
            Gated& window = windows[in.window];
            const quint64 released = in.time ? in.time + in.held : 0;
            if (in.click) {
                if (in.hidden)
                    window.picture->hide();
                const QPoint beside(window.picture->width() + 30, window.picture->height() / 2);
                WindowSystem::mouse(window.picture, QEvent::MouseButtonPress, in.time);
                WindowSystem::mouse(window.picture, QEvent::MouseButtonRelease, released,
                                    in.releasedBeside ? beside : QPoint(-1, -1));
                if (in.hidden) {
                    window.picture->show();
                    pump(); // the user sees Next
                }
            } else {
                WindowSystem::key(&window, QEvent::KeyPress, Qt::Key_Return, in.time);
                WindowSystem::key(&window, QEvent::KeyRelease, Qt::Key_Return, released);
            }
        }
        EXPECT_EQ((QList<int>{windows[0].clicks, windows[1].clicks}), c.clicks);
        // A second press within the interval at the same place is a double click to Qt as well.
        if (QString(c.what).contains("double click")) {
            EXPECT_EQ(dblClicks, 1);
        }
    }
}
