/*
 * Tests modRes::localizeForm, which looks up text numbers stored on a window and its controls and
 * writes the current language's texts in their place. SampleWindow holds one control of each kind,
 * each number stored where that kind keeps it: the Tag property, a ToolTipText or Caption
 * property, tab data and tool tips, or a header item's UserRole. Tags that are not numbers, or are
 * too large, leave the designer's text, and a language without texts clears every numbered text.
 * Other tests cover a window tagged with a word, a null window, settings filled into texts, and
 * controlKind's names.
 */
#include "ui/modRes.h"
#include "UiTestApp.h"
#include "ui/PictureButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A window with one control of each kind, every number stored where the window's designer puts it.
struct SampleWindow {
    SampleWindow() {
        // The window's own Tag gives its caption, "Einstellungen" in language 1.
        window.setProperty("Tag", "7001");
        window.setWindowTitle("designer");
        const auto makeLabel = [this](const char* name, const QVariant& tag) {
            auto* l = new QLabel("designer", &window);
            l->setObjectName(name);
            // An invalid QVariant sets no Tag at all, unlike a tag that is not a number.
            if (tag.isValid())
                l->setProperty("Tag", tag);
            return l;
        };
        numbered = makeLabel("numbered", "1003");
        untagged = makeLabel("untagged", QVariant());
        wordTag = makeLabel("wordTag", "abc");
        picker = makeLabel("picker", "7901");
        // A number as large as 40000 leaves the label's text as it is.
        tooBig = makeLabel("tooBig", "40000");
        half = makeLabel("half", " 101.5 "); // a half goes to the even neighbour: 102
        picture = new PictureButton("picAbbrechen", QPixmap(8, 8), 103, &window);
        // On a picture button the number fills the tool tip, and the caption stays empty.
        picture->setProperty("Tag", "100");
        letterFrame = new QGroupBox("designer", &window);
        // A tag starting with a letter is not read, while one starting with a number, as the next
        // frame's does, is.
        letterFrame->setProperty("Tag", "x100");
        numberFrame = new QGroupBox("designer", &window);
        numberFrame->setProperty("Tag", "100 und mehr");
        button = new QPushButton("designer", &window);
        button->setProperty("Tag", "101");
        // A ToolTipText of 0 leaves the designer's tool tip in place.
        button->setProperty("ToolTipText", "0");
        button->setToolTip("designer");
        menu = new QMenu(&window);
        menu->setProperty("Caption", "1007");
        tabs = new QTabBar(&window);
        tabs->addTab("designer");
        // Tab 0 keeps its text number in its data and its tool tip's number as the tool tip
        // itself; tab 1 has neither and keeps its texts.
        tabs->setTabData(0, "5200");
        tabs->setTabToolTip(0, "5201");
        tabs->addTab("designer");
        tabs->setTabToolTip(1, "designer");
        toolbar = new QToolBar(&window);
        action = toolbar->addAction("designer");
        action->setProperty("ToolTipText", "102");
        list = new QTableWidget(0, 2, &window);
        auto* header = new QTableWidgetItem("designer");
        // A column header's number lives in its UserRole data; the second column has none.
        header->setData(Qt::UserRole, "4004");
        list->setHorizontalHeaderItem(0, header);
        list->setHorizontalHeaderItem(1, new QTableWidgetItem("designer"));
    }
    QWidget window;
    QLabel *numbered, *untagged, *wordTag, *picker, *tooBig, *half;
    PictureButton* picture;
    QGroupBox *letterFrame, *numberFrame;
    QPushButton* button;
    QMenu* menu;
    QTabBar* tabs;
    QToolBar* toolbar;
    QAction* action;
    QTableWidget* list;
};

class LocalizeFormTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override { modRes::setLanguage(1); }
};

} // namespace

