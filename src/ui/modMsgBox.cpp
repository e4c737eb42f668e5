#include "ui/modMsgBox.h"

#include "core/AppInfo.h"

#include <QMessageBox>

#include <utility>
#include <vector>

namespace modMsgBox {

namespace {

Handler& handler() {
    static Handler h;
    return h;
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    Answer answer;
};

std::vector<ButtonAnswer> buttonsOf(int style) {
    using B = QMessageBox;
    switch (style & 0xF) {
    case vbOKCancel:
        return {{B::Ok, vbOK}, {B::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{B::Abort, vbAbort}, {B::Retry, vbRetry}, {B::Ignore, vbIgnore}};
    case vbYesNoCancel:
        return {{B::Yes, vbYes}, {B::No, vbNo}, {B::Cancel, vbCancel}};
    case vbYesNo:
        return {{B::Yes, vbYes}, {B::No, vbNo}};
    case vbRetryCancel:
        return {{B::Retry, vbRetry}, {B::Cancel, vbCancel}};
    default:
        return {{B::Ok, vbOK}};
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int showReal(const Request& request) {
    const std::vector<ButtonAnswer> buttons = buttonsOf(request.style);
    QMessageBox box(iconOf(request.style), request.title, request.text, QMessageBox::NoButton, request.owner);
    for (const ButtonAnswer& b : buttons)
        box.addButton(b.button);
    const std::size_t defaultIndex = static_cast<std::size_t>((request.style & 0x300) >> 8);
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);
    const int chosen = box.exec();
    for (const ButtonAnswer& b : buttons) {
        if (b.button == chosen)
            return b.answer;
    }
    // Closed without a button: as the cancel button, else the only one.
    return buttons.size() == 1 ? buttons.front().answer : int(vbCancel);
}

} // namespace

int msgBox(QWidget* owner, const QString& text, int style) {
    const Request request{owner, text, style, AppInfo::title()};
    return handler() ? handler()(request) : showReal(request);
}

void setHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace modMsgBox
