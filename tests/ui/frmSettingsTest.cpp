/*
 * Tests the settings dialog against the product settings store that UiFixture sets up. SetUp
 * writes three known settings; each test opens the dialog, drives its controls and reads back what
 * was stored. The folder dialog and the message box are replaced by hooks inside the tests, and
 * TearDown clears both hooks so no later test sees them. Dialogs from open live on the heap behind
 * a QPointer, because Next and Cancel delete them; a test deletes any that are left, and deleting
 * through a null QPointer does nothing.
 */
#include "ui/frmSettings.h"
#include "UiFixture.h"
#include "support/ProcessState.h"
#include "ui/ClickLabel.h"
#include "ui/PictureButton.h"
#include "ui/modBrowseFolders.h"
#include "ui/modMsgBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

namespace {

class SettingsTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The known values: a folder path, a server and language 1, which the combo shows at index
        // 0.
        novx->setSetting("updpack", "C:\\Programme\\TalvoUpdate");
        novx->setSetting("server", "upd.example.org");
        novx->setSetting("lng", "1");
    }
    void TearDown() override {
        // The hooks are cleared before the base TearDown pumps events, so no deferred work of a
        // dialog can still reach a hook that captured a test's locals.
        modBrowseFolders::setFolderDialog({});
        modMsgBox::setHandler({});
        UiFixture::TearDown();
    }
    // The CD drives a test names, as they were once it ends.
    const EnvironmentVariable cdDrives{"TALVO_CDROM"};
    // A dialog on the heap: Next and Cancel unload it.
    QPointer<frmSettings> open() {
        // The QPointer turns null once the dialog deletes itself, which the tests check after
        // pumping.
        QPointer<frmSettings> dialog = new frmSettings(objects());
        dialog->show();
        pump();
        return dialog;
    }
    // Always in the order folder, server, language, so one list comparison checks all three.
    QStringList stored() const {
        return {novx->setting("updpack"), novx->setting("server"), novx->setting("lng")};
    }
};

} // namespace

// Loading writes one log line and fills the server field, but keeps it and its label hidden; the
// combo has two entries, English second with item data 2.
TEST_F(SettingsTest, ShowsTheSettingsWithTheServerHidden) {
    const auto dialog = open();
    EXPECT_EQ(log->lines, QStringList{"TS - frmSettings.Form_Load()"});
    EXPECT_EQ(dialog->windowTitle(), "Talvo Update");
    EXPECT_EQ(dialog->Label4->text(), "Verzeichnis für Update-Packs");
    EXPECT_EQ(dialog->lblSettings->text(), "auswählen");
    EXPECT_EQ(dialog->picNext->toolTip(), "Weiter");
    EXPECT_EQ(dialog->txtUpdPack->text(), "C:\\Programme\\TalvoUpdate");
    EXPECT_EQ(dialog->txtServer->text(), "upd.example.org");
    EXPECT_FALSE(dialog->txtServer->isVisible());
    EXPECT_FALSE(dialog->lblServer->isVisible());
    EXPECT_EQ(dialog->cmbLng->count(), 2);
    EXPECT_EQ(dialog->cmbLng->itemText(1), "English");
    EXPECT_EQ(dialog->cmbLng->itemData(1), 2);
    delete dialog.data();
}

// Any language value without a combo entry falls to German at index 0: other numbers, 0, empty
// text, a non-number and a large number alike.
TEST_F(SettingsTest, ALanguageWithoutAnEntryShowsAsGerman) {
    struct Case {
        const char* lng;
        int index;
    };
    for (const Case& c : {Case{"1", 0}, Case{"2", 1}, Case{"3", 0}, Case{"0", 0}, Case{"", 0}, Case{"x", 0},
                          Case{"99999", 0}}) {
        novx->setSetting("lng", c.lng);
        // A dialog on the stack is enough here, because the combo is filled at construction and
        // the dialog is never shown.
        frmSettings dialog(objects());
        EXPECT_EQ(dialog.cmbLng->currentIndex(), c.index) << c.lng;
    }
}

TEST_F(SettingsTest, NextStoresAndClosesCancelAndTheFrameDiscard) {
    // Next without changes stores the same three settings again.
    auto dialog = open();
    // Next stores the three settings and then deletes the dialog, so after pumping the pointer is
    // null.
    dialog->picNext->click();
    pump();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(stored(), (QStringList{"C:\\Programme\\TalvoUpdate", "upd.example.org", "1"}));

    // Changes and Next: stored at once, a typed path as typed.
    dialog = open();
    dialog->txtUpdPack->setText("Q:\\nirgends");
    dialog->cmbLng->setCurrentIndex(1);
    dialog->picNext->click();
    // This check comes before pump: storing happens at the click itself, and only the deletion
    // waits for the event loop.
    EXPECT_EQ(stored(), (QStringList{"Q:\\nirgends", "upd.example.org", "2"}));
    pump();

    // Changes and Cancel, or the window frame: nothing stored.
    for (bool byFrame : {false, true}) {
        // The values still stored are the ones from the previous step, so any store by Cancel or
        // by the frame would show as a change.
        dialog = open();
        dialog->txtUpdPack->setText("D:\\anders");
        dialog->cmbLng->setCurrentIndex(0);
        if (byFrame)
            dialog->close();
        else
            dialog->picAbbrechen->click();
        pump();
        // The dialog may be either deleted or only hidden; neither may leave it visible.
        EXPECT_FALSE(dialog && dialog->isVisible());
        EXPECT_EQ(stored(), (QStringList{"Q:\\nirgends", "upd.example.org", "2"}));
        delete dialog.data();
    }
}

