#include "ui/FormBase.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "ui/WindowRegistry.h"
#include "ui/modRes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

// Sees every press of the mouse as it reaches a window of the program, before any control of it: also
// a press that falls where no control stands (a hidden Next, the page beside it) belongs to a burst.
class FormBase::PressWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->isWindowType() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                notePress(pressOf(*mouse));
            else
                s_burst.reset(); // another button ends a burst, as it ends a double click
        }
        return false;
    }
};

FormBase::FormBase(const QString& name, ProgramObjects objects, QWidget* parent)
    : QDialog(parent), m_objects(std::move(objects)) {
    setObjectName(name);
    WindowRegistry::add(this);
    watchPresses();
}

std::optional<FormBase::Press> FormBase::s_nextInput;
std::optional<FormBase::Burst> FormBase::s_burst;

FormBase::~FormBase() {
    WindowRegistry::remove(this);
    // With the last window gone, no later input follows on from the Next that worked before.
    if (WindowRegistry::loaded().isEmpty()) {
        s_nextInput.reset();
        s_burst.reset();
    }
}

void FormBase::watchPresses() {
    static QPointer<PressWatch> watch; // goes with the application
    QCoreApplication* application = QCoreApplication::instance();
    if (watch || !application)
        return;
    watch = new PressWatch(application);
    application->installEventFilter(watch);
}

void FormBase::unload() {
    WindowRegistry::remove(this);
    if (!close()) {
        WindowRegistry::add(this); // the window refused to close and stays loaded
        return;
    }
    unloaded();
    deleteLater();
}

void FormBase::closeButtonClicked() {
    if (m_cancelButton)
        m_cancelButton->click();
}

bool FormBase::event(QEvent* event) {
    if (event->type() == QEvent::Close && event->spontaneous() && m_cancelButton) {
        // The window closes only as its close button's action says: by an unloading.
        event->ignore();
        closeButtonClicked();
        return true;
    }
    return QDialog::event(event);
}

