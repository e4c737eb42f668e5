#include "ui/modFileDialog.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"
#include "core/modRes.h"
#include "platform/MachineRoot.h"
#include "support/FileIdentity.h"
#include "support/ProcessState.h"
#include "support/QtSettingsFolder.h"
#include "support/RealDialogs.h"
#include "support/WaitUntil.h"
#include "ui/modMsgBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override {
        modFileDialog::setFileDialog({});
        modMsgBox::setHandler({});
        QLocale::setDefault(QLocale::system());
    }
    TestRoot root;
    // The CD drives a test names, as they were once it ends.
    const EnvironmentVariable cdDrives{"TALVO_CDROM"};
};

const QString kFilter = "Talvo Update-Pack Dateien (*.vrk; *.zip)|*.vrk;*.zip|Alle Dateien|*.*";

} // namespace

// "*.*" takes every name, also one without a dot, as on Windows.
TEST_F(FileDialogTest, TurnsTheProgramsFilterIntoNameFiltersOfEitherCase) {
    EXPECT_EQ(modFileDialog::nameFilters(kFilter),
              (QStringList{"Talvo Update-Pack Dateien (*.vrk; *.zip) (*.[vV][rR][kK] *.[zZ][iI][pP])",
                           "Alle Dateien (*)"}));
    EXPECT_TRUE(modFileDialog::nameFilters("").isEmpty());
    EXPECT_TRUE(modFileDialog::nameFilters("nur eine Beschreibung").isEmpty());
}

TEST_F(FileDialogTest, AnswersTheChosenFileAsAWindowsPath) {
    const QString pack = root.writeFile("D:\\Updates\\a.VRK", "x");
    struct Shown {
        QString title, filter, start;
    };
    QList<Shown> shown;
    QWidget owner;
    for (const std::optional<QString>& answer : {std::optional<QString>(pack), std::optional<QString>()}) {
        modFileDialog::setFileDialog(
            [&](QWidget* o, const QString& title, const QString& filter, const QString& start) {
                EXPECT_EQ(o, &owner);
                shown.append({title, filter, start});
                return answer;
            });
        const auto chosen = modFileDialog::showOpen(&owner, "Talvo Update", kFilter, "d:\\updates");
        EXPECT_EQ(chosen, answer ? std::optional<QString>("D:\\Updates\\a.VRK") : std::nullopt);
    }
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Talvo Update");
    EXPECT_EQ(shown[0].filter, kFilter);
    EXPECT_EQ(shown[0].start, root.dir() + "/drive_d/Updates");
}

TEST_F(FileDialogTest, TheRealDialogListsPacksOfEitherCase) {
    root.writeFile("D:\\Updates\\a.VRK", "x");
    root.writeFile("D:\\Updates\\b.zip", "x");
    root.writeFile("D:\\Updates\\c.txt", "x");
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        dialog->selectFile(root.native("D:\\Updates\\a.VRK"));
        static_cast<QDialog*>(dialog)->accept();
    });
    QWidget owner;
    const auto chosen = modFileDialog::showOpen(&owner, "Talvo Update", kFilter, "D:\\Updates");
    EXPECT_EQ(filters, modFileDialog::nameFilters(kFilter));
    EXPECT_EQ(chosen, std::optional<QString>("D:\\Updates\\a.VRK"));
}

// Without a start folder the dialog opens on the machine, at the update CD when one is ready, else on
// drive C:, and its side bar offers the machine's drives instead of the host's places.
TEST_F(FileDialogTest, TheRealDialogStartsOnTheMachineAndOffersItsDrives) {
    root.makeDir("C:\\Programme");
    root.makeDir("X:\\Daten");
    QTemporaryDir cd;
    for (const bool withCd : {false, true}) {
        SCOPED_TRACE(withCd ? "update CD" : "no CD");
        if (withCd)
            cdDrives.set(QFile::encodeName(cd.path()));
        QString directory;
        QStringList places;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            directory = dialog->directory().absolutePath();
            for (const QUrl& place : dialog->sidebarUrls())
                places << place.toLocalFile();
            dialog->reject();
        });
        QWidget owner;
        EXPECT_EQ(modFileDialog::showOpen(&owner, "Talvo Update", kFilter), std::nullopt);
        const QString c = root.dir() + "/drive_c";
        const QString x = root.dir() + "/drive_x";
        EXPECT_EQ(directory, withCd ? cd.path() : c);
        ASSERT_FALSE(places.isEmpty());
        for (const QString& place : places)
            EXPECT_TRUE(MachineRoot::isOnDrive(place)) << place.toStdString();
        // In drive-letter order: C:, the CD (D:), X:.
        const QStringList expected = withCd ? QStringList{c, cd.path(), x} : QStringList{c, x};
        QStringList ours;
        for (const QString& place : places) {
            if (expected.contains(place))
                ours << place;
        }
        EXPECT_EQ(ours, expected);
    }
}

// What Qt's real dialog keeps (its history, side bar and last folder) goes into the test's own folder,
// never into the configuration folder of whoever runs the tests.
TEST_F(FileDialogTest, TheRealDialogKeepsItsStateInAFolderOfTheTestsOwn) {
    const QString users =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QtProject.conf";
    const QByteArray before = fileIdentity(users);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QWidget owner;
    EXPECT_EQ(modFileDialog::showOpen(&owner, "Talvo Update", kFilter, "C:\\"), std::nullopt);
    EXPECT_TRUE(QFileInfo(QtSettingsFolder::current() + "/QtProject.conf").isFile());
    EXPECT_EQ(fileIdentity(users).toStdString(), before.toStdString()) << users.toStdString();
}

