#include "AppFixture.h"
#include "support/RealDialogs.h"
#include "support/TreeContents.h"
#include "support/WindowSystem.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmSettings.h"
#include "ui/frmStartStandAlone.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using RealDialogs::nextTimestamp;

// The root's own files (the registry file and its lock, the instance's lock file, the folder of Qt's
// settings), each a link onto a CD, met by the assembled program: nothing is made or changed on the
// CD, the program goes on, and what it could not keep it says as it says it on a full disk.
class RootFilesTest : public AppFixture {
protected:
    void TearDown() override {
        AppFixture::TearDown();
        qunsetenv("TALVO_CDROM");
    }

    QString cd() const { return root.dir() + "/cd"; }

    // A link in the root, `name`, to the entry of the same name on the CD.
    void linkOntoTheCd(const QString& name) {
        ASSERT_TRUE(QFile::link(cd() + "/" + name, root.dir() + "/" + name));
    }

    // Starts the program, opens the settings window's folder browse (a real file dialog), has
    // `answer` answer it and leaves the settings window with Next, which stores its folder field;
    // then ends the program from its start page. `field` gets the field as the browse left it.
    void browseTheFolderAndEnd(const std::function<void(QFileDialog*)>& answer, QString& field) {
        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        {
            ModalWindows windows;
            windows.when<frmSettings>([&](frmSettings* settings) {
                windows.when<QFileDialog>(answer);
                WindowSystem::click(settings->lblSettings, nextTimestamp());
                field = settings->txtUpdPack->text();
                WindowSystem::click(settings->picNext, nextTimestamp());
            });
            WindowSystem::click(page->lblSettings, nextTimestamp());
        }
        ASSERT_NE(Forms::find<frmStartStandAlone>(), nullptr);
        emit Forms::find<frmStartStandAlone>()->picAbbrechen->clicked();
        pump();
        modMain::shutdown();
    }

    // The same choosing C:\Update in the browse.
    void changeTheFolderAndEnd() {
        QString field;
        browseTheFolderAndEnd(
            [](QFileDialog* dialog) {
                RealDialogs::typeName(dialog, "C:\\Update");
                RealDialogs::clickAccept(dialog);
                if (dialog->isVisible())
                    dialog->reject();
            },
            field);
        EXPECT_EQ(field, "C:\\Update");
    }

    QtUserSettings qtSettings; // the user's own, which no row touches
};

// The entries of a folder by name and kind, found without opening any of them (a FIFO's open waits).
QStringList entriesOf(const QString& folder) {
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + "/" + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            found << name + ": ?";
        else if (S_ISLNK(st.st_mode))
            found << name + " -> " + QFileInfo(path).symLinkTarget();
        else
            found << name + (S_ISDIR(st.st_mode) ? "/" : S_ISFIFO(st.st_mode) ? " (FIFO)" : "");
    }
    found.sort();
    return found;
}

} // namespace

TEST_F(RootFilesTest, NoFileOfTheRootThatIsALinkOntoACdIsWrittenThere) {
    root.makeDir("C:\\Update");
    // The language and where the text log lies are stored before any row, as start-up stores them.
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, "1").stored());
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1,
                                  AppInfo::programFolder() + "\\Talvo Update.log")
                    .stored());
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    const QString loop = "Too many levels of symbolic links";
    const struct Case {
        const char* what;
        std::function<void()> make;
        QStringList messages;
        QString logLine; // what the text log says of it; empty: nothing
        bool stored;     // the folder setting is in the registry afterwards
    } cases[] = {
        {"no link", [] {}, {}, "", true},
        // The settings' lock file gets a file of the root's own in the link's place.
        {"registry.reg.lock a link onto the CD", [&] { linkOntoTheCd("registry.reg.lock"); }, {}, "", true},
        {"registry.reg a link onto the CD",
         [&] {
             ASSERT_TRUE(QFile::rename(root.registryFile(), cd() + "/registry.reg"));
             linkOntoTheCd("registry.reg");
         },
         {},
         "",
         true},
        {"TalvoUpdate.lock a link onto the CD",
         [&] { linkOntoTheCd("TalvoUpdate.lock"); },
         {},
         "Instanz-Sperre ohne Prozessnummer: open \"" + lockFile + "\": " + loop,
         true},
        {"TalvoUpdate.lock a second name of a file on the CD",
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(cd() + "/daten.txt").constData(),
                              QFile::encodeName(lockFile).constData()),
                       0);
         },
         {},
         "",
         true},
        {"the folder of Qt's settings a link onto the CD",
         [&] {
             ASSERT_TRUE(QDir(cd()).mkpath("qt"));
             linkOntoTheCd("qt");
         },
         {},
         "Dateidialoge behalten ihren Zustand nicht: \"" + root.dir() + "/qt\": " + loop,
         true},
    };
    QFile file(root.registryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray registry = file.readAll();
    file.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(cd()));
        QFile data(cd() + "/daten.txt");
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("Daten der CD");
        data.close();
        qputenv("TALVO_CDROM", QFile::encodeName(cd()));
        c.make();
        const QStringList cdBefore = treeContents(cd());
        messages.clear();
        const qsizetype logBefore = logText().size();

        changeTheFolderAndEnd();

        EXPECT_EQ(treeContents(cd()), cdBefore);
        EXPECT_EQ(messages, c.messages);
        const QString log = logText().mid(logBefore);
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine + "\r\n")) << log.toStdString();
        }
        EXPECT_EQ(log.contains("Dateidialoge"), c.logLine.startsWith("Dateidialoge")) << log.toStdString();
        EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack") == "C:\\Update",
                  c.stored);
        EXPECT_FALSE(QFileInfo(root.registryFile()).isSymLink());
        EXPECT_FALSE(QFileInfo(root.registryFile() + ".lock").isSymLink());
        // Where the folder of Qt's settings is the root's own, the dialog's state is kept there.
        EXPECT_EQ(QFile::exists(root.dir() + "/qt/QtProject.conf"), !c.logLine.startsWith("Dateidialoge"));
        EXPECT_EQ(QDir(qtSettings.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());

        // The next row starts from the root as it was.
        QDir(cd()).removeRecursively();
        for (const char* name : {"registry.reg.lock", "TalvoUpdate.lock", "qt"}) {
            QFile::remove(root.dir() + "/" + name);
            QDir(root.dir() + "/" + name).removeRecursively();
        }
        QFile::remove(root.registryFile());
        QFile f(root.registryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(registry);
    }
}

