#include "ui/FormBase.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "ui/WindowRegistry.h"
#include "ui/modRes.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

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
    deleteLater();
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

void FormBase::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_defaultButton &&
                (!m_defaultShownBy || (m_defaultShownBy->isVisibleTo(this) && m_defaultShownBy->isEnabled())))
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
