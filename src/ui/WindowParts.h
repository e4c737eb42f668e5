#pragma once

#include <QPixmap>
#include <QString>

class PictureButton;
class QFrame;
class QLabel;
class QWidget;

// The controls the wizard windows build their pages from.
namespace WindowParts {

// A label whose text comes from its text number (property "Tag").
QLabel* label(const QString& name, int textNumber, QWidget* parent, bool wrap = false);
QLabel* image(const QString& name, const QPixmap& picture, QWidget* parent);
// A light box around an entry of a choice page.
QFrame* box(const QString& name, QWidget* parent);
void setBold(QWidget* w, double scale = 1.0);
// An entry of a choice page: its picture button and image on the left, its title and description
// beside them, all inside the box.
void layOutEntry(QFrame* box, PictureButton* button, QLabel* picture, QLabel* title, QLabel* description);

} // namespace WindowParts
