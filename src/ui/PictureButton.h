#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A picture that acts as a button (Next, Back, Cancel, the entries of the start page). It has no
// caption; its text number lies in the dynamic property "ToolTipText" and becomes its tool tip.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString& name, const QPixmap& picture, int toolTipNumber, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_picture;
    bool m_hover = false;
};
