#include "ui/modBrowseFolders.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QWidget* owner;
    QString title, start;
};

class BrowseForFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        owner = std::make_unique<QWidget>();
    }
    void TearDown() override { modBrowseFolders::setFolderDialog({}); }
    // A dialog that answers `answer` and records what it was shown.
    void script(std::optional<QString> answer) {
        modBrowseFolders::setFolderDialog(
            [this, answer](QWidget* owner, const QString& title, const QString& start) {
                shown.append({owner, title, start});
                return answer;
            });
    }
    TestRoot root;
    std::unique_ptr<QWidget> owner;
    QList<Shown> shown;
};

TEST_F(BrowseForFolderTest, AnswersTheChosenFolderAsAWindowsPath) {
    const QString packs = root.makeDir("D:\\Update\\Packs");
    root.makeDir("C:\\Programme\\TalvoUpdate\\updpack");
    struct Case {
        std::optional<QString> answer;
        QString expected;
    };
    const Case cases[] = {
        {packs, "D:\\Update\\Packs"},
        {root.dir() + "/drive_c", "C:\\"},
        {"/srv/elsewhere", "/srv/elsewhere"}, // outside the machine root: as it is
        {std::nullopt, ""},                   // cancelled
        {QString(), ""},
    };
    for (const Case& c : cases) {
        shown.clear();
        script(c.answer);
        EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0,
                                                    "c:\\programme\\talvoupdate\\UPDPACK", 64),
                  c.expected);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].owner, owner.get());
        EXPECT_EQ(shown[0].title, "Ordner");
        EXPECT_EQ(shown[0].start, root.dir() + "/drive_c/Programme/TalvoUpdate/updpack");
    }
}

TEST_F(BrowseForFolderTest, WithoutOwnerNothingIsShown) {
    script(QString("/x"));
    EXPECT_EQ(modBrowseFolders::browseForFolder(nullptr, "Ordner", 0, "C:\\", 64), QString());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BrowseForFolderTest, TheRealDialogOpensAtTheStartFolder) {
    const QString start = root.makeDir("D:\\Packs");
    QString seenDirectory;
    bool sawDialog = false;
    // Answers the dialog as soon as it shows: accepts it on its start folder, or cancels it.
    QTimer poll;
    bool accept = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        sawDialog = true;
        seenDirectory = dialog->directory().absolutePath();
        QDialog* asDialog = dialog; // accept() is public on QDialog
        accept ? asDialog->accept() : asDialog->reject();
    });
    const auto answer = [&](bool accepting) {
        accept = accepting;
        poll.start(10);
    };
    answer(false);
    EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, "D:\\PACKS", 64), QString());
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(seenDirectory, start);

    answer(true);
    EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, "D:\\Packs", 64), "D:\\Packs");
}

} // namespace