void FormBase::formLoad(QSize size) {
    log(objectName() + QStringLiteral(".Form_Load()"));
    modRes::localizeForm(this);
    setWindowTitle(AppInfo::title());
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FormBase::log(const QString& text) const {
    if (const auto logger = m_objects.logger.lock())
        logger->log(text);
}

void FormBase::setDefaultButton(QAbstractButton* button, QWidget* shownBy) {
    if (m_defaultShownBy)
        m_defaultShownBy->removeEventFilter(this);
    m_defaultButton = button;
    m_defaultShownBy = shownBy;
    if (shownBy)
        shownBy->installEventFilter(this);
}

void FormBase::setCancelButton(QAbstractButton* button, QWidget* shownBy) {
    m_cancelButton = button;
    m_cancelShownBy = shownBy;
}

bool FormBase::clickable(const QWidget* control) const {
    return control && control->isVisibleTo(this) && control->isEnabled();
}

bool FormBase::releaseClicks(const QMouseEvent& release) const {
    // As the button itself decides: a left-button release on it while it is down.
    const auto* button = qobject_cast<const QAbstractButton*>(m_defaultShownBy.data());
    return button && release.button() == Qt::LeftButton && button->isDown() &&
           button->rect().contains(release.position().toPoint());
}

void FormBase::recordNextInput(const Press& press) {
    s_nextInput = press.time != 0 ? std::optional<Press>(press) : std::nullopt;
}

bool FormBase::withinDoubleClick(const Press& earlier, const Press& later) {
    // Compared as Qt tells a double click: by the window system's stamps, not by when the input
    // arrives, so input that waited in the queue while Next worked counts as given when it was. A
    // stamp 0 or one before the earlier one comes from another clock and is not compared.
    if (later.time == 0 || earlier.time == 0 || later.time < earlier.time)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (later.time - earlier.time >= quint64(std::max(hints->mouseDoubleClickInterval(), 0)))
        return false;
    // Two clicks are compared by their places on the screen, since they may fall on two windows'
    // Next; a key has no place.
    if (!later.at || !earlier.at)
        return true;
    const qreal distance = std::max(hints->mouseDoubleClickDistance(), 0);
    const QPointF moved = *later.at - *earlier.at;
    return std::abs(moved.x()) <= distance && std::abs(moved.y()) <= distance;
}

bool FormBase::followsNextInput(const Press& press) {
    return s_nextInput && withinDoubleClick(*s_nextInput, press);
}

bool FormBase::notePress(const Press& press) {
    // The window sees a press first, then the control under it, then Qt's double click of it.
    if (s_burst && s_burst->last == press)
        return s_burst->workedNext;
    if (press.time == 0) {
        s_burst.reset(); // posted by the program itself: nothing follows on from it
        return false;
    }
    const bool joins = s_burst && withinDoubleClick(s_burst->last, press);
    s_burst = Burst{press, joins && s_burst->workedNext};
    return s_burst->workedNext;
}

FormBase::Press FormBase::pressOf(const QMouseEvent& event) {
    return {event.timestamp(), event.globalPosition()};
}

void FormBase::dropQueuedInput() {
    // Input is queued whenever the window works without letting the event loop run: keys typed while
    // Next was hidden would otherwise press it as soon as it shows. Whatever the event loop delivers
    // until it has worked off its queue was given before the user could see Next.
    ++m_inputHolds;
    QTimer::singleShot(0, this, [this] {
        const QPointer<FormBase> self(this);
        // Events posted before this one, then what the window system holds.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (self)
            --m_inputHolds;
    });
}

bool FormBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_defaultShownBy) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::EnabledChange:
            if (defaultClickable())
                dropQueuedInput();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // The button goes down only for a press that may work it; its release then clicks it.
            // Qt's double click comes with the second press and goes with it.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const Press press = pressOf(*mouse);
            const bool left = mouse->button() == Qt::LeftButton;
            // Noted already where it reached the window; a press handed to the control alone is
            // noted here.
            const bool restOfBurst = left && notePress(press);
            if (m_inputHolds > 0)
                return true;
            if (restOfBurst || followsNextInput(press)) {
                // Dropped as the rest of input that worked Next: the presses that follow on from
                // it are dropped too.
                if (left && s_burst)
                    s_burst->workedNext = true;
                return true;
            }
            if (left)
                m_nextDown = press;
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (m_inputHolds > 0)
                return true;
            const auto* release = static_cast<QMouseEvent*>(event);
            // Only a press whose click works Next starts a new interval, and its burst has worked
            // Next.
            if (releaseClicks(*release)) {
                const Press down = m_nextDown.value_or(pressOf(*release));
                recordNextInput(down);
                if (s_burst && s_burst->last == down)
                    s_burst->workedNext = true;
            }
            if (release->button() == Qt::LeftButton)
                m_nextDown.reset();
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool FormBase::repeatsHeldKey(const QKeyEvent& press) {
    const Release release = std::exchange(m_lastRelease, Release());
    return press.isAutoRepeat() ||
           (release.key == press.key() && release.time != 0 && release.time == press.timestamp());
}

void FormBase::keyPressEvent(QKeyEvent* event) {
    const bool repeated = repeatsHeldKey(*event);
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_defaultButton)
                return;
            if (m_defaultShownBy && (!defaultClickable() || m_inputHolds > 0 || repeated))
                return;
            if (followsNextInput({event->timestamp(), std::nullopt}))
                return;
            recordNextInput({event->timestamp(), std::nullopt});
            m_defaultButton->click();
            return;
        case Qt::Key_Escape:
            if (!m_cancelButton || (m_cancelShownBy && !clickable(m_cancelShownBy)))
                return;
            m_cancelButton->click();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void FormBase::keyReleaseEvent(QKeyEvent* event) {
    m_lastRelease = {event->key(), event->timestamp()};
    QDialog::keyReleaseEvent(event);
}

void FormBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            activate();
    });
}

void FormBase::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        m_shown = false;
}
