#pragma once

#include "ui/ProgramObjects.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

// What every window of the program shares: it is entered in the window registry while it lives,
// logs its load line, takes its texts from their numbers, carries the program title as caption,
// keeps a fixed size and stands centred on the screen. Enter and Esc act only through the
// window's default and cancel buttons, which may be hidden; a window without them ignores the two
// keys, and Enter acts only while the control that stands for the default button (a wizard's Next
// picture) is visible and enabled. Input given while that control could not be clicked never acts
// on it once it can: keys and clicks still queued when it becomes visible and enabled are dropped,
// and a held-down Enter (its auto-repeats) acts at most on its first press. The work a window does
// "when it is activated" runs once per showing.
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
    void setCancelButton(QAbstractButton* button) { m_cancelButton = button; }

    // The window's work when it is activated; runs once per showing, after the window shows.
    virtual void activate() {}

    void log(const QString& text) const;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    const ProgramObjects m_objects;

private:
    // Whether the control standing for the default button can be clicked now.
    bool defaultClickable() const;
    // Drops the Enter keys and the clicks on that control which were queued before it became
    // clickable: until the event loop has delivered them, such input is held back.
    void dropQueuedInput();

    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QWidget> m_defaultShownBy;
    QPointer<QAbstractButton> m_cancelButton;
    bool m_shown = false;
    int m_inputHolds = 0; // queued input being dropped while above 0
};