// A file that lies on no drive of the machine (on the host, or in the root but outside its drives)
// has no Windows path: a message names it, and nothing is chosen.
TEST_F(FileDialogTest, AFileOnNoDriveOfTheMachineIsRefusedWithAMessage) {
    QTemporaryDir host;
    QFile(host.filePath("pack.vrk")).open(QIODevice::WriteOnly);
    QStringList messages;
    modMsgBox::setHandler([&](const modMsgBox::Request& r) {
        messages << r.text;
        return int(modMsgBox::vbOK);
    });
    for (const QString& file : {host.filePath("pack.vrk"), root.registryFile()}) {
        SCOPED_TRACE(file.toStdString());
        messages.clear();
        modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(file);
        });
        QWidget owner;
        EXPECT_EQ(modFileDialog::showOpen(&owner, "Talvo Update", kFilter), std::nullopt);
        EXPECT_EQ(messages, QStringList{modRes::langText(4902) + "\r\n\r\n" + file});
    }
}

// Qt keeps what its file dialogs showed last in the user's home, shared by every machine root and
// every Qt program: the dialog offers none of it, neither side bar nor history nor last folder.
TEST_F(FileDialogTest, TheRealDialogOffersNothingThatQtKeptFromDialogsElsewhere) {
    QtUserSettings qtSettings;
    QTemporaryDir otherRoot;
    const QString elsewhere = otherRoot.path() + "/drive_c/Update";
    QDir().mkpath(elsewhere);
    qtSettings.rememberFileDialog({elsewhere, otherRoot.path()},
                                  {otherRoot.path() + "/drive_c", QDir::homePath()}, elsewhere);
    root.makeDir("X:\\Daten");
    const QString c = root.dir() + "/drive_c";
    ModalWindows windows;
    RealDialogs::Offer offer;
    windows.when<QFileDialog>([&](QFileDialog* dialog) {
        offer = RealDialogs::offerOf(dialog);
        dialog->reject();
    });
    QWidget owner;
    EXPECT_EQ(modFileDialog::showOpen(&owner, "Talvo Update", kFilter), std::nullopt);
    EXPECT_EQ(offer.directory, c);
    EXPECT_EQ(offer.places, (QStringList{c, root.dir() + "/drive_x"}));
    EXPECT_EQ(offer.history, QStringList{c}); // the folder it shows, nothing before
}

// A path of the machine typed into the name field names that file, as on the machine itself: with
// drive letter, in either case, with either separator, or rooted on the current drive. A folder typed
// so is opened. Linux paths keep working.
TEST_F(FileDialogTest, AMachinePathTypedIntoTheNameFieldNamesThatFile) {
    const QString manual = root.writeFile("C:\\Update\\rnv_handbuch.vrk", "x");
    root.makeDir("D:\\Anderes");
    QtUserSettings qtSettings;
    QtMessageBoxes qtBoxes;
    struct Case {
        QStringList typed; // one name after the other, each confirmed with Open
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {{"C:\\Update\\rnv_handbuch.vrk"}, "C:\\Update\\rnv_handbuch.vrk"},
        {{"c:/update/RNV_Handbuch.VRK"}, "C:\\Update\\rnv_handbuch.vrk"},
        {{"\\Update\\rnv_handbuch.vrk"}, "C:\\Update\\rnv_handbuch.vrk"},
        {{"C:\\Update", "rnv_handbuch.vrk"}, "C:\\Update\\rnv_handbuch.vrk"},
        {{manual}, "C:\\Update\\rnv_handbuch.vrk"},
        {{"C:\\Update\\fehlt.vrk"}, std::nullopt}, // Open stays grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.join(" | ").toStdString());
        ModalWindows windows;
        QList<bool> enabled;
        windows.when<QFileDialog>([&](QFileDialog* dialog) {
            for (const QString& name : c.typed) {
                RealDialogs::typeName(dialog, name);
                enabled << RealDialogs::clickAccept(dialog);
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        QWidget owner;
        EXPECT_EQ(modFileDialog::showOpen(&owner, "Talvo Update", kFilter, "D:\\Anderes"), c.chosen);
        EXPECT_EQ(enabled, QList<bool>(c.typed.size(), c.chosen.has_value()));
    }
    EXPECT_EQ(qtBoxes.texts, QStringList());
}

// Qt writes the dates of its file list in the system's language; the dialog writes them in the
// program's (the default locale, which start-up sets).
TEST_F(FileDialogTest, TheDetailViewWritesDatesInTheProgramsLanguage) {
    const QString file = root.writeFile("C:\\Update\\a.vrk", "x");
    const QDateTime modified(QDate(2026, 12, 15), QTime(9, 30));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QtUserSettings qtSettings;
    for (const QLocale& language :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(language.name().toStdString());
        QLocale::setDefault(language);
        ModalWindows windows;
        QString date;
        windows.when<QFileDialog>([&](QFileDialog* dialog) {
            auto* view = dialog->findChild<QTreeView*>("treeView");
            ASSERT_NE(view, nullptr);
            const auto row = [view] {
                const QAbstractItemModel* files = view->model();
                for (int r = 0; r < files->rowCount(view->rootIndex()); ++r) {
                    if (files->index(r, 0, view->rootIndex()).data() == "a.vrk")
                        return r;
                }
                return -1;
            };
            EXPECT_TRUE(waitUntil([&] { return row() >= 0; }));
            if (row() >= 0)
                date = view->model()->index(row(), 3, view->rootIndex()).data().toString();
            dialog->reject();
        });
        QWidget owner;
        modFileDialog::showOpen(&owner, "Talvo Update", kFilter, "C:\\Update");
        EXPECT_EQ(date, language.toString(modified, QLocale::ShortFormat));
    }
}
