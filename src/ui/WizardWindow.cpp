/*
 * Builds a wizard window from a white header band of fixed height holding the caption, a stacked
 * widget of pages, and a footer split into a left part and a right row of picture buttons, with
 * sunken lines between them. Work objects count running tasks. While the count is above zero, a
 * deferred delete is held back in event() and issued again by the last Work to end, and an unload
 * only marks the window closing. showFrame records the page it shows, while bringToFront changes
 * the page without recording it.
 */
#include "ui/WizardWindow.h"

#include "ui/PictureButton.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

WizardWindow::WizardWindow(const QString& name, int captionNumber, ProgramObjects objects, QWidget* parent)
    : FormBase(name, std::move(objects), parent), lblCaption(new QLabel(this)) {
    // The title and close button stay; MSWindowsFixedSizeDialogHint gives a thin dialog border on
    // Windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    header->setPalette(white);
    header->setFixedHeight(54);
    m_headerLayout = new QHBoxLayout(header);
    m_headerLayout->setContentsMargins(20, 0, 20, 0);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    // As with WindowParts::label, the caption stores only its text number.
    lblCaption->setProperty("Tag", QString::number(captionNumber));
    QFont heading = lblCaption->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.35);
    lblCaption->setFont(heading);
    lblCaption->setParent(header);
    m_headerLayout->addWidget(lblCaption);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    // The body layout has no parent until it is added to the window's layout below, which then
    // owns it.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 14, 20, 10);
    body->addWidget(m_pages);

    m_footerLeft = new QHBoxLayout;
    m_footerRight = new QHBoxLayout;
    m_footerRight->setSpacing(6);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 6, 14, 8);
    footer->addLayout(m_footerLeft);
    footer->addStretch(1);
    footer->addLayout(m_footerRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(separator(this));
    // A stretch of 1 gives all spare height to the pages; the header keeps its 54 pixels.
    layout->addLayout(body, 1);
    layout->addWidget(separator(this));
    layout->addLayout(footer);
}

WizardWindow::Work::Work(WizardWindow& window) : m_window(window) {
    // Works may nest; each one adds one to the count.
    ++m_window.m_working;
}

WizardWindow::Work::~Work() {
    // Only the last Work to end issues a held deletion again, through a new deleteLater.
    if (--m_window.m_working == 0 && m_window.m_deletionHeld) {
        m_window.m_deletionHeld = false;
        m_window.deleteLater();
    }
}

bool WizardWindow::event(QEvent* event) {
    // Swallowing the event keeps the window alive until ~Work brings the count back to zero.
    if (event->type() == QEvent::DeferredDelete && working()) {
        m_deletionHeld = true;
        return true;
    }
    return FormBase::event(event);
}

void WizardWindow::unloaded() {
    // Only an unload during work marks the window closing.
    if (working())
        m_closing = true;
}

void WizardWindow::showFrame(qint16 i) {
    if (i < 0 || i >= m_pages->count())
        return;
    m_pages->setCurrentIndex(i);
    // The page is also raised above the other pages in the stack.
    m_pages->currentWidget()->raise();
    m_currentFrame = i;
}

void WizardWindow::bringToFront(qint16 i) {
    if (i < 0 || i >= m_pages->count())
        return;
    // m_currentFrame stays as it was, so currentFrame() and visibleFrame() may differ afterwards.
    m_pages->setCurrentIndex(i);
}

int WizardWindow::visibleFrame() const {
    return m_pages->currentIndex();
}

int WizardWindow::frameCount() const {
    return m_pages->count();
}

QWidget* WizardWindow::frameMain(int i) const {
    return m_pages->widget(i);
}

QWidget* WizardWindow::addPage() {
    auto* page = new QWidget(m_pages);
    // The name uses the count before adding, so the first page is "frameMain(0)", matching its
    // index in frameMain().
    page->setObjectName(QStringLiteral("frameMain(%1)").arg(m_pages->count()));
    m_pages->addWidget(page);
    return page;
}

PictureButton* WizardWindow::addPictureButton(const QString& name, const QPixmap& picture,
                                              int toolTipNumber) {
    auto* button = new PictureButton(name, picture, toolTipNumber, this);
    // A hidden button keeps its place empty: the others never move into it, so that a click aimed at
    // one button never lands on another that took its place.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    // Each button goes after the previous one, so the first one added stands leftmost in the right
    // group.
    m_footerRight->addWidget(button);
    return button;
}

QPushButton* WizardWindow::addHiddenButton(const QString& name) {
    // Parented to the window but put in no layout.
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    // Without auto-default, it becomes the default button only when explicitly made so.
    button->setAutoDefault(false);
    button->hide();
    return button;
}

QRect WizardWindow::pageArea() const {
    // The stack was created as a child of the window, so its geometry is already in window
    // coordinates.
    return m_pages->geometry();
}
