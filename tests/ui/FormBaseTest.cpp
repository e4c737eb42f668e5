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
        {"pressed and released twice",
         {{press, Qt::Key_Return, 10},
          {release, Qt::Key_Return, 90},
          {press, Qt::Key_Return, 400},
          {release, Qt::Key_Return, 480}},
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
