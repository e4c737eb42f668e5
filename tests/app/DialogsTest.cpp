#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "install/clsUnPackGeneric.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/PathNames.h"
#include "platform/QtState.h"
#include "products/clsProductInterface.h"
#include "support/FileIdentity.h"
#include "support/PipeWatchdog.h"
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

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using RealDialogs::nextTimestamp;

// The real file dialogs of the program as start-up wires it, driven as the user drives them.
class DialogsTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        cdDrives.unset();
        QLocale::setDefault(QLocale::system());
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // Starts the program in a language without arguments; answers its start page.
    frmStartStandAlone* start(const QString& lng) {
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, lng).stored());
        EXPECT_TRUE(modMain::Main({}));
        pump();
        return Forms::find<frmStartStandAlone>();
    }

    // The pack "Handbuch" at C:\Update\rnv_handbuch.vrk.
    void writeManual() {
        PackBuilder()
            .info("Handbuch")
            .item(copyItem(1, "Datei", "datei.txt"))
            .writeVrk("C:\\Update\\rnv_handbuch.vrk");
    }

    // Opens the update-source window from the start page and its file pick, which `answer` answers.
    void pickFile(frmStartStandAlone* page, const std::function<void(QFileDialog*)>& answer) {
        WindowSystem::click(page->picInstall, nextTimestamp());
        pump();
        frmCD* cd = Forms::find<frmCD>();
        ASSERT_NE(cd, nullptr);
        ModalWindows windows;
        windows.when<QFileDialog>(answer);
        WindowSystem::click(cd->picManuel, nextTimestamp());
        pump();
    }

    // Opens the settings window from the start page and its folder browse, which `answer` answers;
    // then cancels the settings window. Answers the folder field as the browse left it.
    QString browseFolder(frmStartStandAlone* page, const std::function<void(QFileDialog*)>& answer) {
        ModalWindows windows;
        QString field = "<no settings window>";
        windows.when<frmSettings>([&](frmSettings* settings) {
            windows.when<QFileDialog>(answer);
            WindowSystem::click(settings->lblSettings, nextTimestamp());
            field = settings->txtUpdPack->text();
            WindowSystem::click(settings->picAbbrechen, nextTimestamp());
        });
        WindowSystem::click(page->lblSettings, nextTimestamp());
        pump();
        return field;
    }

    // Types a text into the settings window's emptied folder field, as the user does.
    static void typeFolder(frmSettings* settings, const QString& text) {
        WindowSystem::activate(settings);
        settings->txtUpdPack->setFocus();
        settings->txtUpdPack->clear();
        WindowSystem::type(settings, text, nextTimestamp());
    }

    // Clicks the settings window's Next; where the window stays, cancels it. Answers whether it stayed.
    static bool nextStays(frmSettings* settings) {
        WindowSystem::click(settings->picNext, nextTimestamp());
        const bool stays = settings->isVisible();
        if (stays)
            WindowSystem::click(settings->picAbbrechen, nextTimestamp());
        return stays;
    }

    // The view of a shown file dialog that the user sees.
    static QAbstractItemView* shownView(QFileDialog* dialog) {
        return dialog->findChild<QAbstractItemView*>(dialog->viewMode() == QFileDialog::Detail ? "treeView"
                                                                                               : "listView");
    }

    // The names that a shown file dialog lists in its folder, without regard to case in name order.
    static QStringList shownNames(QFileDialog* dialog) {
        QStringList names;
        if (QAbstractItemView* view = shownView(dialog)) {
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        }
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // What a shown file dialog's detail view gives the entry `name` of its folder in `column`.
    static QString shownDetail(QFileDialog* dialog, const QString& name, int column) {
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
        return view->model()->index(row(), column, view->rootIndex()).data().toString();
    }

    // Clicks the entry `name` of the folder that a shown file dialog lists, as the user does.
    static void clickEntry(QFileDialog* dialog, const QString& name) {
        QAbstractItemView* view = shownView(dialog);
        ASSERT_NE(view, nullptr);
        const QModelIndexList found = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                           Qt::DisplayRole, name, 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        const QPoint at = view->visualRect(found.first()).center();
        // The window manager gives the dialog the keyboard, also after a message box.
        WindowSystem::activate(dialog);
        const quint64 time = nextTimestamp();
        WindowSystem::mouse(view->viewport(), QEvent::MouseButtonPress, time, at);
        WindowSystem::mouse(view->viewport(), QEvent::MouseButtonRelease, time, at);
    }

    // A key pressed and released on a shown window, as the window system delivers it.
    static void pressKey(QWidget* window, int key) {
        const quint64 time = nextTimestamp();
        WindowSystem::key(window, QEvent::KeyPress, key, time);
        WindowSystem::key(window, QEvent::KeyRelease, key, time);
    }

    // The entries of a folder, in name order; a folder as "<folder>".
    static QStringList entries(const QString& folder) {
        QStringList names;
        for (const QFileInfo& entry :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names << (entry.isDir() ? "<folder>" : entry.fileName());
        names.sort();
        return names;
    }

    // Every file below a folder with its bytes, as "path: bytes".
    static QStringList filesWithBytes(const QString& folder) {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            files << file.fileName() + ": " +
                         QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
        files.sort();
        return files;
    }

    // The folders of the root that the program marks as the run's own folder for Qt.
    QStringList runFolders() const {
        QStringList found;
        for (const QString& name :
             QDir(root.dir())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (PathNames::isTemporaryName(name, "qt"))
                found << root.dir() + "/" + name;
        }
        return found;
    }

    // Opens the settings window's folder browse from the start page and leaves it cancelled, in the
    // other view where `otherView`, so that Qt saves the dialog's state as it goes.
    void browseAndCancel(frmStartStandAlone* page, bool otherView) {
        browseFolder(page, [&](QFileDialog* dialog) {
            if (otherView) {
                const char* button =
                    dialog->viewMode() == QFileDialog::Detail ? "listModeButton" : "detailModeButton";
                if (auto* other = dialog->findChild<QToolButton*>(button))
                    WindowSystem::click(other, nextTimestamp());
            }
            dialog->reject();
        });
    }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // An INI file of exactly `size` bytes.
    static QByteArray iniOfSize(qint64 size) {
        QByteArray bytes("[Andere]\nwert=");
        return bytes + QByteArray(size - bytes.size() - 1, 'x') + '\n';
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
    cdDrives.set(QFile::encodeName(cd.path()));
    QDir(root.dir()).mkpath("service");
    root.makeDir("C:\\Update");
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink"))); // the user's link to the CD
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
        {"C:\\cdlink", 7903, "C:\\cdlink"},
        {"c:\\CDLINK\\update", 7903, "C:\\cdlink\\Update"},
        {"C:\\Update", 0, ""},
    };
    for (const QString lng : {"1", "2"}) {
        SCOPED_TRACE(lng.toStdString());
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, before).stored());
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
        EXPECT_EQ(fields,
                  (QStringList{before, before, before, before, before, before, before, "C:\\Update"}));
        ASSERT_NE(modMain::novxInterface(), nullptr);
        EXPECT_EQ(modMain::novxInterface()->setting("updpack"), "C:\\Update");
        end();
    }
}

