/*
 * Draws a fixed picture as a flat button whose size is the picture's logical size plus 4 pixels on
 * each side. While the pointer is over it, or while it is held down, a rounded highlight is drawn
 * behind the picture; while it is down, the picture also drops one pixel. The enter and leave
 * events keep the hover flag that painting reads.
 */
#include "ui/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(const QString& name, const QPixmap& picture, int toolTipNumber, QWidget* parent)
    : QAbstractButton(parent), m_picture(picture) {
    setObjectName(name);
    setProperty("ToolTipText", QString::number(toolTipNumber));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // A fixed size keeps layouts from stretching the button away from its picture.
    setFixedSize(sizeHint());
}

QSize PictureButton::sizeHint() const {
    // The device-independent size is used, so a 64x64 pixmap at ratio 2 counts as 32x32, which
    // gives a 40x40 button.
    return m_picture.deviceIndependentSize().toSize() + QSize(8, 8);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hover || isDown()) {
        painter.setPen(QColor(150, 170, 200));
        painter.setBrush(isDown() ? QColor(205, 220, 240) : QColor(228, 236, 248));
        // The half-pixel inset keeps the antialiased one-pixel outline inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    const QSize size = m_picture.deviceIndependentSize().toSize();
    // For example, a 40x40 button with a 32x32 picture draws it at (4,4), or at (4,5) while down.
    const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2 + (isDown() ? 1 : 0));
    painter.drawPixmap(at, m_picture);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
