#pragma once

#include <QPixmap>

// The program's own pictures, drawn on first use: the picture buttons, the images beside the
// start page's entries, the splash window's background and the contents tree's nodes.
namespace modPictures {

QPixmap next();   // a right arrow in a green disc
QPixmap back();   // a left arrow in a blue disc
QPixmap cancel(); // a cross in a red disc
QPixmap cd();     // an update CD
QPixmap globe();  // the internet entry
QPixmap file();   // a pack file picked from the computer
QPixmap splash(); // the splash window's background, 420 × 240

// The 16 × 16 picture of a contents-tree node by its key: "packadd" (a pack), "dbadd" (an update
// database), "folderadd" (files to copy), "exe" (a program to run), "sub" (substances), "rez"
// (recipes), "sqz" (therapy sequences); a null picture for any other key.
QPixmap treeNode(const QString& key);

} // namespace modPictures
