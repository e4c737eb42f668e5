#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>

class QFileDialog;

// Qt's own settings of the user (QtProject.conf, where Qt's file dialogs keep their history, side
// bar and last folder) in a fresh temporary folder for the object's lifetime, instead of the test's
// own (QtSettingsFolder).
class QtUserSettings {
public:
    QtUserSettings();
    ~QtUserSettings();
    QtUserSettings(const QtUserSettings&) = delete;
    QtUserSettings& operator=(const QtUserSettings&) = delete;

    // What Qt's file dialog keeps after a dialog elsewhere (another machine root, the host): its
    // folder history, its side bar and its last folder, all native paths.
    void rememberFileDialog(const QStringList& history, const QStringList& sidebar,
                            const QString& lastVisited);

    // The folder that stands for the user's configuration folder.
    QString folder() const { return m_dir.path(); }

private:
    QString m_before;
    QTemporaryDir m_dir;
};

// Acts on modal windows as they show: each `when` runs its action once, as soon as a shown window
// that it matches is the active modal window (checked from the event loop, so also from inside the
// modal loops of windows that are open). An action that has not run when the object goes fails the
// test, as does one whose window shows not within a generous limit.
class ModalWindows {
public:
    ModalWindows() = default;
    ~ModalWindows();
    ModalWindows(const ModalWindows&) = delete;
    ModalWindows& operator=(const ModalWindows&) = delete;

    void when(const std::function<bool(QWidget*)>& matches, const std::function<void(QWidget*)>& act);

    template <class Window> void when(const std::function<void(Window*)>& act) {
        when([](QWidget* w) { return qobject_cast<Window*>(w) != nullptr; },
             [act](QWidget* w) { act(qobject_cast<Window*>(w)); });
    }

private:
    QObject m_polls;
};

// Answers Qt's own message boxes (those of its dialogs, such as "File not found") as they show,
// with `button` clicked where the box has it, else with their default button, and records their
// texts; for the object's lifetime.
class QtMessageBoxes {
public:
    explicit QtMessageBoxes(QMessageBox::StandardButton button = QMessageBox::NoButton);
    QStringList texts;

private:
    QObject m_poll;
};

namespace RealDialogs {

// Time stamps for input that the window system delivers: steadily rising, far apart, so that no two
// clicks make a double click.
quint64 nextTimestamp();

// Types `text` into the name field of a shown file dialog, replacing what it holds, as the user
// types it (keys from the window system), and closes the completion list that typing may open.
void typeName(QFileDialog* dialog, const QString& text);

// Clicks the dialog's Open (or Choose) button, as the user does; a disabled button does nothing.
// Answers whether the button was enabled.
bool clickAccept(QFileDialog* dialog);

// The dialog's name field.
QString nameText(QFileDialog* dialog);

// What a shown file dialog offers: the folder it shows, its side bar and its history, native paths.
struct Offer {
    QString directory;
    QStringList places;
    QStringList history;
};
Offer offerOf(QFileDialog* dialog);

} // namespace RealDialogs
