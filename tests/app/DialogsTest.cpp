#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "install/clsUnPackGeneric.h"
#include "products/clsProductInterface.h"
#include "support/RealDialogs.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"
#include "ui/frmInstall.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using RealDialogs::nextTimestamp;

// The real file dialogs of the program as start-up wires it, driven as the user drives them.
class DialogsTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        qunsetenv("TALVO_CDROM");
        QLocale::setDefault(QLocale::system());
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // Starts the program in a language without arguments; answers its start page.
    frmStartStandAlone* start(const QString& lng) {
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, lng);
        EXPECT_TRUE(modMain::Main({}));
        pump();
        return Forms::find<frmStartStandAlone>();
    }

    // Starts the program in a language and opens the update-source window from the start page, as
    // the user does; answers that window.
    frmCD* sourceWindow(const QString& lng) {
        frmStartStandAlone* page = start(lng);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        WindowSystem::click(page->picInstall, nextTimestamp());
        pump();
        return Forms::find<frmCD>();
    }

    // The date that a shown file dialog's detail view gives the entry `name` of its folder.
    static QString shownDate(QFileDialog* dialog, const QString& name) {
        auto* view = dialog->findChild<QTreeView*>("treeView");
        if (!view)
            return "<no detail view>";
        const auto row = [view, name] {
            const QAbstractItemModel* files = view->model();
            for (int r = 0; r < files->rowCount(view->rootIndex()); ++r) {
                if (files->index(r, 0, view->rootIndex()).data() == name)
                    return r;
            }
            return -1;
        };
        if (!waitUntil([&] { return row() >= 0; }))
            return "<not listed>";
        return view->model()->index(row(), 3, view->rootIndex()).data().toString();
    }

    QtUserSettings qtSettings;
};

} // namespace

// The settings window's folder picker, opened from the start page: a folder on no drive of the
// machine (on the host, the root itself, a folder of the root beside the drives) and a folder on a
// CD are refused with a message in the program's language, and the field and the stored setting
// keep their folder; a machine path typed into the picker is taken and stored.
TEST_F(DialogsTest, TheSettingsFolderPickerTakesOnlyAFolderOnADriveOfTheMachineThatIsNoCd) {
    QTemporaryDir host;
    QTemporaryDir cd;
    QDir(cd.path()).mkpath("Update");
    qputenv("TALVO_CDROM", QFile::encodeName(cd.path()));
    QDir(root.dir()).mkpath("service");
    root.makeDir("C:\\Update");
    const QString before = "C:\\Programme\\TalvoUpdate";
    struct Choice {
        QString typed;
        int text;      // of the message; 0: none
        QString shown; // the folder the message names
    };
    const QList<Choice> choices{
        {host.path(), 7902, host.path()},
        {root.dir(), 7902, root.dir()},
        {root.dir() + "/service", 7902, root.dir() + "/service"},
        {cd.path() + "/Update", 7903, "D:\\Update"},
        {"C:\\Update", 0, ""},
    };
    for (const QString lng : {"1", "2"}) {
        SCOPED_TRACE(lng.toStdString());
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, before);
        messages.clear();
        frmStartStandAlone* page = start(lng);
        ASSERT_NE(page, nullptr);
        ModalWindows windows;
        QStringList fields;
        windows.when<frmSettings>([&](frmSettings* settings) {
            fields << settings->txtUpdPack->text();
            for (const Choice& choice : choices) {
                windows.when<QFileDialog>([&](QFileDialog* dialog) {
                    RealDialogs::typeName(dialog, choice.typed);
                    RealDialogs::clickAccept(dialog);
                    if (dialog->isVisible())
                        dialog->reject();
                });
                WindowSystem::click(settings->lblSettings, nextTimestamp());
                fields << settings->txtUpdPack->text();
            }
            WindowSystem::click(settings->picNext, nextTimestamp());
        });
        WindowSystem::click(page->lblSettings, nextTimestamp());
        QStringList expected;
        for (const Choice& choice : choices) {
            if (choice.text)
                expected << modRes::langText(choice.text) + "\r\n\r\n" + choice.shown;
        }
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(fields, (QStringList{before, before, before, before, before, "C:\\Update"}));
        ASSERT_NE(modMain::novxInterface(), nullptr);
        EXPECT_EQ(modMain::novxInterface()->setting("updpack"), "C:\\Update");
        end();
    }
}

