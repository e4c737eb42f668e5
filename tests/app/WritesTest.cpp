#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "core/modRes.h"
#include "install/clsUnPackGeneric.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/DiskWrite.h"
#include "platform/FileAttributes.h"
#include "platform/MachineRoot.h"
#include "support/BindMount.h"
#include "support/FullDisk.h"
#include "support/NoFileOverride.h"
#include "support/PipeWatchdog.h"
#include "support/ProgramEnvironment.h"
#include "support/ShownWhole.h"
#include "support/TreeContents.h"
#include "support/WaitUntil.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the program writes, on the program as start-up wires it, with the CD a folder outside the
// machine root: a CD takes no files by any door, nothing is written beside the machine's drives, and
// nothing is made under a name that Windows could not give it.
class WritesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
        QFile alt(cd.path() + "/Update/alt.vrk");
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
        alt.close();
        cdDrives.set(QFile::encodeName(cd.path()));
        // The user's own links on C:: one to the CD, one to a folder of the host.
        ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
        ASSERT_TRUE(QFile::link(host.path(), root.native("C:\\hostlink")));
    }
    void TearDown() override {
        AppFixture::TearDown();
        cdDrives.unset();
    }

    // The CD made an update CD whose packs lie in its folder "Neu" (none yet), and C:\Packs made the
    // update-pack folder.
    void makeUpdateCd() {
        root.makeDir("C:\\Packs");
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
        QFile inf(cd.path() + "/update.inf");
        ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
        inf.write("[update]\r\nsource=Neu\r\n");
        inf.close();
        ASSERT_TRUE(QDir(cd.path()).mkpath("Neu"));
    }

    // The pack `vrk` of the update `update`, whose one item for the system product copies ("copy")
    // its file to `destination` under `dateiname`, or deletes ("del") the file of that name there
    // (with `strict`, only when it equals the item's file).
    static void writeFileActionPack(const QString& vrk, const QString& update, const QString& aktion,
                                    const QString& destination, const QString& dateiname,
                                    bool strict = false) {
        const QList<QPair<QString, QString>> parameters =
            aktion == "copy" ? QList<QPair<QString, QString>>{{"destination", destination},
                                                              {"overwrite", "True"},
                                                              {"createfolder", "True"},
                                                              {"createfile", "True"}}
                             : QList<QPair<QString, QString>>{{"destination", destination},
                                                              {"strict", strict ? "True" : "False"}};
        PackBuilder()
            .info(update)
            .item({1, "Datei", dateiname, QByteArray("neu"), 9, "", {"uni0"}, {{aktion, parameters}}})
            .writeVrk(vrk);
    }

    // Starts the program with the pack `vrk` and goes on from its contents page, the disk made as
    // `during` makes it (what it answers lives) while the pack installs; answers the installation
    // window, none when the program did not open it.
    frmInstall* installPack(const QString& vrk, const std::function<std::shared_ptr<void>()>& during = {}) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        if (install) {
            const std::shared_ptr<void> disk = during ? during() : nullptr;
            emit install->picNext->clicked();
        }
        return install;
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // Runs the real program on this root in a process of its own, as the user starts it, until
    // `started` holds or it ends; one still running then is ended. Answers whether `started` held. The
    // bound on the wait is only met by a program that waits for good.
    bool runsUntil(const QStringList& arguments, const std::function<bool()>& started) {
        QProcess program;
        program.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
        program.start(TALVO_PROGRAM, arguments);
        if (!program.waitForStarted(60000))
            return false;
        waitUntil([&] { return started() || program.state() == QProcess::NotRunning; }, 120000);
        const bool held = started();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(60000);
        }
        return held;
    }

    QTemporaryDir cd;
    QTemporaryDir host;
    QTemporaryDir home;
};

// The file or folder that the text log names for the failed copy or delete `aktion` ("copy() \"X\": ...").
QString failedAtInLog(const QString& log, const QString& aktion) {
    const QRegularExpression line(QRegularExpression::escape(aktion) +
                                  QStringLiteral("\\(\\) \"([^\"]*)\": "));
    return line.match(log).captured(1);
}

