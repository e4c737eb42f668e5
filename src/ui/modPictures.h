#pragma once

#include <QPixmap>

// The program's own pictures, drawn on first use: the picture buttons, the images beside the
// start page's entries and the splash window's background.
namespace modPictures {

QPixmap next();   // a right arrow in a green disc
QPixmap back();   // a left arrow in a blue disc
QPixmap cancel(); // a cross in a red disc
QPixmap cd();     // an update CD
QPixmap globe();  // the internet entry
QPixmap splash(); // the splash window's background, 420 × 240

} // namespace modPictures