// Return, Enter and Escape go both to the dialog and to the text field, since either could handle
// them; none may close the dialog or store the edited path.
TEST_F(SettingsTest, EnterAndEscDoNothing) {
    const auto dialog = open();
    dialog->txtUpdPack->setText("D:\\anders");
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        press(dialog, key);
        press(dialog->txtUpdPack, key);
        pump();
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate");
    delete dialog.data();
}

// The hook records the title and start folder it is called with and gives back the case's answer;
// the field only takes an answer naming a folder that exists.
TEST_F(SettingsTest, TheFolderPickerFillsTheFieldWithAnExistingFolder) {
    const QString packs = root.makeDir("D:\\Update Packs");
    struct Shown {
        QString title, start;
    };
    struct Case {
        qint16 language;
        std::optional<QString> answer;
        const char* field;
        const char* title;
    };
    // A cancelled picker (no answer) and a folder that does not exist both leave the field as
    // loaded.
    const Case cases[] = {
        {1, packs, "D:\\Update Packs", "Ordner für Update-Packs auswählen:"},
        {2, packs, "D:\\Update Packs", ""}, // English has no title for the picker
        {1, std::nullopt, "C:\\Programme\\TalvoUpdate", "Ordner für Update-Packs auswählen:"},
        {1, root.dir() + "/drive_d/fehlt", "C:\\Programme\\TalvoUpdate",
         "Ordner für Update-Packs auswählen:"},
    };
    for (const Case& c : cases) {
        modRes::setLanguage(c.language);
        QList<Shown> shown;
        modBrowseFolders::setFolderDialog([&](QWidget*, const QString& title, const QString& start) {
            shown.append({title, start});
            return c.answer;
        });
        const auto dialog = open();
        emit dialog->lblSettings->clicked();
        EXPECT_EQ(dialog->txtUpdPack->text(), c.field);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, c.title);
        // The picker starts in the stored folder mapped to its place under the test root, not in
        // the path as written in the setting.
        EXPECT_EQ(shown[0].start, root.native("C:\\Programme\\TalvoUpdate"));
        // Picking only fills the field; the store keeps its value until Next is clicked.
        EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate"); // stored only by Next
        delete dialog.data();
    }
}

// A CD is read-only: a folder on a CD drive is refused with a message in the program's language,
// and the field keeps its text.
TEST_F(SettingsTest, AFolderOnACdIsRefusedWithAMessage) {
    // TALVO_CDROM is pointed at a temporary folder, so that folder and its subfolder both count as
    // lying on a CD.
    QTemporaryDir cd;
    QDir(cd.path()).mkpath("Update");
    cdDrives.set(QFile::encodeName(cd.path()));
    QStringList messages;
    // The hook collects each message text and answers OK, so no real message box opens.
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        messages << r.text;
        return int(modMsgBox::vbOK);
    });
    struct Language {
        qint16 number;
        QString text;
    };
    const Language languages[] = {
        {1, "Der folgende Ordner liegt auf einer CD. Eine CD ist schreibgeschützt und kann keine "
            "Update-Packs aufnehmen:"},
        {2, "This folder lies on a CD. A CD is read-only and cannot take update packs:"},
    };
    for (const Language& language : languages) {
        modRes::setLanguage(language.number);
        // The message ends with a blank line and then the folder in its drive form, the temporary
        // folder shown as the drive root "D:\".
        for (const auto& [folder, shown] :
             {std::pair<QString, QString>{cd.path() + "/Update", "D:\\Update"}, {cd.path(), "D:\\"}}) {
            SCOPED_TRACE(folder.toStdString());
            messages.clear();
            modBrowseFolders::setFolderDialog(
                [&](QWidget*, const QString&, const QString&) { return std::optional<QString>(folder); });
            const auto dialog = open();
            emit dialog->lblSettings->clicked();
            // Exactly one message per refused folder, in the language set for this round.
            EXPECT_EQ(messages, QStringList{language.text + "\r\n\r\n" + shown});
            EXPECT_EQ(dialog->txtUpdPack->text(), "C:\\Programme\\TalvoUpdate");
            // Next after a refusal stores the unchanged field, so the stored folder stays the
            // same.
            dialog->picNext->click();
            EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate");
            pump();
        }
    }
}

TEST_F(SettingsTest, WithoutTheSettingsStoreNothingIsReadOrStored) {
    // The product object is a temporary destroyed at the end of this statement, and the test
    // relies on the weak pointer to its interface then being expired.
    const std::weak_ptr<clsProductInterface> gone =
        std::make_shared<clsTalvoProduct>()->productInterface("novx", 0);
    frmSettings dialog({log, products, gone, {}});
    EXPECT_EQ(dialog.txtUpdPack->text(), "");
    dialog.txtUpdPack->setText("D:\\anders");
    // With the interface gone, saving does not reach the fixture's store, which keeps its folder.
    dialog.saveSettings();
    EXPECT_EQ(novx->setting("updpack"), "C:\\Programme\\TalvoUpdate");
}
