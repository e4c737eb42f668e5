/*
 * Test helpers that drive Qt's real dialogs from timers on the event loop. QtUserSettings points
 * Qt's user settings at its own temporary folder for its lifetime and points them back afterwards.
 * ModalWindows and QtMessageBoxes parent 10 ms polling timers to a member QObject, so the timers
 * go with the object, and each tick looks at the active modal widget. The RealDialogs functions
 * find a dialog's parts by object name and send keys and clicks through WindowSystem, with stamps
 * from one shared, rising counter.
 */
#include "support/RealDialogs.h"

#include "support/QtSettingsFolder.h"
#include "support/WindowSystem.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Turns each native path into the file URL text that Qt's file dialog keeps in its settings, in
// the same order.
QStringList urlTexts(const QStringList& paths) {
    QStringList urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path).toString();
    return urls;
}

} // namespace

// The previous folder is read before use() switches, so the destructor can point Qt back to it.
QtUserSettings::QtUserSettings() : m_before(QtSettingsFolder::current()) {
    QtSettingsFolder::use(m_dir.path());
}

QtUserSettings::~QtUserSettings() {
    QtSettingsFolder::use(m_before);
}

// Writes in user scope under QtProject, which resolves inside the folder the constructor set;
// sync() puts the values on disk before a dialog reads them.
void QtUserSettings::rememberFileDialog(const QStringList& history, const QStringList& sidebar,
                                        const QString& lastVisited) {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    settings.setValue(QStringLiteral("history"), urlTexts(history));
    settings.setValue(QStringLiteral("shortcuts"), urlTexts(sidebar));
    settings.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(lastVisited).toString());
    // Qt takes the rest of its keeping only with the side bar's width.
    settings.setValue(QStringLiteral("sidebarWidth"), 120);
    settings.endGroup();
    settings.sync();
}

// A timer that is still active never met its window: a match stops it, and so does the time-out,
// which has already failed the test.
ModalWindows::~ModalWindows() {
    for (QTimer* poll : m_polls.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (poll->isActive())
            ADD_FAILURE() << "a modal window that the test waited for did not show";
    }
}

void ModalWindows::when(const std::function<bool(QWidget*)>& matches,
                        const std::function<void(QWidget*)>& act) {
    // Parenting to m_polls lets the destructor find each poll, and deletes it with the object.
    auto* poll = new QTimer(&m_polls);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    // The poll is the connection's context, so the connection ends when the poll is deleted;
    // `since` is shared by the lambda's copies.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, since, matches, act] {
        QWidget* window = QApplication::activeModalWidget();
        const bool found = window && window->isVisible() && matches(window);
        // Keeps polling while nothing matches and less than 60000 ms have passed.
        if (!found && since->elapsed() < 60000)
            return;
        // Stopped before the action runs, so an action that opens a modal loop of its own does not
        // see this poll fire again.
        poll->stop();
        if (found)
            act(window);
        else
            ADD_FAILURE() << "no such modal window showed";
    });
    poll->start(10);
}

QtMessageBoxes::QtMessageBoxes(QMessageBox::StandardButton button) {
    auto* poll = new QTimer(&m_poll);
    // Captures this, so the texts are recorded in the object; the timer is a child of m_poll and
    // stops answering when the object goes.
    QObject::connect(poll, &QTimer::timeout, poll, [this, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        // Without the wanted button, the box is closed through done() with the result Ok.
        if (QAbstractButton* answer = box->button(button))
            answer->click();
        else
            box->done(QMessageBox::Ok);
    });
    poll->start(10);
}

namespace RealDialogs {

// Starts at 1000000 and rises by 5000 on each call, so the first call answers 1005000 and the
// second 1010000.
quint64 nextTimestamp() {
    static quint64 time = 1000000;
    return time += 5000;
}

void typeName(QFileDialog* dialog, const QString& text) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // ASSERT_NE returns from this void function when the field is missing, so nothing is typed.
    ASSERT_NE(field, nullptr);
    // The window manager gives the dialog the keyboard; Qt's dialog treats its name field differently
    // while that has no focus.
    WindowSystem::activate(dialog);
    field->setFocus();
    // Emptied first, so the keys replace what the field held instead of adding to it.
    field->clear();
    WindowSystem::type(dialog, text, nextTimestamp());
    // Any popup that is open now is taken for the completion list that typing opened.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// False when there is no button box or no button in the Open role.
bool clickAccept(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!button)
        return false;
    // Read before the click, because the click may accept the dialog and hide it.
    const bool enabled = button->isEnabled();
    WindowSystem::click(button, nextTimestamp());
    return enabled;
}

QString nameText(QFileDialog* dialog) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Empty when the dialog has no field of that object name.
    return field ? field->text() : QString();
}

// The side bar's URLs become local paths, in their order.
Offer offerOf(QFileDialog* dialog) {
    Offer offer{dialog->directory().absolutePath(), {}, dialog->history()};
    for (const QUrl& place : dialog->sidebarUrls())
        offer.places << place.toLocalFile();
    return offer;
}

} // namespace RealDialogs
