#include "ui/FormBase.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "ui/WindowRegistry.h"
#include "ui/modRes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <utility>

FormBase::FormBase(const QString& name, ProgramObjects objects, QWidget* parent)
    : QDialog(parent), m_objects(std::move(objects)) {
    setObjectName(name);
    WindowRegistry::add(this);
}

FormBase::~FormBase() {
    WindowRegistry::remove(this);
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

bool FormBase::defaultClickable() const {
    return m_defaultShownBy && m_defaultShownBy->isVisibleTo(this) && m_defaultShownBy->isEnabled();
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
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (m_inputHolds > 0)
                return true;
            break;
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
            m_defaultButton->click();
            return;
        case Qt::Key_Escape:
            if (m_cancelButton)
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
