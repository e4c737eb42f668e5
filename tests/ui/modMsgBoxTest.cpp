/*
 * Tests modMsgBox::msgBox both with real Qt message boxes and with a scripted handler. For real
 * boxes, answerNextBox queues a zero-delay timer before the call; the timer fires inside the box's
 * modal loop, records title, text, icon, buttons and default into a Seen, then clicks a button so
 * msgBox returns. The cases check how the style bits map to icon, buttons and default button,
 * which answer each pressed button yields, and that button texts follow the program's language
 * whether or not Qt's own catalogue was loaded.
 */
#include "ui/modMsgBox.h"
#include "UiTestApp.h"
#include "core/AppInfo.h"
#include "core/modRes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // msgBox takes the title of every box from AppInfo, so each test expects this one.
        AppInfo::setTitle("Talvo Update");
    }
    // Restores the process-wide state the tests change: no handler, no title, Qt's texts for
    // language 2 and the program in language 1.
    void TearDown() override {
        modMsgBox::setHandler({});
        AppInfo::setTitle(QString());
        modMsgBox::loadQtTexts(2);
        modRes::setLanguage(1);
    }
};

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList texts; // the buttons' texts in the order of `buttons`, without their "&"
};

// Answers the next real box with `press` (none: its first button) and records what it showed.
void answerNextBox(QMessageBox::StandardButton press, Seen& seen) {
    // A zero-delay timer runs only once the event loop turns, which happens inside the modal box,
    // so this must be queued before msgBox is called.
    QTimer::singleShot(0, [press, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal box, nothing is recorded and nothing is pressed; the Seen keeps its
        // defaults.
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << box->standardButton(b);
            seen.texts << b->text().remove(u'&');
        }
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
        (press == QMessageBox::NoButton ? box->buttons().first() : box->button(press))->click();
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
    // Example: vbYesNo | vbCritical | vbDefaultButton2 shows a Critical icon with Yes and No,
    // makes No the default, and pressing Yes answers vbYes.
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
        // Only which buttons appear is compared, not their order, so both lists are sorted first.
        QList<B::StandardButton> shown = seen.buttons, expected = c.buttons;
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.style;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.style;
    }
}

// With a handler set, no real box is shown: the handler gets the request, including AppInfo's
// title, and its return value is msgBox's answer.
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

TEST_F(MsgBoxTest, ButtonsSpeakTheProgramsLanguageWithOrWithoutQtsCatalogue) {
    QTemporaryDir noCatalogue;
    ASSERT_TRUE(noCatalogue.isValid());
    using B = QMessageBox;
    const QMap<B::StandardButton, QString> german{
        {B::Ok, "OK"},           {B::Cancel, "Abbrechen"},  {B::Yes, "Ja"},           {B::No, "Nein"},
        {B::Abort, "Abbrechen"}, {B::Retry, "Wiederholen"}, {B::Ignore, "Ignorieren"}};
    const QMap<B::StandardButton, QString> english{
        {B::Ok, "OK"},       {B::Cancel, "Cancel"}, {B::Yes, "Yes"},      {B::No, "No"},
        {B::Abort, "Abort"}, {B::Retry, "Retry"},   {B::Ignore, "Ignore"}};
    struct Case {
        const char* what;
        qint16 catalogue; // the language Qt's texts are loaded for
        QString folder;   // empty: Qt's translations folder
        bool loaded;
        qint16 language; // the program's language when the box shows
        const QMap<B::StandardButton, QString>& texts;
    };
    // The second case loads from an empty folder, so loadQtTexts fails and German must still come
    // out; the last shows the program's language winning over a loaded German catalogue.
    const Case cases[] = {
        {"German from Qt's catalogue", 1, QString(), true, 1, german},
        {"German without the catalogue", 1, noCatalogue.path(), false, 1, german},
        {"English", 2, QString(), true, 2, english},
        {"German catalogue, English program", 1, QString(), true, 2, english},
    };
    const int styles[] = {
        modMsgBox::vbOKOnly,      modMsgBox::vbOKCancel,         modMsgBox::vbYesNo | modMsgBox::vbCritical,
        modMsgBox::vbYesNoCancel, modMsgBox::vbAbortRetryIgnore, modMsgBox::vbRetryCancel};
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modMsgBox::loadQtTexts(c.catalogue, c.folder), c.loaded);
        modRes::setLanguage(c.language);
        for (const int style : styles) {
            Seen seen;
            // NoButton presses the box's first button, since only the texts matter here.
            answerNextBox(B::NoButton, seen);
            modMsgBox::msgBox(&owner, "Text", style);
            // Equal sizes keep texts[i] paired with buttons[i]; an empty list would leave the loop
            // nothing to check.
            ASSERT_EQ(seen.texts.size(), seen.buttons.size()) << style;
            ASSERT_FALSE(seen.buttons.isEmpty()) << style;
            // value() yields an empty string for a button missing from the map, so an unexpected
            // button fails the check.
            for (qsizetype i = 0; i < seen.buttons.size(); ++i)
                EXPECT_EQ(seen.texts[i], c.texts.value(seen.buttons[i])) << style;
        }
    }
}