// An entry in the folder of Qt's settings where Qt keeps its settings file or takes its lock that
// is no regular file would have Qt wait for good or write where a link leads. Met by the assembled
// program in a process of its own: after the settings window's folder browse is cancelled the
// program answers and ends, the log says why the dialogs keep no state, and the entry, the CD and
// where a link leads are as they were. A watchdog ends a process that stops answering, which fails
// the row.
TEST_F(RootFilesTest, NothingInTheFolderOfQtsSettingsHangsOrRedirectsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString qt = root.dir() + "/qt";
    const QString lock = qt + "/QtProject.conf.lock";
    const QString conf = qt + "/QtProject.conf";
    const QString elsewhere = root.dir() + "/anderswo.conf";
    const QString loop = "Too many levels of symbolic links";
    const auto fifo = [](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    };
    const struct Case {
        const char* what;
        QString entry;
        std::function<bool()> make;
        QString cause;
    } cases[] = {
        {"a link that leads nowhere as the lock", lock,
         [&] { return QFile::link(root.dir() + "/nirgends", lock); }, loop},
        {"a link onto the CD as the lock", lock,
         [&] { return QFile::link(cd() + "/QtProject.conf.lock", lock); }, loop},
        {"a folder as the lock", lock, [&] { return QDir().mkdir(lock); }, "Is a directory"},
        {"a FIFO as the lock", lock, [&] { return fifo(lock); }, "it is no regular file"},
        {"a FIFO as the settings file", conf, [&] { return fifo(conf); }, "it is no regular file"},
        {"a link as the settings file", conf, [&] { return QFile::link(elsewhere, conf); }, loop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answersAndEnds = [&] {
            ::alarm(120); // the watchdog: a process still running then is ended by the system
            QStringList faults;
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    faults << what;
            };
            QDir().mkpath(qt);
            QDir().mkpath(cd());
            QFile data(cd() + "/daten.txt");
            check(data.open(QIODevice::WriteOnly) && data.write("Daten der CD") == 12, "CD file written");
            data.close();
            QFile other(elsewhere);
            check(other.open(QIODevice::WriteOnly) && other.write("[Anderswo]\nwert=1\n") == 18,
                  "file elsewhere written");
            other.close();
            qputenv("TALVO_CDROM", QFile::encodeName(cd()));
            check(c.make(), "entry made");
            const QStringList qtBefore = entriesOf(qt);
            const QStringList cdBefore = treeContents(cd());

            QString field;
            browseTheFolderAndEnd([](QFileDialog* dialog) { dialog->reject(); }, field);

            const QString line =
                "Dateidialoge behalten ihren Zustand nicht: \"" + c.entry + "\": " + c.cause + "\r\n";
            check(logText().contains(line), "log line " + line + " in " + logText().right(2000));
            check(entriesOf(qt) == qtBefore, "Qt's folder: " + entriesOf(qt).join(", "));
            check(treeContents(cd()) == cdBefore, "CD: " + treeContents(cd()).join(", "));
            check(!QFileInfo::exists(root.dir() + "/nirgends"), "a file made where the link leads");
            QFile after(elsewhere);
            check(after.open(QIODevice::ReadOnly) && after.readAll() == "[Anderswo]\nwert=1\n",
                  "file elsewhere changed");
            check(entriesOf(qtSettings.folder()).isEmpty(), "the user's Qt settings touched");
            check(!::testing::Test::HasFailure(), "a check of the program's run failed");
            std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
            QDir(root.dir()).removeRecursively();
            QDir(qtSettings.folder()).removeRecursively();
            if (faults.isEmpty())
                std::fprintf(stderr, "answered and ended\n");
            std::_Exit(faults.isEmpty() ? 0 : 1);
        };
        EXPECT_EXIT(answersAndEnds(), ::testing::ExitedWithCode(0), "answered and ended");
    }
}
