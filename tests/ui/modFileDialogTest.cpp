#include "ui/modFileDialog.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"

#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override { modFileDialog::setFileDialog({}); }
    TestRoot root;
};

const QString kFilter = "Talvo Update-Pack Dateien (*.vrk; *.zip)|*.vrk;*.zip|Alle Dateien|*.*";

} // namespace

TEST_F(FileDialogTest, TurnsTheProgramsFilterIntoNameFiltersOfEitherCase) {
    EXPECT_EQ(modFileDialog::nameFilters(kFilter),
              (QStringList{"Talvo Update-Pack Dateien (*.vrk; *.zip) (*.[vV][rR][kK] *.[zZ][iI][pP])",
                           "Alle Dateien (*.*)"}));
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
