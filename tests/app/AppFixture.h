#pragma once

#include "app/modMain.h"
#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "core/clsDatabase.h"
#include "core/clsRegistry.h"
#include "core/modRes.h"
#include "db/Account.h"
#include "platform/Cause.h"
#include "support/OtherUser.h"
#include "support/ProcessState.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/UiTestApp.h"
#include "ui/WindowRegistry.h"
#include "ui/WrappingLabel.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modFileDialog.h"
#include "ui/modMsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

// An item of a pack that copies its text file into a folder for the system product, making one
// folder level where needed.
inline PackBuilder::Item copyItem(qint32 id, const QString& name, const QString& file,
                                  const QString& destination = "C:\\Ziel") {
    return {id,
            name,
            file,
            QByteArray("Inhalt"),
            9,
            "",
            {"uni0"},
            {{"copy",
              {{"destination", destination},
               {"overwrite", "True"},
               {"createfolder", "True"},
               {"createfile", "True"}}}}};
}

// An item of a pack that imports the update database `bytes` (its file `file`) into Lumora 11.1,
// overwriting what it holds and the substance and recipe files.
inline PackBuilder::Item importItem(qint32 id, const QString& file, const QByteArray& bytes) {
    return {id,
            "Substanzen und Rezepte",
            file,
            bytes,
            0,
            "",
            {"lumora111"},
            {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}};
}

// An item of a pack that sets the setting `name` of the settings store to `value`.
inline PackBuilder::Item settingItem(qint32 id, const QString& name, const QString& value) {
    return {id,
            "Einstellung",
            "",
            QByteArray(),
            9,
            "",
            {"novx56"},
            {{"chgset", {{"name", name}, {"value", value}, {"overwrite", "True"}, {"create", "True"}}}}};
}

// A pack whose one item copies a text file into C:\Ziel for the system product.
inline PackBuilder copyPack(const QString& update) {
    return PackBuilder().info(update).item(copyItem(1, "Datei", "datei.txt"));
}

// A machine with the program installed (registry key, account, workgroup file, install log), its
// message boxes answered by script and recorded, and the program ended and released after each test.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Causes are named in the program's language, as start-up has it, also in what a test expects
        // before the program starts.
        Cause::setTextLookup(&modRes::langText);
        ProductsBuilder::installProgram(root);
        installDb = AppInfo::programFolder() + "\\install.mdb";
        DbBuilder::createDatabase(installDb, DbBuilder::schema("installlog"));
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
        modMsgBox::setHandler([this](const modMsgBox::Request& r) {
            messages << r.text;
            return answer;
        });
        modMain::setLauncher([this](QProcess& process) {
            launched << process.program() + " " + process.arguments().join(' ');
            return 0;
        });
    }
    void TearDown() override {
        modMain::endProgram();
        pump();
        modMain::shutdown();
        modMsgBox::setHandler({});
        modFileDialog::setFileDialog({});
        modMain::setLauncher({});
        AppInfo::setTitle(QString());
        modRes::setLanguage(1);
        pump();
    }

    // Points the program file at the executable of whichever process looks (the system's own link),
    // so that the program run as another user finds it without passing through the folders the
    // checkout lies in, which that user may not enter.
    void programFileForAnyUser() {
        const QString programFile = root.native(AppInfo::programFile());
        ASSERT_TRUE(QFile::remove(programFile));
        ASSERT_TRUE(QFile::link("/proc/self/exe", programFile));
    }

    // Readies the program to run as another user (OtherUser) in a process of its own, a death test's:
    // answers why it cannot, for the test's skip; empty where it can.
    QString readyForAnotherUser() {
        if (QString whyNot = OtherUser::whyNot(root.dir()); !whyNot.isEmpty())
            return whyNot;
        programFileForAnyUser();
        if (HasFatalFailure())
            return QStringLiteral("the program file cannot be made");
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        return QString();
    }

    // Gives a folder with everything in it to `user`.
    static bool handTreeTo(const QString& folder, uid_t user) {
        bool handed = ::lchown(QFile::encodeName(folder).constData(), user, user) == 0;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            handed = ::lchown(QFile::encodeName(it.next()).constData(), user, user) == 0 && handed;
        return handed;
    }

    static void pump() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A key pressed on a window, as the user presses it.
    static void press(QWidget* window, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }

    // The text log as written so far.
    QString logText() const {
        const QString file = reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog");
        QFile f(root.native(file));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Installs the pack `vrk` in `language` from the command line as the user does, and ends the
    // program: the page the installation ended on (3 for success), -1 where no installation window came.
    int installFromCommandLine(const QString& vrk, qint16 language) {
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        EXPECT_NE(window, nullptr);
        int page = -1;
        if (window) {
            emit window->picNext->clicked();
            pump();
            page = window->currentFrame();
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
        return page;
    }

    // The rows of the install log as "product|update|status".
    QStringList installed() {
        clsDatabase db;
        const Account account = Account::load(root.native(AppInfo::accountFile()));
        EXPECT_TRUE(db.open_db(installDb, account.user, account.password, DbBuilder::workgroupPath()));
        QStringList rows;
        const RowSetPtr rs = db.execute(
            "SELECT anwendung.name || anwendung.version, updname, Status FROM installed, anwendung "
            "WHERE installed.anwendung_id = anwendung.anwendung_id ORDER BY installed.rowid");
        for (rs->moveFirst(); rs && !rs->eof(); rs->moveNext())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(rs->value(0).toText(), rs->value(1).toText(), rs->value(2).toText());
        return rows;
    }

    // An update CD in the drive whose update folder holds one pack, `update`.
    void insertUpdateCd(const QString& update) {
        QDir(root.dir()).mkpath("cd/Packs");
        QFile inf(root.dir() + "/cd/update.inf");
        ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
        inf.write("[update]\r\nsource=Packs\r\n");
        inf.close();
        cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
        copyPack(update).writeVrk(root.dir() + "/cd/Packs/a.vrk");
    }

    // Starts the program and answers what its page "Installierte Updates anzeigen" lists: each day,
    // and the updates of the day indented below it, then the cause line below the list where there is
    // one; nothing where the page is not shown.
    QStringList startAndShowInstalledUpdates() {
        EXPECT_TRUE(modMain::Main({}));
        pump();
        frmStartStandAlone* start = Forms::find<frmStartStandAlone>();
        if (!start)
            return {};
        emit start->lblShowUpdates->clicked();
        pump();
        if (start->currentFrame() != 1)
            return {};
        QStringList shown;
        for (int i = 0; i < start->tviInhalt->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* day = start->tviInhalt->topLevelItem(i);
            shown << day->text(0);
            for (int j = 0; j < day->childCount(); ++j)
                shown << "  " + day->child(j)->text(0);
        }
        // The cause line below the list, where the install log could not be read.
        if (start->lblUpdatesCause->isVisibleTo(start))
            shown << start->lblUpdatesCause->text();
        return shown;
    }

    // The start mode that start-up chose, from its log line.
    QString selectedMode() const {
        const QString text = logText();
        const qsizetype at = text.lastIndexOf("modeselected = ");
        if (at < 0)
            return "<none>";
        return text.mid(at + 15, text.indexOf('\r', at) - at - 15);
    }

    // The CD drives (TALVO_CDROM) a test names, as before the test once it ends.
    const EnvironmentVariable cdDrives{"TALVO_CDROM"};
    TestRoot root;
    clsRegistry reg;
    const QString key = "SOFTWARE\\TalvoSysteme\\TalvoUpdate";
    QString installDb;
    QStringList messages;
    QStringList launched;
    int answer = modMsgBox::vbOK;
};