TEST_F(LocalizeFormTest, GivesEachKindOfControlItsTextInTheLanguage) {
    struct Expected {
        qint16 language;
        const char *caption, *numbered, *picker, *half, *tooltip, *frame, *button, *menu, *tab, *tabTip,
            *action, *column;
    };
    // Language 2 has no text for the picker's number, so that label comes out empty.
    const Expected cases[] = {
        {1, "Einstellungen", "Update installieren", "Ordner für Update-Packs auswählen:", "Zurück",
         "Abbrechen", "Talvo Update", "Weiter", "Einstellungen ändern", "Installierte Updates anzeigen",
         "Installierte Updates", "Zurück", "Update-Datei auswählen"},
        {2, "Preferences", "Install update", "", "back", "cancel", "Talvo Update", "next",
         "Change preferences", "Show installed updates", "Installed updates", "back", "Choose update"},
        // A language without texts clears every numbered text and never fails (an action without a
        // tool tip shows its own text).
        {3, "", "", "", "", "", "", "", "", "", "", "designer", ""},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.language);
        modRes::setLanguage(c.language);
        SampleWindow s;
        modRes::localizeForm(&s.window);
        EXPECT_EQ(s.window.windowTitle(), c.caption);
        EXPECT_EQ(s.numbered->text(), c.numbered);
        EXPECT_EQ(s.untagged->text(), "designer");
        EXPECT_EQ(s.wordTag->text(), "designer");
        EXPECT_EQ(s.picker->text(), c.picker);
        EXPECT_EQ(s.tooBig->text(), "designer");
        EXPECT_EQ(s.half->text(), c.half);
        EXPECT_EQ(s.picture->toolTip(), c.tooltip);
        EXPECT_EQ(s.picture->text(), ""); // a picture has no caption
        EXPECT_EQ(s.letterFrame->title(), "designer");
        EXPECT_EQ(s.numberFrame->title(), c.frame);
        EXPECT_EQ(s.button->text(), c.button);
        EXPECT_EQ(s.button->toolTip(), "designer"); // 0 writes nothing
        EXPECT_EQ(s.menu->title(), c.menu);
        EXPECT_EQ(s.tabs->tabText(0), c.tab);
        EXPECT_EQ(s.tabs->tabToolTip(0), c.tabTip);
        EXPECT_EQ(s.tabs->tabText(1), "designer");
        EXPECT_EQ(s.tabs->tabToolTip(1), "designer");
        EXPECT_EQ(s.action->toolTip(), c.action);
        EXPECT_EQ(s.list->horizontalHeaderItem(0)->text(), c.column);
        EXPECT_EQ(s.list->horizontalHeaderItem(1)->text(), "designer");
    }
}

TEST_F(LocalizeFormTest, AWindowWhoseTagIsAModeKeepsItsCaption) {
    QWidget window;
    window.setWindowTitle("designer");
    window.setProperty("Tag", "standalone");
    modRes::localizeForm(&window);
    EXPECT_EQ(window.windowTitle(), "designer");
    // A null window is accepted; the call only has to return.
    modRes::localizeForm(nullptr);
}

TEST_F(LocalizeFormTest, FillsSettingsIntoTheTexts) {
    modRes::setSettingReader(
        [](const QString& name) { return name == "server" ? QString("upd.example.org") : QString(); });
    QWidget window;
    auto* label = new QLabel(&window);
    label->setProperty("Tag", "2202");
    modRes::localizeForm(&window);
    // The reader is reset before the check so it cannot stay set for later tests.
    modRes::setSettingReader({});
    EXPECT_EQ(label->text(), "Verbindung mit upd.example.org herstellen");
}

TEST_F(LocalizeFormTest, NamesTheKindsOfControls) {
    SampleWindow s;
    EXPECT_EQ(modRes::controlKind(s.numbered), "Label");
    EXPECT_EQ(modRes::controlKind(s.menu), "Menu");
    EXPECT_EQ(modRes::controlKind(s.tabs), "TabStrip");
    EXPECT_EQ(modRes::controlKind(s.toolbar), "Toolbar");
    EXPECT_EQ(modRes::controlKind(s.list), "ListView");
    EXPECT_EQ(modRes::controlKind(s.picture), "PictureButton");
    // A control of no named kind, like the group box, is named by its Qt class.
    EXPECT_EQ(modRes::controlKind(s.letterFrame), "QGroupBox");
}
