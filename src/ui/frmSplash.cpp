/*
 * Builds the start-up splash window: three white labels laid over the program's background
 * picture, in a frameless splash window with a wait cursor. The window's size comes from the
 * picture, and the version label is filled from AppInfo once formLoad has run.
 */
#include "ui/frmSplash.h"

#include "core/AppInfo.h"
#include "ui/modPictures.h"

#include <QLabel>

namespace {

// Makes a white label at a fixed place, with the given point size and weight. It gets the "Tag"
// text number only when the number is above zero. lblVersion passes 0 and gets its text set
// directly.
QLabel* splashLabel(const QString& name, int textNumber, QWidget* parent, QRect at, int pointSize,
                    bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (textNumber > 0)
        label->setProperty("Tag", QString::number(textNumber));
    label->setGeometry(at);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

frmSplash::frmSplash(ProgramObjects objects, QWidget* parent)
    : FormBase(QStringLiteral("frmSplash"), std::move(objects), parent),
      lblSplash1(splashLabel(QStringLiteral("lblSplash1"), 901, this, {32, 150, 360, 24}, 12, true)),
      lblSplash2(splashLabel(QStringLiteral("lblSplash2"), 902, this, {32, 176, 360, 20}, 10, false)),
      lblVersion(splashLabel(QStringLiteral("lblVersion"), 0, this, {300, 210, 100, 18}, 9, false)) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setCursor(Qt::WaitCursor);
    const QPixmap background = modPictures::splash();
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, background);
    setPalette(palette);
    setAutoFillBackground(true);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // formLoad gets the background picture's size, so the window matches the picture's size.
    formLoad(background.size());
    lblVersion->setText(AppInfo::displayVersion());
}
