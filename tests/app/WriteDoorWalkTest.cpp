#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "core/AppInfo.h"
#include "core/modRes.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/FileFailure.h"
#include "platform/RootsOwnFiles.h"
#include "support/ProcessState.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The write door's walk up from each folder it opens, on the program as start-up wires it: it tells a
// CD's folder and the root's folders beside the drives from the drives' folders by what it reaches from
// the opened folder alone, and its answer is kept with the folder's, with or without a CD.
class WriteDoorWalkTest : public AppFixture {
protected:
    // Installs the pack `vrk`; answers the installation window on its result page, none where it did
    // not open.
    frmInstall* install(const QString& vrk) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        if (window)
            emit window->picNext->clicked();
        return window;
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // What goes amiss with an installation of a pack copying to `destination`: it must end on page
    // `frame`, and where that is the failure page, with error 300 and the read-only drive as its cause
    // in the program's language.
    QStringList installFaults(const QString& destination, int frame) {
        PackBuilder()
            .info("Ziel")
            .item(copyItem(1, "Datei", "datei.txt", destination))
            .writeVrk("C:\\u\\z.vrk");
        QStringList faults;
        frmInstall* window = install("C:\\u\\z.vrk");
        if (!window)
            return {"no installation window: " + messages.join(" | ")};
        if (window->currentFrame() != frame)
            faults
                << QStringLiteral("page %1: %2").arg(window->currentFrame()).arg(window->lblErrTxt->text());
        else if (frame == 4 && window->lblErrTxt->text() !=
                                   clsUpdInstall::executeErrDescription(300, modRes::language()) +
                                       "\r\n\r\n" + modRes::causeLine({EROFS, destination + "\\datei.txt"}))
            faults << "page text " + window->lblErrTxt->text();
        end();
        return faults;
    }

    // Run in a process of its own (a death test's): hides the system's record of processes (/proc) from
    // it, in a mount table of its own, and installs a pack copying to C:\Ziel, then one copying through
    // the link C:\cdlink onto the CD. Ends with 0 where the first is installed and logged and the second
    // fails with the read-only drive, the CD unchanged. It ends by _exit: the leak check that a sanitized
    // build runs at exit reads /proc and would fail there.
    void installWithoutProc() {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, "size=64k") != 0) {
            std::cerr << "no mount table of its own: " << std::strerror(errno) << std::flush;
            ::_exit(2);
        }
        QStringList faults;
        if (QFileInfo::exists("/proc/self/fd"))
            faults << "/proc is still there";
        faults << installFaults("C:\\Ziel", 3);
        if (bytesOf(root.native("C:\\Ziel\\datei.txt")) != "Inhalt")
            faults << "C:\\Ziel\\datei.txt: " +
                          QString::fromLatin1(bytesOf(root.native("C:\\Ziel\\datei.txt")));
        if (!logText().contains("datei.txt"))
            faults << "the text log: " + logText();
        faults << installFaults("C:\\cdlink\\Update", 4);
        if (QDir(cd.path() + "/Update").entryList(QDir::AllEntries | QDir::NoDotAndDotDot) !=
            QStringList{"alt.vrk"})
            faults << "the CD holds " + QDir(cd.path() + "/Update").entryList().join(',');
        std::cerr << faults.join('\n').toStdString() << std::flush;
        ::_exit(faults.isEmpty() ? 0 : 1);
    }

    // A CD folder outside the root, with one file, in the drive D:, and the user's link C:\cdlink to it.
    void insertCd() {
        ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
        QFile alt(cd.path() + "/Update/alt.vrk");
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
        alt.close();
        cdDrives.set(QFile::encodeName(cd.path()));
        ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    }

    QTemporaryDir cd;
};

} // namespace

// Without the system's record of processes (/proc not mounted, as in some containers), every write on
// the drives is judged as before: a pack copying to C:\Ziel is installed and the text log written, and
// one copying through a link on C: onto the CD still fails with the read-only drive, the CD unchanged.
TEST_F(WriteDoorWalkTest, WithoutProcTheDrivesTakeWritesAndTheCdNone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount table of its own needs root";
    insertCd();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(installWithoutProc(), ::testing::ExitedWithCode(0), "");
}

