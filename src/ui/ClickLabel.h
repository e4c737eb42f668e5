#pragma once

#include <QLabel>

// A label that answers clicks and double-clicks, as the entries and links of the windows do. Its
// text number lies in the dynamic property "Tag". A link is drawn blue and underlined.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& name, int textNumber, QWidget* parent);

    void setLinkStyle();

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
