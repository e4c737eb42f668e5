/*
 * Creates the standard widgets of the wizard pages, each with its object name and properties set
 * and owned by the given parent. It also lays out a choice entry in a grid inside its box.
 */
#include "ui/WindowParts.h"

#include "ui/PictureButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace WindowParts {

QLabel* label(const QString& name, int textNumber, QWidget* parent, bool wrap) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Plain text, so a text put in later is never read as markup.
    l->setTextFormat(Qt::PlainText);
    // The label is created empty; only its text number is stored.
    l->setProperty("Tag", QString::number(textNumber));
    l->setWordWrap(wrap);
    return l;
}

QLabel* image(const QString& name, const QPixmap& picture, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(picture);
    // Fixed at the pixmap's pixel size, not at its device-independent size.
    l->setFixedSize(picture.size());
    return l;
}

QFrame* box(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Plain);
    // Without auto-fill, the palette's Window colour would not paint the box's background.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, QColor(250, 251, 253));
    f->setPalette(p);
    return f;
}

void setBold(QWidget* w, double scale) {
    QFont f = w->font();
    f.setBold(true);
    // For example, a scale of 1.35 turns a 9-point font into 12.15 points.
    f.setPointSizeF(f.pointSizeF() * scale);
    w->setFont(f);
}

void layOutEntry(QFrame* box, PictureButton* button, QLabel* picture, QLabel* title, QLabel* description) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    // Button and picture each span both rows and are centred vertically. Column 2 takes all the
    // spare width, so title and description get the room left over.
    grid->addWidget(button, 0, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(picture, 0, 1, 2, 1, Qt::AlignVCenter);
    grid->addWidget(title, 0, 2);
    grid->addWidget(description, 1, 2);
    grid->setColumnStretch(2, 1);
    // Adding the widgets to a layout set on the box reparents them into the box.
    setBold(title);
    title->setCursor(Qt::PointingHandCursor);
}

} // namespace WindowParts
