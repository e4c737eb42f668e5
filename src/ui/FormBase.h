#pragma once

#include "ui/ProgramObjects.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointF>
#include <QPointer>

#include <optional>

class QMouseEvent;

// What every window of the program shares: it is entered in the window registry while it lives,
// logs its load line, takes its texts from their numbers, carries the program title as caption,
// keeps a fixed size and stands centred on the screen. Enter and Esc act only through the
// window's default and cancel buttons, which may be hidden; a window without them ignores the two
// keys. Enter acts only while the control that stands for the default button (a wizard's Next
// picture) is visible and enabled, Esc only while the one that stands for the cancel button (the
// Cancel picture) is. Input given while the Next control could not be clicked never acts on it once
// it can: keys and clicks still queued when it becomes visible and enabled are dropped, and a
// held-down Enter acts at most on its first press, never on its repeats. Nor does the second half of
// a double click or of quick keys, judged as the window system judges a double click: a click on the
// Next control or an Enter does nothing when its press comes within the double-click interval after
// the press of the click or Enter that last worked Next, in any window; a second click only when it
// also lands within the double-click distance of the first on the screen. Clicks go by bursts: a
// press of the mouse anywhere in the program belongs to the burst of the press before it when it
// comes within the double-click interval and distance of that press, whether that press acted, was
// dropped or fell beside Next; a burst works Next once, however long it goes on. Keys go by their
// own rule alone.
// The work a window does "when it is activated" runs once per showing.
class FormBase : public QDialog {
    Q_OBJECT
public:
    FormBase(const QString& name, ProgramObjects objects, QWidget* parent = nullptr);
    ~FormBase() override;

    // The window's mode ("standalone", "cd", ...), set by whoever opens it before showing.
    QString mode() const { return property("Tag").toString(); }
    void setMode(const QString& mode) { setProperty("Tag", mode); }

    // Closes the window and deletes it once control returns to the event loop; a window that
    // refuses to close (closeEvent ignored) stays.
    void unload();

protected:
    // The load steps every window takes once its controls stand: the log line
    // "<name>.Form_Load()", the texts, the program title as caption, the fixed size and the place
    // in the middle of the screen.
    void formLoad(QSize size);

    // Enter clicks `button`; with `shownBy`, only while that control is visible and enabled, so that
    // Enter never does what the user could not click, and only for a press given after the control
    // became so.
    void setDefaultButton(QAbstractButton* button, QWidget* shownBy = nullptr);
    // Esc clicks `button`; with `shownBy`, only while that control is visible and enabled.
    void setCancelButton(QAbstractButton* button, QWidget* shownBy = nullptr);

    // A click on the window's own close button (a close the window system asks for), acted on at
    // once: the cancel button's click, also where Cancel is hidden and Esc does nothing. A window
    // without a cancel button closes as a dialog does.
    virtual void closeButtonClicked();

    // The window's work when it is activated; runs once per showing, after the window shows.
    virtual void activate() {}
    // Runs once the window has closed in an unloading, before its deletion. A close from within the
    // window's own close handling (its close button ending the program) sends no second close event,
    // so what an unloading must stop is stopped here.
    virtual void unloaded() {}

    void log(const QString& text) const;

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    const ProgramObjects m_objects;

private:
    // Whether `control` is visible in this window and enabled.
    bool clickable(const QWidget* control) const;
    // Whether the control standing for the default button can be clicked now.
    bool defaultClickable() const { return clickable(m_defaultShownBy); }
    // Whether a click on the Next control released now clicks it.
    bool releaseClicks(const QMouseEvent& release) const;
    // A press as the window system reports it: its time stamp and, for a mouse button, where on the
    // screen it came (none for a key).
    struct Press {
        quint64 time = 0; // 0: none given
        std::optional<QPointF> at;
        bool operator==(const Press&) const = default;
    };
    // The press of the input that worked Next last: another window's Next shows where the user
    // clicked or pressed Enter, and the rest of a double click or of quick keys must not work it.
    // Input stamped 0 (posted by the program itself) cannot be compared with the window system's
    // clock: it acts, and after it no input counts as following on.
    static void recordNextInput(const Press& press);
    // Whether `press` is the rest of a double click or of quick keys after that input: within the
    // double-click interval of its press and, where both are mouse presses, within the double-click
    // distance of it.
    static bool followsNextInput(const Press& press);
    static Press pressOf(const QMouseEvent& event);
    // Whether `later` comes within the double-click interval and, where both have a place, the
    // double-click distance of `earlier`, as the window system's clock tells.
    static bool withinDoubleClick(const Press& earlier, const Press& later);
    // Notes a press of the left mouse button, once however many widgets it reaches: it joins the burst
    // of the press before it or begins a new one. Answers whether its burst has worked Next already.
    static bool notePress(const Press& press);
    // Every press of the mouse in the program, also where no control takes it, reaches `notePress`.
    class PressWatch;
    static void watchPresses();
    // Whether a key press repeats a key held down. Qt flags a repeat, but on X11 only when the
    // repeated press is already queued when the release before it is read; the X server gives both
    // halves of a repeat one time stamp, so a release followed by a press of the same key at the same
    // time is a repeat too.
    bool repeatsHeldKey(const QKeyEvent& press);
    // Drops the Enter keys and the clicks on that control which were queued before it became
    // clickable: until the event loop has delivered them, such input is held back.
    void dropQueuedInput();

    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QWidget> m_defaultShownBy;
    QPointer<QAbstractButton> m_cancelButton;
    QPointer<QWidget> m_cancelShownBy;
    bool m_shown = false;
    int m_inputHolds = 0; // queued input being dropped while above 0
    // The latest key release the window saw, until the next press.
    struct Release {
        int key = 0;
        quint64 time = 0; // the window system's time stamp; 0: none given
    };
    Release m_lastRelease;
    // The press that put the Next control down, until its release.
    std::optional<Press> m_nextDown;
    // The press of the input that worked Next last, shared by every window; none while no window is
    // loaded.
    static std::optional<Press> s_nextInput;
    // The latest press of the left mouse button in the program, and whether a press of its burst has
    // worked Next; none while no window is loaded and after a press that cannot be compared.
    struct Burst {
        Press last;
        bool workedNext = false;
    };
    static std::optional<Burst> s_burst;
};
