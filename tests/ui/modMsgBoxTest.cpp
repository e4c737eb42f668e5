#include "ui/modMsgBox.h"
#include "UiTestApp.h"
#include "core/AppInfo.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        AppInfo::setTitle("Talvo Update");
    }
    void TearDown() override {
        modMsgBox::setHandler({});
        AppInfo::setTitle(QString());
    }
};

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next real box with `press` and records what it showed.
void answerNextBox(QMessageBox::StandardButton press, Seen& seen) {
    QTimer::singleShot(0, [press, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << box->standardButton(b);
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
        box->button(press)->click();
    });
}

} // namespace

TEST_F(MsgBoxTest, RealBoxesShowTheStyleAndAnswerTheButtonChosen) {
    using B = QMessageBox;
    struct Case {
        int style;
        B::StandardButton press;
        int answer;
        B::Icon icon;
        QList<B::StandardButton> buttons;
        B::StandardButton defaultButton;
    };
    const Case cases[] = {
        {modMsgBox::vbOKOnly, B::Ok, modMsgBox::vbOK, B::NoIcon, {B::Ok}, B::Ok},
        {modMsgBox::vbYesNo | modMsgBox::vbCritical,
         B::No,
         modMsgBox::vbNo,
         B::Critical,
         {B::Yes, B::No},
         B::Yes},
        {modMsgBox::vbYesNo | modMsgBox::vbCritical | modMsgBox::vbDefaultButton2,
         B::Yes,
         modMsgBox::vbYes,
         B::Critical,
         {B::Yes, B::No},
         B::No},
        {modMsgBox::vbOKOnly | modMsgBox::vbInformation,
         B::Ok,
         modMsgBox::vbOK,
         B::Information,
         {B::Ok},
         B::Ok},
        {modMsgBox::vbRetryCancel | modMsgBox::vbExclamation,
         B::Cancel,
         modMsgBox::vbCancel,
         B::Warning,
         {B::Retry, B::Cancel},
         B::Retry},
        {modMsgBox::vbAbortRetryIgnore | modMsgBox::vbQuestion | modMsgBox::vbDefaultButton3,
         B::Ignore,
         modMsgBox::vbIgnore,
         B::Question,
         {B::Abort, B::Retry, B::Ignore},
         B::Ignore},
    };
    QWidget owner;
    for (const Case& c : cases) {
        Seen seen;
        answerNextBox(c.press, seen);
        EXPECT_EQ(modMsgBox::msgBox(&owner, "Text", c.style), c.answer) << c.style;
        EXPECT_EQ(seen.title, "Talvo Update");
        EXPECT_EQ(seen.text, "Text");
        EXPECT_EQ(seen.icon, c.icon) << c.style;
        QList<B::StandardButton> shown = seen.buttons, expected = c.buttons;
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.style;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.style;
    }
}

TEST_F(MsgBoxTest, ScriptedBoxesAreRecordedAndAnswered) {
    QList<modMsgBox::Request> asked;
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        asked << r;
        return int(modMsgBox::vbNo);
    });
    QWidget owner;
    EXPECT_EQ(modMsgBox::msgBox(&owner, "Wirklich?", modMsgBox::vbYesNo | modMsgBox::vbCritical),
              modMsgBox::vbNo);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].owner, &owner);
    EXPECT_EQ(asked[0].text, "Wirklich?");
    EXPECT_EQ(asked[0].style, modMsgBox::vbYesNo | modMsgBox::vbCritical);
    EXPECT_EQ(asked[0].title, "Talvo Update");
}