bool isPipe(const QString& native) {
    struct stat st;
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// A pack's copy and delete act only where files may be written. Onto the CD (by its letter, through
// a link on C:, behind Windows' prefix "\\?\") and beside the machine's drives (a folder of the root
// beside them, a network path that no drive maps) the item fails with its error, as a write onto a
// read-only drive does, and the installation ends on the failure page, which names the read-only drive
// (a name Windows cannot give a file: the name) as the cause; nothing there changes. A link
// to a folder of the host is followed.
TEST_F(WritesTest, APacksCopyAndDeleteFailWhereNoFilesMayBeWrittenAndChangeNothingThere) {
    // Left there by an earlier version, which wrote unmapped network paths into the root.
    QDir(root.dir()).mkpath("unc/srv/share");
    QFile unc(root.dir() + "/unc/srv/share/alt.vrk");
    ASSERT_TRUE(unc.open(QIODevice::WriteOnly));
    unc.close();
    QDir(root.dir()).mkpath("service");
    root.writeFile("C:\\Ziel\\alt.vrk", "alt");
    struct Row {
        const char* what;
        QString aktion;
        QString destination;
        QString dateiname;
        QString code;      // of the failure page; empty: the success page
        int cause = EROFS; // that the failure page names
    };
    QList<Row> rows{
        {"copy into a new folder on the CD", "copy", "D:\\Neu", "handbuch.txt", "300:"},
        {"copy into a folder of the CD", "copy", "D:\\Update", "handbuch.txt", "300:"},
        {"copy over a file of the CD", "copy", "d:\\update", "alt.vrk", "300:"},
        {"copy onto the CD behind \\\\?\\", "copy", "\\\\?\\D:\\Update", "handbuch.txt", "300:"},
        {"copy onto the CD by its Linux path", "copy", cd.path() + "/Update", "handbuch.txt", "300:"},
        {"copy through a link on C: to the CD", "copy", "C:\\cdlink\\Update", "handbuch.txt", "300:"},
        {"copy into a new folder through the link", "copy", "C:\\cdlink\\Neu", "handbuch.txt", "300:"},
        {"copy into the root beside its drives", "copy", root.dir() + "/service", "handbuch.txt", "300:"},
        {"copy into an unmapped network path", "copy", "\\\\srv\\..", "handbuch.txt", "300:"},
        {"delete a file of the CD", "del", "D:\\Update", "alt.vrk", "600:"},
        {"delete through the link to the CD", "del", "C:\\cdlink\\Update", "alt.vrk", "600:"},
        {"delete on an unmapped network path", "del", "\\\\srv\\share", "alt.vrk", "600:"},
        {"copy under a device name", "copy", "C:\\Ziel", "AUX.txt", "300:", EINVAL},
        {"copy into a new folder of a device name", "copy", "C:\\CON", "handbuch.txt", "300:", EINVAL},
        {"copy into a new folder of a port's name with ¹", "copy", "C:\\COM\u00B9", "handbuch.txt",
         "300:", EINVAL},
        {"copy through a link on C: to the host", "copy", "C:\\hostlink\\Neu", "handbuch.txt", ""},
        {"delete on C:", "del", "C:\\Ziel", "alt.vrk", ""},
    };
    // The CD mounted again at a folder of C:, and as the folder of drive E:.
    ASSERT_TRUE(QDir().mkpath(root.native("C:\\bindcd")) && QDir().mkpath(root.dir() + "/drive_e"));
    BindMount atC(cd.path(), root.native("C:\\bindcd"));
    BindMount asE(cd.path(), root.dir() + "/drive_e");
    if (atC.mounted() && asE.mounted()) {
        rows.append({{"copy onto the CD mounted at a folder of C:", "copy", "C:\\bindcd\\Update",
                      "handbuch.txt", "300:"},
                     {"copy into a new folder there", "copy", "C:\\bindcd\\Neu", "handbuch.txt", "300:"},
                     {"copy onto the CD mounted as drive E:", "copy", "E:\\Update", "handbuch.txt", "300:"},
                     {"delete on the CD mounted at C:", "del", "C:\\bindcd\\Update", "alt.vrk", "600:"},
                     {"delete on the CD mounted as E:", "del", "E:\\Update", "alt.vrk", "600:"}});
    } else {
        std::cout << "the CD mounted again is left out: " << atC.whyNot().toStdString() << std::endl;
    }
    const QStringList cdBefore = treeContents(cd.path());
    // Beside the drives only the program's own instance lock appears, which stays, emptied, after a run.
    QStringList rootBefore = QDir(root.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    rootBefore << "TalvoUpdate.lock";
    rootBefore.sort(Qt::CaseInsensitive);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString update = QStringLiteral("Schreiben %1").arg(++n);
        const QString vrk = QStringLiteral("C:\\u\\schreiben%1.vrk").arg(n);
        writeFileActionPack(vrk, update, row.aktion, row.destination, row.dateiname);
        const qsizetype logBefore = logText().size();
        frmInstall* install = installPack(vrk);
        ASSERT_NE(install, nullptr);
        const bool failed = !row.code.isEmpty();
        EXPECT_EQ(install->currentFrame(), failed ? 4 : 3);
        if (failed) {
            EXPECT_EQ(install->lblErrNr->text(), row.code);
            // The cause line names the file or folder that the text log names.
            const QString failedAt = failedAtInLog(logText().mid(logBefore), row.aktion);
            EXPECT_FALSE(failedAt.isEmpty()) << logText().mid(logBefore).toStdString();
            EXPECT_TRUE(
                install->lblErrTxt->text().endsWith("\r\n\r\n" + modRes::causeLine({row.cause, failedAt})))
                << install->lblErrTxt->text().toStdString();
        }
        EXPECT_TRUE(installed().contains("uni0|" + update + (failed ? "|0" : "|-1")));
        const QString what = row.aktion == "copy" ? "ERR300: copy" : "ERR600: del";
        EXPECT_EQ(logText().mid(logBefore).contains(what + " fehlgeschlagen (return=0)"), failed);
        end();
        EXPECT_EQ(treeContents(cd.path()), cdBefore);
        EXPECT_EQ(QDir(root.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
        EXPECT_EQ(treeContents(root.dir() + "/unc"),
                  (QStringList{root.dir() + "/unc/srv/", root.dir() + "/unc/srv/share/",
                               root.dir() + "/unc/srv/share/alt.vrk: "}));
        EXPECT_EQ(treeContents(root.dir() + "/service"), QStringList());
    }
    EXPECT_EQ(treeContents(host.path()),
              (QStringList{host.path() + "/Neu/", host.path() + "/Neu/handbuch.txt: neu"}));
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Ziel\\alt.vrk")));
}

// The program's writes that do not ask whether a path takes files go through the write door all the
// same, so none reaches the CD. With the temporary folder a link onto the CD, a pack taken from the CD
// is not taken out there: it fails as on a read-only drive, with its message and log line, and the CD
// stays as it was (the clean-up has nothing to remove there).
TEST_F(WritesTest, APackIsNotTakenOutOntoTheCdThroughALinkedTemporaryFolder) {
    ASSERT_TRUE(QDir(cd.path()).mkpath("Temp"));
    const QString temp = root.native("C:\\Windows\\Temp");
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(QFile::link(cd.path() + "/Temp", temp));
    copyPack("Zwei").writeVrk(cd.path() + "/Update/zwei.vrk");
    const QStringList cdBefore = treeContents(cd.path());
    ASSERT_TRUE(modMain::Main({"D:\\Update\\zwei.vrk"}));
    pump();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages[0], modRes::langText(5913) + "\r\n\r\nC:\\Programme\\TalvoUpdate\\zwei.vrk\r\n\r\n" +
                               modRes::causeLine({EROFS, "C:\\Windows\\Temp"}));
    EXPECT_TRUE(logText().contains("extracting \"updpack\" of \"C:\\Programme\\TalvoUpdate\\zwei.vrk\" to "
                                   "\"C:\\Windows\\Temp\\zwei.vrk.tmp\" failed: " +
                                   Cause::text(EROFS)))
        << logText().right(1500).toStdString();
    end();
    EXPECT_EQ(treeContents(cd.path()), cdBefore);
}

// The program run from a CD (its folder a link onto the CD) writes nothing there: not its animation
// files, not its text log, and not the copy of a pack, whose update-pack folder falls back to the
// program folder; the user is told that the text log cannot be written, and the pack's message names
// the read-only drive.
TEST_F(WritesTest, TheProgramRunFromACdWritesNothingThere) {
    const QString folder = root.native("C:\\Programme\\TalvoUpdate");
    // The install log stays on C:.
    ASSERT_TRUE(QFile::rename(root.native(installDb), root.native("C:\\install.mdb")));
    installDb = "C:\\install.mdb";
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installdb", 1, installDb).stored());
    ASSERT_TRUE(QDir().rename(folder, cd.path() + "/TalvoUpdate"));
    ASSERT_TRUE(QFile::link(cd.path() + "/TalvoUpdate", folder));
    copyPack("Eins").writeVrk("C:\\u\\eins.vrk");
    const QStringList cdBefore = treeContents(cd.path());
    ASSERT_TRUE(modMain::Main({"C:\\u\\eins.vrk"}));
    pump();
    const QString readOnly = "\r\n\r\n" + modRes::langText(5920) + ' ' + modRes::langText(5923);
    EXPECT_EQ(messages, (QStringList{modRes::langText(24) +
                                         "\r\n\r\nC:\\Programme\\TalvoUpdate\\Novatrix.log" + readOnly,
                                     modRes::langText(5912) + "\r\n\r\nC:\\u\\eins.vrk\r\n\r\n" +
                                         modRes::causeLine({EROFS, "C:\\Programme\\TalvoUpdate"}),
                                     modRes::langText(5904)}));
    end();
    EXPECT_EQ(treeContents(cd.path()), cdBefore);
}

// A pack item's file is not written through a link that leads onto the CD, where a ".." follows a
// link on the way: a link at the name of the item's temporary file takes that name, so the file is
// made new under the next name and the item is installed; the link stays, and nothing appears on the
// CD.
TEST_F(WritesTest, AnItemFileIsNotWrittenThroughALinkWhoseDotDotLeadsOntoTheCd) {
    const QString temp = root.native("C:\\Windows\\Temp");
    ASSERT_TRUE(QFile::link(cd.path() + "/Update", temp + "/linkcdsub"));
    ASSERT_TRUE(QFile::link(cd.path() + "/Update", host.path() + "/cdsubL"));
    const struct Case {
        const char* what;
        QString target; // of the link where the item's file goes
        QString reached;
    } cases[] = {
        {"a relative link", "linkcdsub/../newC", cd.path() + "/newC"},
        {"an absolute link", host.path() + "/cdsubL/../newD", cd.path() + "/newD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(temp + "/datei.txt0.tmp.txt");
        ASSERT_TRUE(QFile::link(c.target, temp + "/datei.txt0.tmp.txt"));
        copyPack("Datei").writeVrk("C:\\u\\datei.vrk");
        const QStringList cdBefore = treeContents(cd.path());
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\datei.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 3) << logText().mid(logBefore).toStdString();
        end();
        EXPECT_TRUE(QFileInfo(temp + "/datei.txt0.tmp.txt").isSymLink());
        EXPECT_EQ(treeContents(cd.path()), cdBefore);
        EXPECT_FALSE(QFileInfo::exists(c.reached));
    }
}

// A pack copied from a CD into the update-pack folder keeps its permissions less what the user's
// umask takes away, as a file copy does, and is writable by its owner; but never a set-user-ID,
// set-group-ID or sticky bit: run by root, a CD could otherwise plant a program that runs as its
// maker or as root, and a pack that others may change before it is installed.
TEST_F(WritesTest, ACdPacksCopyFollowsTheUmaskAndCarriesNoSetIdNorStickyBit) {
    makeUpdateCd();
    const QString pack = cd.path() + "/Neu/a.vrk";
    ASSERT_TRUE(QFile::rename(copyPack("Rechte").writeVrk("C:\\u\\a.vrk"), pack));
    const QString copy = root.native("C:\\Packs\\a.vrk");
    const struct Case {
        mode_t onCd;
        mode_t umask;
        mode_t copied;
    } cases[] = {{06755, 022, 0755}, {04750, 022, 0750}, {02755, 022, 0755}, {01644, 022, 0644},
                 {0750, 022, 0750},  {0644, 022, 0644},  {0777, 022, 0755},  {0777, 077, 0700},
                 {0666, 002, 0664},  {0444, 022, 0644},  {06777, 027, 0750}};
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.onCd, 8).toStdString() + " under umask " +
                     QString::number(c.umask, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(pack).constData(), c.onCd), 0);
        ::umask(c.umask);
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->UpdatePackCount(), 1);
        EXPECT_EQ(install->UpdatePack(0)->name(), "Rechte");
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copied);
        modMain::endProgram();
        pump();
        modMain::shutdown();
        ::umask(022);
        ASSERT_TRUE(QFile::remove(copy));
    }
    ::umask(umaskBefore);
}

