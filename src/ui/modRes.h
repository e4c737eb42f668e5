#pragma once

#include "core/modRes.h"

class QObject;
class QWidget;

// The window half of the numbered texts: giving a window and its controls their texts.
namespace modRes {

// Gives the window `frm` and its controls their texts in the program's language from the numbers
// they carry in dynamic properties:
// - the window: its "Tag" (a whole number) becomes its caption;
// - "Label" (QLabel): "Tag" → text;
// - "Menu" (QMenu): "Caption" → title;
// - "TabStrip" (QTabBar): per tab, the tab data → caption, then the tab's tool tip → tool tip;
// - "Toolbar" (QToolBar): per action, its "ToolTipText" → tool tip;
// - "ListView" (QTableWidget): per column, the header item's data in the role Qt::UserRole → text;
// - any other control: the leading number of "Tag" → caption (buttons and group boxes only;
//   picture buttons and pages have none), the leading number of "ToolTipText" → tool tip, each
//   only when above 0.
// Controls are walked parent before children, siblings in creation order. A whole number is a
// text that converts to a number as a whole, rounded to 16 bits (a half to the even neighbour).
// A step that fails (no number, a number out of range) leaves that one text unchanged; a number
// without a text in the language writes an empty text. Never raises.
void localizeForm(QWidget* frm);

// The original control kind that localizeForm treats a Qt object as: "Label", "Menu", "TabStrip",
// "Toolbar", "ListView", or the object's class name for any other.
QString controlKind(const QObject* control);

} // namespace modRes