// The update-source window's file pick, opened from the start page: its sizes and dates are written
// in the program's language, and the machine path of a pack typed into its name field hands that
// pack to the installation window.
TEST_F(DialogsTest, TheFilePickWritesSizesAndDatesInTheLanguageAndTakesATypedMachinePath) {
    writeManual();
    const QDateTime modified(QDate(2026, 12, 15), QTime(9, 30));
    {
        QFile other(root.writeFile("C:\\alt.vrk", QByteArray(1536, 'x')));
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        ASSERT_TRUE(other.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    struct Language {
        QString lng;
        QLocale locale;
        QString size;
    };
    const Language languages[] = {
        {"1", QLocale(QLocale::German, QLocale::Germany), "1,50 KiB"},
        {"2", QLocale(QLocale::English, QLocale::UnitedStates), "1.50 KiB"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.lng.toStdString());
        frmStartStandAlone* page = start(language.lng);
        ASSERT_NE(page, nullptr);
        QString size;
        QString date;
        pickFile(page, [&](QFileDialog* dialog) {
            size = shownDetail(dialog, "alt.vrk", 1);
            date = shownDetail(dialog, "alt.vrk", 3);
            RealDialogs::typeName(dialog, "C:\\Update\\rnv_handbuch.vrk");
            RealDialogs::clickAccept(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        EXPECT_EQ(size, language.size);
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
    frmStartStandAlone* page = start("1");
    ASSERT_NE(page, nullptr);
    pickFile(page, [&](QFileDialog* dialog) {
        RealDialogs::typeName(dialog, slashed);
        RealDialogs::clickAccept(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    EXPECT_EQ(messages, QStringList{modRes::langText(4902) + "\r\n\r\n" + slashed});
    EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
    // The update-source window stays on its choice page.
    const frmCD* cd = Forms::find<frmCD>();
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->currentFrame(), 0);
    end();
}

// Qt's file dialogs keep their state (folder history, last folder, side bar) in the user's Qt
// settings, shared by every Qt program of that user. The program's dialogs, cancelled or not, leave
// that file as it was: they keep their state in the machine.
TEST_F(DialogsTest, TheUsersOwnQtSettingsStayAsTheyWereAfterEitherDialog) {
    writeManual();
    QTemporaryDir home;
    qtSettings.rememberFileDialog({home.path() + "/Dokumente", home.path()},
                                  {home.path(), home.path() + "/Bilder"}, home.path() + "/Dokumente");
    const QStringList before = filesWithBytes(qtSettings.folder());
    ASSERT_EQ(before.size(), 1);
    struct Row {
        const char* what;
        bool browse;
        QString typed; // empty: cancelled
    };
    const Row rows[] = {
        {"file pick, cancelled", false, ""},
        {"file pick, chosen", false, "C:\\Update\\rnv_handbuch.vrk"},
        {"folder browse, cancelled", true, ""},
        {"folder browse, chosen", true, "C:\\Update"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        frmStartStandAlone* page = start("1");
        ASSERT_NE(page, nullptr);
        const auto answer = [&](QFileDialog* dialog) {
            if (!row.typed.isEmpty()) {
                RealDialogs::typeName(dialog, row.typed);
                RealDialogs::clickAccept(dialog);
            }
            if (dialog->isVisible())
                dialog->reject();
        };
        if (row.browse) {
            EXPECT_EQ(browseFolder(page, answer),
                      row.typed.isEmpty() ? "C:\\Programme\\TalvoUpdate" : row.typed);
        } else {
            pickFile(page, answer);
            EXPECT_EQ(Forms::find<frmInstall>() != nullptr, !row.typed.isEmpty());
        }
        end();
        EXPECT_EQ(filesWithBytes(qtSettings.folder()), before);
        EXPECT_TRUE(QFile::exists(root.dir() + "/qt/QtProject.conf"));
    }
}

// The file dialogs' state is kept in qt/QtProject.conf of the root: the view it remembers is the view
// the real dialog shows. Qt writes only in the run's own folder, so the file stays as it was while the
// program runs; at the end it holds the view as the dialog left it, with whatever else it held and its
// permissions, and the file was put in its place whole. Nothing of the run is left in the root.
TEST_F(DialogsTest, TheDialogsStateKeptInTheRootIsWhatTheDialogShowsAndGoesBackWholeAtTheEnd) {
    const QString qt = root.dir() + "/qt";
    const QString conf = qt + "/QtProject.conf";
    ASSERT_TRUE(QDir().mkpath(qt));
    const struct Row {
        QFileDialog::ViewMode remembered;
        const char* rememberedName;
        const char* otherButton; // the tool button that shows the other view
        const char* otherName;
    } rows[] = {
        {QFileDialog::Detail, "Detail", "listModeButton", "List"},
        {QFileDialog::List, "List", "detailModeButton", "Detail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rememberedName);
        const QByteArray kept =
            QByteArray("[Andere]\nwert=1\n\n[FileDialog]\nviewMode=") + row.rememberedName + "\n";
        {
            QFile file(conf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(kept), kept.size());
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        const QByteArray identity = fileIdentity(conf);
        frmStartStandAlone* page = start("1");
        ASSERT_NE(page, nullptr);
        std::optional<QFileDialog::ViewMode> shown;
        browseFolder(page, [&](QFileDialog* dialog) {
            shown = dialog->viewMode();
            if (auto* other = dialog->findChild<QToolButton*>(row.otherButton))
                WindowSystem::click(other, nextTimestamp());
            dialog->reject();
        });
        EXPECT_EQ(shown, row.remembered);
        // The dialog has gone and Qt has saved its state, in the run's folder.
        EXPECT_EQ(fileIdentity(conf), identity);
        EXPECT_EQ(QDir(qt).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"QtProject.conf"});
        const QStringList run = runFolders();
        ASSERT_EQ(run.size(), 1);
        EXPECT_EQ(QFileInfo(run[0]).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_TRUE(QFileInfo(run[0] + "/QtProject.conf").isFile());
        end();
        EXPECT_NE(fileIdentity(conf), identity);
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString after = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(after.contains(QStringLiteral("viewMode=") + row.otherName)) << after.toStdString();
        EXPECT_TRUE(after.contains("[Andere]\nwert=1\n")) << after.toStdString();
        EXPECT_EQ(QFileInfo(conf).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_EQ(QDir(qt).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"QtProject.conf"});
        EXPECT_EQ(runFolders(), QStringList());
        EXPECT_TRUE(QDir(qtSettings.folder())
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
}

// The settings window judges a folder typed into its field on Next as the folder browse judges a
// chosen one: a folder on no drive of the machine and a folder on a CD are refused with a message
// in the program's language, and the window stays with nothing stored; a Linux path on a drive is
// stored in its Windows form. Other Windows paths are stored as typed, also an empty text.
TEST_F(DialogsTest, TheSettingsWindowJudgesATypedFolderAsTheBrowseJudgesAChosenOne) {
    QTemporaryDir host;
    QTemporaryDir cd;
    QDir(cd.path()).mkpath("Update");
    cdDrives.set(QFile::encodeName(cd.path()));
    QDir(root.dir()).mkpath("service");
    QDir(root.dir()).mkpath("drive_d/Update");
    root.makeDir("C:\\Update");
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink"))); // the user's link to the CD
    const QString before = "C:\\Programme\\TalvoUpdate";
    struct Row {
        QString typed;
        int text;      // of the message; 0: none, the window closes
        QString shown; // the folder the message names
        QString stored;
    };
    const QList<Row> rows{
        {host.path(), 7902, host.path(), before},
        {host.path() + "/fehlt", 7902, host.path() + "/fehlt", before},
        {root.dir() + "/service", 7902, root.dir() + "/service", before},
        {root.dir() + "/drive_d/Update", 7902, root.dir() + "/drive_d/Update", before}, // beside the CD
        {cd.path() + "/Update", 7903, "D:\\Update", before},
        {"D:\\Update", 7903, "D:\\Update", before},
        {"d:/update", 7903, "d:/update", before},
        {"C:\\fehlt", 0, "", "C:\\fehlt"},
        {"", 0, "", ""},
        // Through the user's link to the CD.
        {"C:\\cdlink", 7903, "C:\\cdlink", before},
        {"c:\\CDLINK\\Update", 7903, "c:\\CDLINK\\Update", before},
        {"C:\\cdlink\\Neu", 7903, "C:\\cdlink\\Neu", before},
        {root.dir() + "/drive_c/cdlink", 7903, "C:\\cdlink", before},
        // Windows' prefixes name the path behind them.
        {"\\\\?\\D:\\Update", 7903, "\\\\?\\D:\\Update", before},
        {"\\\\.\\D:\\Update", 7903, "\\\\.\\D:\\Update", before},
        {"\\\\?\\C:\\Update", 0, "", "\\\\?\\C:\\Update"},
        // A network path that no drive maps lies on no drive of the machine.
        {"\\\\srv\\share\\Update", 7902, "\\\\srv\\share\\Update", before},
        // Blanks at either end are dropped.
        {"  C:\\Update   ", 0, "", "C:\\Update"},
        {" D:\\Update ", 7903, "D:\\Update", before},
        {root.dir() + "/drive_c/Update/", 0, "", "C:\\Update"},
    };
    for (const QString lng : {"1", "2"}) {
        SCOPED_TRACE(lng.toStdString());
        frmStartStandAlone* page = start(lng);
        ASSERT_NE(page, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed.toStdString());
            messages.clear();
            ASSERT_NE(modMain::novxInterface(), nullptr);
            modMain::novxInterface()->setSetting("updpack", before);
            ModalWindows windows;
            bool stays = false;
            windows.when<frmSettings>([&](frmSettings* settings) {
                typeFolder(settings, row.typed);
                stays = nextStays(settings);
            });
            WindowSystem::click(page->lblSettings, nextTimestamp());
            pump();
            EXPECT_EQ(messages, (row.text ? QStringList{modRes::langText(row.text) + "\r\n\r\n" + row.shown}
                                          : QStringList()));
            EXPECT_EQ(stays, row.text != 0);
            EXPECT_EQ(modMain::novxInterface()->setting("updpack"), row.stored);
        }
        end();
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"), "C:\\Update");
    }
}

// The file pick's filters list the files that their patterns take, in either case; "all files"
// lists every file, also one whose name has no dot, as on Windows.
TEST_F(DialogsTest, TheFilePicksAllFilesFilterListsEveryFileAlsoOneWithoutADot) {
    for (const QString name : {"a.vrk", "B.ZIP", "c.k7d", "d.txt", "LIESMICH"})
        root.writeFile("C:\\Update\\" + name, "x");
    frmStartStandAlone* page = start("1");
    ASSERT_NE(page, nullptr);
    const QList<QStringList> expected{
        {"a.vrk", "B.ZIP"},
        {"c.k7d"},
        {"a.vrk", "B.ZIP", "c.k7d", "d.txt", "LIESMICH"},
    };
    QList<QStringList> listed;
    pickFile(page, [&](QFileDialog* dialog) {
        RealDialogs::typeName(dialog, "C:\\Update");
        RealDialogs::clickAccept(dialog);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (i > 0) {
                // The next filter, chosen with the keyboard.
                types->setFocus();
                pressKey(dialog, Qt::Key_Down);
            }
            waitUntil([&] { return shownNames(dialog) == expected[i]; });
            listed << shownNames(dialog);
        }
        dialog->reject();
    });
    EXPECT_EQ(listed, expected);
}

// A CD is read-only in the dialogs too: while the file pick shows a folder of a CD drive, its New
// Folder, Rename and Delete do nothing, nor do they on a folder that lies on no drive of the machine.
// On the machine's other drives they act.
TEST_F(DialogsTest, NewFolderRenameAndDeleteActOnlyOnADriveThatTakesFiles) {
    QTemporaryDir cd;
    QTemporaryDir host;
    cdDrives.set(QFile::encodeName(cd.path()));
    const QString besideCd = root.dir() + "/drive_d/Update";
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    struct Row {
        QString folder;
        QString typed; // empty: the folder the pick opens on
        bool takesFiles;
    };
    const Row rows[] = {
        {cd.path(), "", false},
        {cd.path() + "/Update", "D:\\Update", false},
        {root.dir() + "/drive_c/Update", "C:\\Update", true},
        {besideCd, besideCd, false},
        {host.path(), host.path(), false},
        {root.dir() + "/drive_c/cdlink", "C:\\cdlink", false}, // the user's link to the CD
    };
    QList<QStringList> before;
    for (const Row& row : rows) {
        QDir().mkpath(row.folder);
        for (const QString name : {"a.vrk", "b.vrk"}) {
            QFile file(row.folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    for (const Row& row : rows)
        before << entries(row.folder);
    frmStartStandAlone* page = start("1");
    ASSERT_NE(page, nullptr);
    QtMessageBoxes questions(QMessageBox::Yes);
    QStringList shown;
    pickFile(page, [&](QFileDialog* dialog) {
        auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
        ASSERT_NE(newFolder, nullptr);
        for (const Row& row : rows) {
            if (!row.typed.isEmpty()) {
                RealDialogs::typeName(dialog, row.typed);
                RealDialogs::clickAccept(dialog);
            }
            shown << dialog->directory().absolutePath();
            waitUntil([&] { return shownNames(dialog).contains("b.vrk"); });
            clickEntry(dialog, "b.vrk");
            pressKey(dialog, Qt::Key_Delete);
            clickEntry(dialog, "a.vrk");
            pressKey(dialog, Qt::Key_F2);
            if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                editor && editor->parentWidget() == shownView(dialog)->viewport()) {
                editor->selectAll();
                WindowSystem::type(dialog, "neu.vrk", nextTimestamp());
                // Leaving the name takes it.
                dialog->findChild<QLineEdit*>("fileNameEdit")->setFocus();
            }
            WindowSystem::click(newFolder, nextTimestamp());
        }
        dialog->reject();
    });
    QStringList folders;
    for (qsizetype i = 0; i < std::ssize(rows); ++i) {
        const Row& row = rows[i];
        folders << row.folder;
        SCOPED_TRACE(row.folder.toStdString());
        EXPECT_EQ(entries(row.folder), (row.takesFiles ? QStringList{"<folder>", "neu.vrk"} : before[i]));
    }
    EXPECT_EQ(shown, folders);
    EXPECT_EQ(questions.texts.size(), 1); // Delete asks once, on C:
}

// The settings window judges its folder field only where this opening changed it: a stored folder
// that the user leaves as it is, even one that no longer takes update packs (on a CD, through a link
// to it, beside the drives, as an older version or a pack stored it), is stored back exactly as it
// was loaded, and Next closes the window with the language chosen. A browse that is cancelled
// changes nothing. Such a folder typed anew is judged.
TEST_F(DialogsTest, TheSettingsWindowStoresAFolderThatTheUserLeftAsItWasLoaded) {
    QTemporaryDir cd;
    QDir(cd.path()).mkpath("Update");
    cdDrives.set(QFile::encodeName(cd.path()));
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    QDir(root.dir()).mkpath("service");
    struct Row {
        QString stored;
        bool browse;   // the browse opened and cancelled first
        QString typed; // into the emptied field; none: not typed
        int text;      // of the message; 0: none, the window closes
    };
    const Row rows[] = {
        {"D:\\Update", false, {}, 0},
        {"d:\\update\\", false, {}, 0},
        {"D:\\Update", true, {}, 0},
        {"C:\\cdlink", false, {}, 0},
        {"\\\\?\\D:\\Update", false, {}, 0},
        {root.dir() + "/service", false, {}, 0},
        {"D:\\Update", false, "D:\\Update", 0},
        {"D:\\Update", false, "D:\\Update ", 7903},
        {root.dir() + "/service", false, root.dir() + "/service/", 7902},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.toStdString());
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, row.stored).stored());
        messages.clear();
        frmStartStandAlone* page = start("1");
        ASSERT_NE(page, nullptr);
        ModalWindows windows;
        QString loaded;
        bool stays = false;
        windows.when<frmSettings>([&](frmSettings* settings) {
            loaded = settings->txtUpdPack->text();
            if (row.browse) {
                windows.when<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
                WindowSystem::click(settings->lblSettings, nextTimestamp());
            }
            if (!row.typed.isNull())
                typeFolder(settings, row.typed);
            settings->cmbLng->setCurrentIndex(1);
            stays = nextStays(settings);
        });
        WindowSystem::click(page->lblSettings, nextTimestamp());
        pump();
        EXPECT_EQ(loaded, row.stored);
        EXPECT_EQ(messages.size(), row.text ? 1 : 0);
        if (row.text) {
            EXPECT_TRUE(messages.value(0).startsWith(modRes::langText(row.text) + "\r\n\r\n"));
        }
        EXPECT_EQ(stays, row.text != 0);
        ASSERT_NE(modMain::novxInterface(), nullptr);
        EXPECT_EQ(modMain::novxInterface()->setting("updpack"), row.stored);
        EXPECT_EQ(modMain::novxInterface()->setting("lng"), row.text ? "1" : "2");
        end();
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack"), row.stored);
    }
}

// Qt's state goes back into the root only where the run changed it: after a run whose dialog changed
// nothing, or that showed none, the kept file is the very file it was (inode, time of its last write,
// bytes); after one that changed it, it is a new file holding the change. Each run starts from what the
// run before it left.
TEST_F(DialogsTest, TheDialogsStateGoesBackOnlyWhereTheRunChangedIt) {
    const QString conf = root.dir() + "/qt/QtProject.conf";
    ASSERT_TRUE(QDir().mkpath(root.dir() + "/qt"));
    ASSERT_TRUE(writeFile(conf, "[Andere]\nwert=1\n"));
    enum class Use { NoDialog, Cancelled, OtherView };
    const struct Row {
        const char* what;
        Use use;
        bool rewritten;
    } rows[] = {
        {"the dialog's first showing, which adds its state", Use::Cancelled, true},
        {"the dialog shown again, nothing changed", Use::Cancelled, false},
        {"no dialog", Use::NoDialog, false},
        {"the dialog switched to the other view", Use::OtherView, true},
        {"the dialog shown again in that view", Use::Cancelled, false},
        {"the dialog switched back", Use::OtherView, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray identity = fileIdentity(conf);
        const QByteArray before = bytesOf(conf);
        frmStartStandAlone* page = start("1");
        ASSERT_NE(page, nullptr);
        if (row.use != Use::NoDialog)
            browseAndCancel(page, row.use == Use::OtherView);
        end();
        const QByteArray after = bytesOf(conf);
        EXPECT_EQ(fileIdentity(conf) != identity, row.rewritten);
        EXPECT_EQ(after != before, row.rewritten) << after.toStdString();
        EXPECT_TRUE(after.contains("[Andere]\nwert=1\n")) << after.toStdString();
        EXPECT_EQ(logText().count("Dateidialoge"), 0);
    }
}

// What the run cannot read back of Qt's state at its end (no regular file in the run's folder, more
// than is read of it) is not written back, nor is a state that would take the kept file past the bound
// its reader keeps (the dialog's state added to a kept file near the bound): the kept file stays the
// very file it was and readable within its bound, and the text log names the file and the cause, once.
// A state of exactly the bound goes back.
TEST_F(DialogsTest, QtsStateThatCannotGoBackWholeIsSaidAndTheKeptFileStaysReadable) {
    const QString qt = root.dir() + "/qt";
    const QString conf = qt + "/QtProject.conf";
    ASSERT_TRUE(QDir().mkpath(qt));
    const QString prefix = "Dateidialoge behalten ihren Zustand nicht: ";
    enum class Named { Nothing, RunFile, KeptFile };
    const struct Row {
        const char* what;
        QByteArray kept;
        // What becomes of Qt's file in the run's folder before the end; none: it stays as Qt left it.
        std::function<bool(const QString& runFile)> odd;
        Named named;
        QString cause; // empty: any
    } rows[] = {
        {"a FIFO in the run's folder", "[Andere]\nwert=1\n",
         [](const QString& file) {
             return QFile::remove(file) && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
         },
         Named::RunFile, Cause::text(Cause::kNoRegularFile)},
        {"more than is read of it", "[Andere]\nwert=1\n",
         [](const QString& file) {
             return ::truncate(QFile::encodeName(file).constData(), QtState::kRunBound + 1) == 0;
         },
         Named::RunFile, ""},
        {"a kept state near the bound that the dialog's state takes past it", iniOfSize(QtState::kBound - 64),
         nullptr, Named::KeptFile, Cause::text(Cause::kPastReadBound)},
        {"one byte past the bound", "[Andere]\nwert=1\n",
         [](const QString& file) { return writeFile(file, iniOfSize(QtState::kBound + 1)); }, Named::KeptFile,
         Cause::text(Cause::kPastReadBound)},
        {"exactly the bound", "[Andere]\nwert=1\n",
         [](const QString& file) { return writeFile(file, iniOfSize(QtState::kBound)); }, Named::Nothing, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeFile(conf, row.kept));
        const QByteArray identity = fileIdentity(conf);
        const qsizetype linesBefore = logText().count(prefix);
        frmStartStandAlone* page = start("1");
        ASSERT_NE(page, nullptr);
        browseAndCancel(page, true);
        const QStringList run = runFolders();
        ASSERT_EQ(run.size(), 1);
        const QString runFile = run[0] + "/QtProject.conf";
        ASSERT_TRUE(QFileInfo(runFile).isFile());
        if (row.odd) {
            ASSERT_TRUE(row.odd(runFile));
        }
        // A pipe left there holds up no end: a reader that waits on it is released, and fails the row.
        std::unique_ptr<PipeWatchdog> watchdog;
        if (!QFileInfo(runFile).isFile())
            watchdog = std::make_unique<PipeWatchdog>(runFile);
        end();
        if (watchdog) {
            EXPECT_FALSE(watchdog->stop());
        }
        const QString log = logText();
        EXPECT_EQ(log.count(prefix) - linesBefore, row.named == Named::Nothing ? 0 : 1)
            << log.right(2000).toStdString();
        const BoundedRead::Contents now = BoundedRead::read(conf, QtState::kBound);
        if (row.named == Named::Nothing) {
            EXPECT_NE(fileIdentity(conf), identity);
            EXPECT_EQ(now.bytes, iniOfSize(QtState::kBound));
        } else {
            const QString line =
                prefix + "\"" + (row.named == Named::RunFile ? runFile : conf) + "\": " + row.cause;
            EXPECT_TRUE(log.contains(row.cause.isEmpty() ? line : line + "\r\n")) << line.toStdString();
            EXPECT_EQ(fileIdentity(conf), identity);
            EXPECT_EQ(now.bytes, row.kept);
        }
        EXPECT_EQ(QDir(qt).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"QtProject.conf"});
        EXPECT_EQ(runFolders(), QStringList());
    }
}