// A CD drive is the folder its name leads to at each write, not the one it led to when the drives
// were read: with the installation window open on a pack, the CD's name (a link, as /media/cdrom
// often is) pointed at another disc, or the CD's folder renamed away and a link to another disc put
// in its place, makes that disc the CD at once. The item's copy through a link on C: onto that disc
// fails with error 300, and the disc stays as it was.
TEST_F(WritesTest, ACdIsTheDiscItsNameLeadsToAtEachWrite) {
    QTemporaryDir place;
    const QString first = place.filePath("erste");
    const QString second = place.filePath("zweite");
    const QString name = place.filePath("cdrom");
    ASSERT_TRUE(QDir().mkpath(first + "/Update") && QDir().mkpath(second));
    QFile old(second + "/datei.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
    old.close();
    ASSERT_TRUE(QFile::link(second, root.native("C:\\zweite")));
    const struct Case {
        const char* what;
        std::function<void()> before; // how the CD's name leads to the first disc
        std::function<void()> change; // how it comes to lead to the second
    } cases[] = {
        {"the CD's link pointed at another disc", [&] { ASSERT_TRUE(QFile::link(first, name)); },
         [&] { ASSERT_TRUE(QFile::remove(name) && QFile::link(second, name)); }},
        {"the CD's folder renamed away, a link to another disc in its place",
         [&] { ASSERT_TRUE(QDir().rename(first, name)); },
         [&] { ASSERT_TRUE(QDir().rename(name, first) && QFile::link(second, name)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        cdDrives.set(QFile::encodeName(name));
        PackBuilder()
            .info("Zweite")
            .item(copyItem(1, "Datei", "datei.txt", "C:\\zweite"))
            .writeVrk("C:\\u\\z.vrk");
        ASSERT_TRUE(modMain::Main({"C:\\u\\z.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install->UpdatePackCount(), 1);
        const QStringList secondBefore = treeContents(second);
        c.change();
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 4);
        EXPECT_EQ(install->lblErrNr->text(), "300:");
        end();
        EXPECT_EQ(treeContents(second), secondBefore);
        QFile::remove(name);
    }
}

// Where the system cannot open a path refusing links (no openat2), the program says so once in its
// text log, and every write is still kept off the CD: a pack whose item copies through the link on C:
// to the CD fails with error 300, one that copies to C:\Ziel is installed.
TEST_F(WritesTest, WithoutOpenat2TheTextLogSaysSoOnceAndNoWriteReachesTheCd) {
    struct Openat2TakenAway {
        Openat2TakenAway() { CdDrives::setLinklessOpeningMissing(true); }
        ~Openat2TakenAway() { CdDrives::setLinklessOpeningMissing(false); }
    } takenAway;
    const QStringList cdBefore = treeContents(cd.path());
    const struct Case {
        const char* update;
        QString destination;
        int frame;
    } cases[] = {{"Zur CD", "C:\\cdlink\\Update", 4}, {"Nach C", "C:\\Ziel", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        PackBuilder()
            .info(c.update)
            .item(copyItem(1, "Datei", "datei.txt", c.destination))
            .writeVrk("C:\\u\\o.vrk");
        ASSERT_TRUE(modMain::Main({"C:\\u\\o.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), c.frame);
        end();
        EXPECT_EQ(treeContents(cd.path()), cdBefore);
    }
    QFile copied(root.native("C:\\Ziel\\datei.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "Inhalt");
    EXPECT_EQ(logText().count("openat2 steht nicht zur Verfügung"), 1) << logText().toStdString();
}

// Names as long as the file system takes (255 bytes) are written: a pack whose extracted database
// in the temporary folder ("<pack>.tmp") reaches the limit, and an item file copied to its
// destination under such a name. What is written beside them first has a name that fits as well.
TEST_F(WritesTest, NamesAsLongAsTheFileSystemTakesAreWritten) {
    const struct Case {
        const char* what;
        QString pack;      // file name of the pack
        QString dateiname; // of its one item, copied to C:\Ziel
    } cases[] = {
        {"a pack of 251 letters", QString(247, u'p') + ".vrk", "datei.txt"},
        {"a pack of 251 bytes", QString(123, QChar(0xDF)) + "x.vrk", "datei.txt"},
        // Its database is extracted as "<name>.tmp", which is cut to fit.
        {"a pack of 255 letters", QString(251, u'p') + ".vrk", "datei.txt"},
        {"a pack of 255 bytes", QString(125, QChar(0xDF)) + "x.vrk", "datei.txt"},
        // Extracted as "<name>0.tmp." first, which leaves 249 letters without an extension; a longer
        // name is cut to fit.
        {"an item file of 249 letters", "lang.vrk", QString(249, u'd')},
        {"an item file of 255 letters", "lang255.vrk", QString(255, u'e')},
        {"an item file of 255 bytes", "lang255b.vrk", QString(127, QChar(0xDF)) + u'e'},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString update = QStringLiteral("Lang %1").arg(++n);
        // Built under a short name: the archive library's own temporary name would not fit.
        const QString vrk = "C:\\u\\" + c.pack;
        ASSERT_TRUE(QFile::rename(
            PackBuilder().info(update).item(copyItem(1, "Datei", c.dateiname)).writeVrk("C:\\u\\gebaut.vrk"),
            root.native(vrk)));
        ASSERT_TRUE(modMain::Main({vrk}));
        pump();
        // The pack opened (its contents show), and its item was installed.
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_TRUE(install && install->isVisible());
        if (install)
            emit install->picNext->clicked();
        EXPECT_TRUE(install && install->currentFrame() == 3) << logText().right(1500).toStdString();
        EXPECT_TRUE(installed().contains("uni0|" + update + "|-1"));
        modMain::endProgram();
        pump();
        modMain::shutdown();
        EXPECT_EQ(QDir(root.native("C:\\Ziel")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{c.dateiname});
        QDir(root.native("C:\\Ziel")).removeRecursively();
    }
}

// A pack is copied into the update-pack folder, and its database extracted into the temporary
// folder, only under a name that Windows could give a new file: a pack named after a device (also a
// port with ¹, ² or ³, which Windows takes for digits) is not copied, one that lies in the update-pack
// folder already is not extracted. Each gets its message with the cause, and nothing is made under
// such a name.
TEST_F(WritesTest, APackIsCopiedAndExtractedOnlyUnderANameWindowsCanGiveAFile) {
    makeUpdateCd();
    const struct Names {
        QString onTheCd;     // a pack's name on the CD
        QString inTheFolder; // a pack's name in the update-pack folder
    } names[] = {{"aux.vrk", "CON.vrk"}, {"COM\u00B9.vrk", "lpt\u00B3.vrk"}};
    for (const Names& n : names) {
        SCOPED_TRACE(n.onTheCd.toStdString());
        ASSERT_TRUE(
            QFile::rename(copyPack("Vom Gerät").writeVrk("C:\\u\\a.vrk"), cd.path() + "/Neu/" + n.onTheCd));
        ASSERT_TRUE(QFile::rename(copyPack("Im Ordner").writeVrk("C:\\u\\b.vrk"),
                                  root.native("C:\\Packs") + "/" + n.inTheFolder));
        const struct Case {
            const char* what;
            QStringList arguments;
            QString message;
            QString logLine;
        } cases[] = {
            {"a pack on the CD",
             {"/cd"},
             "Folgendes Update-Pack konnte nicht in den Update-Pack-Ordner kopiert "
             "werden:\r\n\r\nD:\\Neu\\" +
                 n.onTheCd + "\r\n\r\nUrsache: \"C:\\Packs\\" + n.onTheCd +
                 "\": Der Dateiname ist nicht zulässig.",
             "clsUnPackGeneric.openP(): copy of \"D:\\Neu\\" + n.onTheCd +
                 "\" into \"C:\\Packs\\\" failed: " + Cause::text(EINVAL)},
            {"a pack in the update-pack folder",
             {"C:\\Packs\\" + n.inTheFolder},
             "Folgendes Update-Pack konnte nicht geöffnet werden, weil seine Daten nicht in den temporären "
             "Ordner "
             "geschrieben werden konnten:\r\n\r\nC:\\Packs\\" +
                 n.inTheFolder +
                 "\r\n\r\nUrsache: Der Dateiname ist nicht "
                 "zulässig.",
             "clsUnPackGeneric.openP(): extracting \"updpack\" of \"C:\\Packs\\" + n.inTheFolder +
                 "\" to \"C:\\Windows\\Temp\\" + n.inTheFolder + ".tmp\" failed: " + Cause::text(EINVAL)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            ASSERT_TRUE(modMain::Main(c.arguments));
            pump();
            EXPECT_EQ(messages.value(0), c.message) << messages.join('\n').toStdString();
            EXPECT_TRUE(logText().contains(c.logLine)) << logText().right(2000).toStdString();
            modMain::endProgram();
            pump();
            modMain::shutdown();
            EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden),
                      QStringList{n.inTheFolder});
            EXPECT_EQ(QDir(root.native("C:\\Windows\\Temp")).entryList(QDir::Files | QDir::Hidden),
                      QStringList{});
        }
        ASSERT_TRUE(QFile::remove(cd.path() + "/Neu/" + n.onTheCd));
        ASSERT_TRUE(QFile::remove(root.native("C:\\Packs") + "/" + n.inTheFolder));
    }
}

// An item's file name that no file may have fails its action as before (error 300 for a copy, 600 for
// a delete): a device name, and a name ending in a dot or a blank, which Windows would drop. The text
// log names the file and why, with the program's text in the program's language, and nothing is
// made under such a name.
TEST_F(WritesTest, AnItemFileNameThatNoFileMayHaveIsLoggedWithTheFileAndItsCause) {
    root.makeDir("C:\\Ziel");
    const QString german = "Der Dateiname ist nicht zulässig.";
    const struct Case {
        QString aktion;
        QString dateiname;
        qint16 language;
        QString line;
    } cases[] = {
        {"copy", "aux.txt", 1, "copy() \"C:\\Ziel\\aux.txt\": " + german},
        {"copy", "notes.txt.", 1, "copy() \"C:\\Ziel\\notes.txt.\": " + german},
        {"copy", "notes.txt ", 1, "copy() \"C:\\Ziel\\notes.txt \": " + german},
        {"copy", "docs\\CON\\notes.txt", 1, "copy() \"C:\\Ziel\\docs\\CON\\notes.txt\": " + german},
        {"copy", "aux.txt", 2, "copy() \"C:\\Ziel\\aux.txt\": The file name is not valid."},
        {"del", "aux.txt", 1, "del() \"C:\\Ziel\\aux.txt\": " + german},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.aktion + " " + c.dateiname + " " + QString::number(c.language)).toStdString());
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        const QString update = QStringLiteral("Name %1").arg(++n);
        const QString vrk = QStringLiteral("C:\\u\\name%1.vrk").arg(n);
        writeFileActionPack(vrk, update, c.aktion, "C:\\Ziel", c.dateiname);
        const qsizetype logBefore = logText().size();
        frmInstall* install = installPack(vrk);
        ASSERT_NE(install, nullptr);
        EXPECT_EQ(install->currentFrame(), 4);
        const QString code = c.aktion == "copy" ? "300" : "600";
        EXPECT_EQ(install->lblErrNr->text(), code + ":");
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains("ERR" + code + ": " + c.aktion + " fehlgeschlagen (return=0)\r\n"));
        EXPECT_TRUE(log.contains(c.line + "\r\n")) << log.toStdString();
        EXPECT_FALSE(log.contains("unterhalb")) << log.toStdString();
        EXPECT_FALSE(log.contains("Invalid argument")) << log.toStdString();
        end();
        EXPECT_EQ(treeContents(root.native("C:\\Ziel")), QStringList());
    }
}

// A copy (error 300) or a delete (error 600) that the system refused names the file or folder it
// failed at and the system's cause under the error's text on the result page, in German and in English,
// as the import's failure page does:
// the CD (by its letter and through a link on C:), a full disk and a folder the user may not write. A
// delete that strict refused because the files differ (620) met no cause of the system and shows none.
TEST_F(WritesTest, ACopyOrDeleteRefusedByTheSystemNamesItsCauseOnTheResultPage) {
    root.writeFile("C:\\Gesperrt\\alt.vrk", "alt");
    root.writeFile("C:\\Ziel\\alt.vrk", "anders");
    struct Case {
        const char* what;
        QString aktion;
        QString destination;
        QString dateiname;
        bool strict;
        // What the disk is like while the pack installs.
        std::function<std::shared_ptr<void>()> during;
        QString code;
        int cause; // 0: no cause line
    };
    const auto nothing = [] { return std::shared_ptr<void>(); };
    const auto fullDisk = [] { return std::make_shared<FullDisk>(0, "/drive_c/Ziel/"); };
    const auto permissionsHold = [] {
        auto override = std::make_shared<NoFileOverride>();
        EXPECT_TRUE(override->active());
        return override;
    };
    const Case cases[] = {
        {"a copy onto the CD", "copy", "D:\\Update", "handbuch.txt", false, nothing, "300:", EROFS},
        {"a copy over a file of the CD through a link", "copy", "C:\\cdlink\\Update", "alt.vrk", false,
         nothing, "300:", EROFS},
        {"a copy onto a full disk", "copy", "C:\\Ziel", "handbuch.txt", false, fullDisk, "300:", ENOSPC},
        {"a copy into a folder the user may not write", "copy", "C:\\Gesperrt", "handbuch.txt", false,
         permissionsHold, "300:", EACCES},
        {"a delete on the CD", "del", "D:\\Update", "alt.vrk", false, nothing, "600:", EROFS},
        {"a delete through a link onto the CD", "del", "C:\\cdlink\\Update", "alt.vrk", false, nothing,
         "600:", EROFS},
        {"a delete in a folder the user may not write", "del", "C:\\Gesperrt", "alt.vrk", false,
         permissionsHold, "600:", EACCES},
        {"a delete of a file that differs, with strict", "del", "C:\\Ziel", "alt.vrk", true, nothing,
         "620:", 0},
    };
    ASSERT_TRUE(QFile::setPermissions(root.native("C:\\Gesperrt"), QFile::ReadOwner | QFile::ExeOwner |
                                                                       QFile::ReadGroup | QFile::ExeGroup));
    int n = 0;
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString vrk = QStringLiteral("C:\\u\\ursache%1.vrk").arg(++n);
            writeFileActionPack(vrk, QStringLiteral("Ursache %1").arg(n), c.aktion, c.destination,
                                c.dateiname, c.strict);
            const qsizetype logBefore = logText().size();
            frmInstall* install = installPack(vrk, c.during);
            ASSERT_NE(install, nullptr);
            EXPECT_EQ(install->currentFrame(), 4);
            EXPECT_EQ(install->lblErrNr->text(), c.code);
            const QString text = clsUpdInstall::executeErrDescription(c.code.chopped(1).toShort(), language);
            if (c.cause) {
                // The cause line names the file or folder that the text log names.
                const QString failedAt = failedAtInLog(logText().mid(logBefore), c.aktion);
                EXPECT_TRUE(failedAt.startsWith(c.destination, Qt::CaseInsensitive))
                    << failedAt.toStdString();
                EXPECT_EQ(install->lblErrTxt->text(),
                          text + "\r\n\r\n" + modRes::causeLine({c.cause, failedAt}));
                EXPECT_TRUE(install->lblErrTxt->text().contains(language == 1 ? "\r\n\r\nUrsache: "
                                                                              : "\r\n\r\nCause: "));
            } else {
                EXPECT_EQ(install->lblErrTxt->text(), text);
            }
            end();
        }
    }
    EXPECT_EQ(QDir(cd.path() + "/Update").entryList(QDir::Files), QStringList{"alt.vrk"});
    EXPECT_EQ(QDir(root.native("C:\\Gesperrt")).entryList(QDir::Files), QStringList{"alt.vrk"});
    QFile::setPermissions(root.native("C:\\Gesperrt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file name on the result page's cause line shows whole within the window in German and English: one
// far longer than a line (a path without blanks) wraps inside the name, where it ran past the window's
// edge and was cut inside a letter; a shorter one that fits on a line of its own, but not after the
// words before it, moves to a line of its own whole, never broken at a colon or a backslash inside it.
// The names' lengths span a line's width, so some of them meet that edge whatever the font.
TEST_F(WritesTest, AFileNameOnTheResultPagesCauseLineShowsWholeWithinTheWindow) {
    int n = 0;
    for (const int language : {1, 2}) {
        for (const int length : {200, 30, 40, 50, 60, 70, 80, 90, 100}) {
            SCOPED_TRACE(std::to_string(length) + (language == 1 ? " letters, German" : " letters, English"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString name = QString(length, u'W') + ".txt";
            const QString vrk = QStringLiteral("C:\\u\\lang%1.vrk").arg(++n);
            writeFileActionPack(vrk, QStringLiteral("Lang %1").arg(n), "copy", "D:\\Update", name);
            const qsizetype logBefore = logText().size();
            frmInstall* install = installPack(vrk);
            ASSERT_NE(install, nullptr);
            ASSERT_EQ(install->currentFrame(), 4);
            pump();
            const QString failedAt = failedAtInLog(logText().mid(logBefore), "copy");
            EXPECT_TRUE(failedAt.endsWith("\\" + name)) << failedAt.toStdString();
            EXPECT_EQ(install->lblErrTxt->text(), clsUpdInstall::executeErrDescription(300, language) +
                                                      "\r\n\r\n" + modRes::causeLine({EROFS, failedAt}));
            expectShownWhole(install->lblErrTxt, install);
            end();
        }
    }
}

// A pipe where the text log is written keeps the program from nothing: it starts (its clips are
// unpacked after the log's first lines), and the log's lines go nowhere, as into a text log it cannot
// write; the door names the cause. The program runs in a process of its own: one that waited on the
// pipe would be ended by the test.
TEST_F(WritesTest, APipeAsTheTextLogKeepsNothingWaitingAtStart) {
    const QString logFile = AppInfo::programFolder() + "\\Rohr.log";
    const QString log = root.native(logFile);
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile).stored());
    const QString clips[] = {root.native(AppInfo::programFolder() + "\\ff.tmp"),
                             root.native(AppInfo::programFolder() + "\\fm.tmp")};
    for (const QString& clip : clips)
        QFile::remove(clip);
    // Past this only where the door waits on no pipe: the test's own write below would wait too.
    ASSERT_TRUE(runsUntil({}, [&] { return QFileInfo::exists(clips[0]) && QFileInfo::exists(clips[1]); }));
    EXPECT_TRUE(isPipe(log));
    EXPECT_EQ(DiskWrite::appendWhole(log, "Zeile\r\n"), Cause::kNoRegularFile);
}

// A copy action whose source is found a file and is then something else (put in its place while the
// copy clears the file's attributes: a pipe, a link to a device, a folder) fails with error 300, and
// nothing waits for a pipe's writer; no copy is made. The text log names the file the copy failed at,
// the item's file, and its cause; one whose target took no bytes (a full disk) names the target. The
// text log and the result page name the cause alike, in the program's language, in German and in
// English, and neither calls the program's own refusal of what is no regular file the system's, nor a
// folder a system error. A watchdog releases a copy
// that waited on the pipe, so that the test ends either way.
TEST_F(WritesTest, ACopyThatFailsNamesTheFileItFailedAtAndItsCauseInTheProgramsLanguage) {
    // Only start-up wires the causes' texts.
    Cause::setTextLookup(nullptr);
    root.makeDir("C:\\Ziel");
    const QString target = "C:\\Ziel\\handbuch.txt";
    const struct Case {
        const char* what;
        // Puts something else in the place of the item's file; none: the file stays.
        std::function<bool(const QString& native)> replace;
        std::function<std::shared_ptr<void>()> during;
        bool atTheSource;
        QString cause[2]; // German, English
    } cases[] = {
        {"a pipe as the source",
         [](const QString& native) { return ::mkfifo(QFile::encodeName(native).constData(), 0600) == 0; },
         {},
         true,
         {"Die Datei ist keine reguläre Datei.", "The file is not a regular file."}},
        {"a link to a device as the source",
         [](const QString& native) { return QFile::link("/dev/null", native); },
         {},
         true,
         {"Die Datei ist keine reguläre Datei.", "The file is not a regular file."}},
        {"a folder as the source",
         [](const QString& native) { return QDir().mkdir(native); },
         {},
         true,
         {"Die Datei ist ein Ordner.", "The file is a folder."}},
        {"a full disk at the target",
         {},
         [] { return std::make_shared<FullDisk>(0, "/drive_c/Ziel/"); },
         false,
         {"Auf dem Datenträger ist kein Speicherplatz mehr frei.", "There is no space left on the device."}},
    };
    int n = 0;
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            const QString vrk = QStringLiteral("C:\\u\\quelle%1.vrk").arg(++n);
            writeFileActionPack(vrk, QStringLiteral("Quelle %1").arg(n), "copy", "C:\\Ziel", "handbuch.txt");
            QString source;
            std::unique_ptr<PipeWatchdog> watchdog;
            FileAttributes::setOpenedHook([&](const QString& native) {
                // The item's file as taken out of the pack, in the temporary folder.
                if (!source.isEmpty() || !native.startsWith(root.native("C:\\Windows\\Temp")))
                    return;
                source = native;
                if (!c.replace)
                    return;
                EXPECT_TRUE(QFile::remove(native));
                EXPECT_TRUE(c.replace(native));
                watchdog = std::make_unique<PipeWatchdog>(native);
            });
            const qsizetype logBefore = logText().size();
            frmInstall* install = installPack(vrk, c.during);
            FileAttributes::setOpenedHook({});
            ASSERT_FALSE(source.isEmpty());
            if (watchdog) {
                EXPECT_FALSE(watchdog->stop());
            }
            ASSERT_NE(install, nullptr);
            EXPECT_EQ(install->currentFrame(), 4);
            EXPECT_EQ(install->lblErrNr->text(), "300:");
            const QString failedAt = c.atTheSource ? MachineRoot::toWindows(source) : target;
            const QString log = logText().mid(logBefore);
            EXPECT_TRUE(log.contains("copy() \"" + failedAt + "\": " + c.cause[language - 1] + "\r\n"))
                << log.toStdString();
            EXPECT_EQ(install->lblErrTxt->text(),
                      clsUpdInstall::executeErrDescription(300, language) +
                          (language == 1 ? "\r\n\r\nUrsache: \"" : "\r\n\r\nCause: \"") + failedAt +
                          "\": " + c.cause[language - 1]);
            end();
            EXPECT_FALSE(QFileInfo::exists(root.native(target)));
            if (c.replace) {
                QFile::remove(source);
                QDir().rmdir(source);
            }
        }
    }
}