// The update-source window's file pick, opened from the start page: its dates are written in the
// program's language, and the machine path of a pack typed into its name field hands that pack to
// the installation window.
TEST_F(DialogsTest, TheFilePickWritesDatesInTheLanguageAndTakesATypedMachinePath) {
    PackBuilder()
        .info("Handbuch")
        .item({1,
               "Datei",
               "datei.txt",
               QByteArray("Inhalt"),
               9,
               "",
               {"uni0"},
               {{"copy",
                 {{"destination", "C:\\Ziel"},
                  {"overwrite", "True"},
                  {"createfolder", "True"},
                  {"createfile", "True"}}}}})
        .writeVrk("C:\\Update\\rnv_handbuch.vrk");
    const QDateTime modified(QDate(2026, 12, 15), QTime(9, 30));
    {
        QFile other(root.writeFile("C:\\alt.vrk", "x"));
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        ASSERT_TRUE(other.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    struct Language {
        QString lng;
        QLocale locale;
    };
    const Language languages[] = {
        {"1", QLocale(QLocale::German, QLocale::Germany)},
        {"2", QLocale(QLocale::English, QLocale::UnitedStates)},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.lng.toStdString());
        frmCD* cd = sourceWindow(language.lng);
        ASSERT_NE(cd, nullptr);
        ModalWindows windows;
        QString date;
        windows.when<QFileDialog>([&](QFileDialog* dialog) {
            date = shownDate(dialog, "alt.vrk");
            RealDialogs::typeName(dialog, "C:\\Update\\rnv_handbuch.vrk");
            RealDialogs::clickAccept(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        WindowSystem::click(cd->picManuel, nextTimestamp());
        pump();
        EXPECT_EQ(date, language.locale.toString(modified, QLocale::ShortFormat));
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->UpdatePackCount(), 1);
        EXPECT_EQ(install->UpdatePack(0)->name(), "Handbuch");
        EXPECT_TRUE(messages.isEmpty());
        end();
    }
}

// A file whose Linux name holds a backslash has no Windows name: the file pick refuses it as a file
// on no drive of the machine, and never opens the file that its name would name on the machine.
TEST_F(DialogsTest, TheFilePickRefusesAFileWhoseNameHoldsABackslash) {
    const auto pack = [](const QString& update, const QString& windowsPath) {
        return PackBuilder()
            .info(update)
            .item({1, "Datei", "datei.txt", QByteArray("Inhalt"), 9, "", {"uni0"}, {}})
            .writeVrk(windowsPath);
    };
    pack("Falsch", "C:\\Update\\a\\b.vrk");
    const QString built = pack("Schräg", "C:\\Update\\gebaut.vrk");
    const QString slashed = root.dir() + "/drive_c/Update/a\\b.vrk";
    ASSERT_TRUE(QFile::rename(built, slashed));
    frmCD* cd = sourceWindow("1");
    ASSERT_NE(cd, nullptr);
    ModalWindows windows;
    windows.when<QFileDialog>([&](QFileDialog* dialog) {
        RealDialogs::typeName(dialog, slashed);
        RealDialogs::clickAccept(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    WindowSystem::click(cd->picManuel, nextTimestamp());
    pump();
    EXPECT_EQ(messages, QStringList{modRes::langText(4902) + "\r\n\r\n" + slashed});
    EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
    EXPECT_EQ(Forms::find<frmCD>(), cd);
    end();
}