// While D: is a CD drive, the root's drive_d is no drive's folder but lies beside the drives: a copy
// through the user's link C:\dlink to it fails with the read-only drive (error 300, in German and in
// English) and leaves nothing there, whereas the same copy through a link to drive_e, a drive's folder,
// is made there.
TEST_F(WriteDoorWalkTest, TheRootsFolderOfACdLetterIsNoDrivesFolder) {
    insertCd();
    ASSERT_TRUE(QDir(root.dir()).mkpath("drive_d/Update"));
    ASSERT_TRUE(QDir(root.dir()).mkpath("drive_e/Update"));
    ASSERT_TRUE(QFile::link(root.dir() + "/drive_d", root.native("C:\\dlink")));
    ASSERT_TRUE(QFile::link(root.dir() + "/drive_e", root.native("C:\\elink")));
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "German" : "English");
        ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
        EXPECT_EQ(installFaults("C:\\dlink\\Update", 4), QStringList());
        EXPECT_EQ(QDir(root.dir() + "/drive_d/Update")
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(installFaults("C:\\elink\\Update", 3), QStringList());
        EXPECT_EQ(bytesOf(root.dir() + "/drive_e/Update/datei.txt"), "Inhalt");
    }
}

// With no CD drive, the door's answer for a folder is kept as with one: two packs copying into C:\Ziel
// are installed, and the folder is judged by a walk up from it at most once for each reading of the
// drives (a mount another program makes meanwhile is such a new reading), not at every write.
TEST_F(WriteDoorWalkTest, AFoldersAnswerIsKeptWithoutACd) {
    cdDrives.unset();
    ASSERT_TRUE(QDir().mkpath(root.native("C:\\Ziel")));
    const QString folder = root.native("C:\\Ziel");
    QList<quint64> readings; // of the drives, one for each time C:\Ziel is judged
    CdDrives::setJudgingFolderHook([&](const QString& judged) {
        if (judged == folder)
            readings << CdDrives::known()->generation;
    });
    const AtScopeEnd noHook([] { CdDrives::setJudgingFolderHook({}); });
    EXPECT_EQ(installFaults("C:\\Ziel", 3), QStringList());
    EXPECT_EQ(installFaults("C:\\Ziel", 3), QStringList());
    EXPECT_EQ(bytesOf(root.native("C:\\Ziel\\datei.txt")), "Inhalt");
    if (logText().contains("openat2 steht nicht zur Verf"))
        GTEST_SKIP() << "the system cannot open a path refusing links, so nothing is kept";
    ASSERT_FALSE(readings.isEmpty());
    const QSet<quint64> distinct(readings.cbegin(), readings.cend());
    EXPECT_EQ(distinct.size(), readings.size()) << readings.size() << " judgements";
}

// The CD road with the CD's folder in the root on the root's disk (as the demo lays it out) and a text
// log with a second name: whether the log is a file of the CD is answered from the CD's files, read at
// most once for each reading of the drives, not at every line of the log. A user's log (a second name
// C:\Daten\log.bak) is written in place by both names; a log that is a second name of the CD's
// update.inf takes no line, the start telling that it cannot be written, with the read-only drive.
TEST_F(WriteDoorWalkTest, TheCdsFilesAreReadOncePerReadingNotAtEveryWrite) {
    insertUpdateCd("Von CD");
    const QString logFile = AppInfo::programFolder() + "\\Novatrix.log";
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile).stored());
    const QString log = root.native(logFile);
    const QString cdFolder = root.dir() + "/cd";
    const struct Case {
        const char* what;
        QString other; // native: the log's other name
        bool written;
    } cases[] = {
        {"a user's file", root.writeFile("C:\\Daten\\log.bak", "alte Zeile\r\n"), true},
        {"the CD's update.inf", cdFolder + "/update.inf", false},
    };
    QList<quint64> readings; // of the drives, one for each time the CD's files are read
    RootsOwnFiles::setReadingCdHook([&](const QString& folder, quint64 generation) {
        if (folder == QFileInfo(cdFolder).canonicalFilePath())
            readings << generation;
    });
    const AtScopeEnd noHook([] { RootsOwnFiles::setReadingCdHook({}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        ASSERT_EQ(::link(QFile::encodeName(c.other).constData(), QFile::encodeName(log).constData()), 0);
        const QByteArray otherBefore = bytesOf(c.other);
        messages.clear();
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        ASSERT_NE(window, nullptr) << messages.join(" | ").toStdString();
        emit window->picNext->clicked();
        EXPECT_EQ(window->currentFrame(), 3);
        end();
        EXPECT_EQ(bytesOf(log), bytesOf(c.other));
        if (c.written) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
            EXPECT_TRUE(bytesOf(c.other).startsWith(otherBefore));
            EXPECT_GT(bytesOf(c.other).count("\r\n"), 20) << bytesOf(c.other).toStdString();
        } else {
            EXPECT_EQ(messages.value(0), modRes::langText(24) + "\r\n\r\n" + logFile + "\r\n\r\n" +
                                             modRes::causeLine(FileFailure(EROFS)));
            EXPECT_EQ(bytesOf(c.other), otherBefore);
        }
    }
    ASSERT_FALSE(readings.isEmpty());
    const QSet<quint64> distinct(readings.cbegin(), readings.cend());
    EXPECT_EQ(distinct.size(), readings.size()) << readings.size() << " readings of the CD";
}
