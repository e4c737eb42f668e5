#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes as the program shows them: a text, a style made of a button set, an icon and the
// default button, always titled with the program title; the answer is the button chosen. Tests
// record the boxes and answer them by script.
namespace modMsgBox {

enum Style : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
enum Answer : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct Request {
    QWidget* owner;
    QString text;
    int style;
    QString title;
};

// Shows the box over `owner` (none: over no window) and answers the button chosen.
int msgBox(QWidget* owner, const QString& text, int style = vbOKOnly);

// Makes Qt's own texts (the boxes' standard buttons, the file dialogs) speak `language`: German
// installs Qt's catalogue "qtbase_de" from `folder` (empty: Qt's translations folder), English
// removes it, Qt's texts being English. Answers whether Qt now speaks the language; where it does
// not (the catalogue is missing), the boxes name their buttons themselves.
bool loadQtTexts(qint16 language, const QString& folder = QString());

// What shows the boxes; an empty function returns to the real boxes.
using Handler = std::function<int(const Request&)>;
void setHandler(Handler handler);

} // namespace modMsgBox
