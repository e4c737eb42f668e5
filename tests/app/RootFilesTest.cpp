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

#include <functional>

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

    // Starts the program, chooses C:\Update in the settings window's folder browse (a real file
    // dialog) and stores it with Next; then ends the program from its start page.
    void changeTheFolderAndEnd() {
        ASSERT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* page = Forms::find<frmStartStandAlone>();
        ASSERT_NE(page, nullptr);
        QString field;
        {
            ModalWindows windows;
            windows.when<frmSettings>([&](frmSettings* settings) {
                windows.when<QFileDialog>([](QFileDialog* dialog) {
                    RealDialogs::typeName(dialog, "C:\\Update");
                    RealDialogs::clickAccept(dialog);
                    if (dialog->isVisible())
                        dialog->reject();
                });
                WindowSystem::click(settings->lblSettings, nextTimestamp());
                field = settings->txtUpdPack->text();
                WindowSystem::click(settings->picNext, nextTimestamp());
            });
            WindowSystem::click(page->lblSettings, nextTimestamp());
        }
        EXPECT_EQ(field, "C:\\Update");
        emit Forms::find<frmStartStandAlone>()->picAbbrechen->clicked();
        pump();
        modMain::shutdown();
    }

    QtUserSettings qtSettings; // the user's own, which no row touches
};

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
        {"registry.reg.lock a link onto the CD",
         [&] { linkOntoTheCd("registry.reg.lock"); },
         {"Folgende Einstellungen konnten nicht gespeichert werden und gehen mit dem Ende des Programms "
          "verloren:\r\n\r\nupdpack = C:\\Update\r\n\r\nUrsache: Fehler des Systems: " +
          loop},
         ".WriteRegistry(-2147483646, " + key + ", updpack, 1, C:\\Update) fehlgeschlagen: lock: " + loop,
         false},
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
