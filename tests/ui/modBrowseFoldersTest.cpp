#include "ui/modBrowseFolders.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"
#include "core/modRes.h"
#include "support/RealDialogs.h"
#include "ui/modMsgBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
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
    void TearDown() override {
        modBrowseFolders::setFolderDialog({});
        modMsgBox::setHandler({});
        modRes::setLanguage(1);
    }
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
        {std::nullopt, ""}, // cancelled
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

// The picker starts on the folder it is given when that is a folder on a drive of the machine, and
// else on drive C:.
TEST_F(BrowseForFolderTest, StartsOnTheGivenFolderOnADriveElseOnC) {
    const QString packs = root.makeDir("D:\\Packs");
    QDir(root.dir()).mkpath("service");
    QTemporaryDir host;
    const QString c = root.dir() + "/drive_c";
    struct Case {
        QString initialPath, start;
    };
    const Case cases[] = {
        {"d:\\packs", packs},
        {packs, packs},
        {"", c},
        {"Q:\\fehlt", c},
        {"D:\\Packs\\fehlt", c},
        {host.path(), c},             // a folder of the host
        {root.dir(), c},              // the root itself lies on no drive
        {root.dir() + "/service", c}, // nor do its other folders
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.initialPath.toStdString());
        shown.clear();
        script(std::nullopt);
        modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, k.initialPath, 64);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].start, k.start);
    }
}

// A folder that lies on no drive of the machine has no Windows path: a message in the program's
// language names it, and nothing is chosen.
TEST_F(BrowseForFolderTest, AFolderOnNoDriveOfTheMachineIsRefusedWithAMessage) {
    QTemporaryDir host;
    QDir(root.dir()).mkpath("service");
    QStringList messages;
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        messages << r.text;
        return int(modMsgBox::vbOK);
    });
    struct Language {
        qint16 number;
        QString text;
    };
    const Language languages[] = {
        {1,
         "Der folgende Ordner liegt auf keinem Laufwerk dieses Computers und kann nicht verwendet werden:"},
        {2, "This folder does not lie on a drive of this computer and cannot be used:"},
    };
    for (const Language& language : languages) {
        modRes::setLanguage(language.number);
        for (const QString& folder : {host.path(), root.dir(), root.dir() + "/service"}) {
            SCOPED_TRACE(folder.toStdString());
            messages.clear();
            script(folder);
            EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, "C:\\", 64), QString());
            EXPECT_EQ(messages, QStringList{language.text + "\r\n\r\n" + folder});
        }
    }
}

// The real dialog opens on the machine, and its side bar offers the machine's drives: nothing that
// Qt kept in the user's home from dialogs elsewhere (another machine root, the host).
TEST_F(BrowseForFolderTest, TheRealDialogOffersOnlyTheMachinesDrives) {
    QtUserSettings qtSettings;
    QTemporaryDir otherRoot;
    const QString elsewhere = otherRoot.path() + "/drive_c/Update";
    QDir().mkpath(elsewhere);
    qtSettings.rememberFileDialog({elsewhere, otherRoot.path()},
                                  {otherRoot.path() + "/drive_c", QDir::homePath()}, elsewhere);
    const QString packs = root.makeDir("D:\\Packs");
    const QString c = root.dir() + "/drive_c";
    for (const auto& [initialPath, start] : {std::pair<QString, QString>{"", c}, {"D:\\Packs", packs}}) {
        SCOPED_TRACE(initialPath.toStdString());
        ModalWindows windows;
        RealDialogs::Offer offer;
        windows.when<QFileDialog>([&](QFileDialog* dialog) {
            offer = RealDialogs::offerOf(dialog);
            dialog->reject();
        });
        EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, initialPath, 64), QString());
        EXPECT_EQ(offer.directory, start);
        EXPECT_EQ(offer.places, (QStringList{c, root.dir() + "/drive_d"}));
        EXPECT_EQ(offer.history, QStringList{start}); // the folder it shows, nothing before
    }
}

// A path of the machine typed into the real dialog picks that folder: with drive letter, in either
// case, with either separator, or rooted on the current drive. Linux paths keep working.
TEST_F(BrowseForFolderTest, AMachinePathTypedIntoTheRealDialogPicksThatFolder) {
    const QString update = root.makeDir("C:\\Update");
    root.makeDir("D:\\Packs");
    root.writeFile("C:\\Update\\a.vrk", "x");
    QtUserSettings qtSettings;
    QtMessageBoxes qtBoxes;
    struct Case {
        QString typed, chosen; // nothing chosen: Choose stays grey
    };
    const Case cases[] = {
        {"C:\\Update", "C:\\Update"}, {"c:/update/", "C:\\Update"},
        {"\\Update", "C:\\Update"},   {"C:", "C:\\"},
        {update, "C:\\Update"},       {"C:\\fehlt", ""},
        {"C:\\Update\\a.vrk", ""}, // a file is no folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ModalWindows windows;
        bool enabled = false;
        windows.when<QFileDialog>([&](QFileDialog* dialog) {
            RealDialogs::typeName(dialog, c.typed);
            enabled = RealDialogs::clickAccept(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        EXPECT_EQ(modBrowseFolders::browseForFolder(owner.get(), "Ordner", 0, "D:\\Packs", 64), c.chosen);
        EXPECT_EQ(enabled, !c.chosen.isEmpty());
    }
    EXPECT_EQ(qtBoxes.texts, QStringList());
}

} // namespace
