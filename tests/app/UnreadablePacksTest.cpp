#include "AppFixture.h"
#include "builders/ZipContent.h"
#include "support/WatchedProcess.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"

#include <QFileInfo>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Packs that cannot be read, met by the assembled program as the user "nobody" runs it, on a machine
// root that is that user's but for the files that only root may read: whichever road brings the pack
// (the update CD, the command line, the file pick), the text log names the file by its Windows path
// with its cause, and a message that ends with a cause line gets it; so is the CD's update folder.
class UnreadablePacksTest : public AppFixture {
protected:
    struct Road {
        const char* what;
        std::function<void()> make;    // the files, made as root
        QStringList rootOnly;          // native paths that stay root's, readable by root alone
        QStringList arguments;         // the command line
        std::optional<QString> picked; // a file picked on the update-source window (native path)
        QStringList messages;
        QString logLine;          // without its time
        QString window;           // the window in front at the end; empty: the program has ended
        mode_t folderMode = 0700; // of a folder among rootOnly
    };

    QString cd() const { return root.dir() + "/cd"; }

    void updateInf() const { writeNative(cd() + "/update.inf", "[update]\r\nsource=Packs\r\n"); }

    static void writeNative(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The message of a pack that does not open, with its cause line.
    static QString notOpened(const QString& pack, int cause) {
        return modRes::langText(5902) + "\r\n\r\n" + pack + "\r\n\r\n" +
               modRes::causeLine(FileFailure(cause));
    }

    // Runs the road as "nobody" in a process of its own, and notes in `faults` what does not hold.
    void runAsNobody(const Road& road, QStringList& faults) {
        const auto check = [&](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        cdDrives.set(QFile::encodeName(cd()));
        QDir().mkpath(cd() + "/Packs");
        root.makeDir("C:\\u");
        road.make();
        bool handed = handTreeTo(root.dir(), OtherUser::kNobody);
        for (const QString& path : road.rootOnly) {
            handed = handed && ::lchown(QFile::encodeName(path).constData(), 0, 0) == 0 &&
                     ::chmod(QFile::encodeName(path).constData(),
                             QFileInfo(path).isDir() ? road.folderMode : 0600) == 0;
        }
        check(handed, "the root handed to nobody");
        check(OtherUser::actAs(OtherUser::kNobody), "user changed");

        const bool started = modMain::Main(road.arguments);
        pump();
        if (road.picked) {
            frmCD* source = Forms::find<frmCD>();
            check(source && source->currentFrame() == 0, "the update-source window on its choice page");
            if (source) {
                modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
                    return std::optional<QString>(*road.picked);
                });
                emit source->picManuel->clicked();
                pump();
            }
        }
        check(started, "the start ended the program");
        check(messages == road.messages, "messages: " + messages.join(" | "));
        QStringList shown;
        for (QWidget* window : WindowRegistry::loaded()) {
            if (window->isVisible())
                shown << window->objectName();
        }
        check(shown == (road.window.isEmpty() ? QStringList() : QStringList{road.window}),
              "windows: " + shown.join(", "));
        const QString log = logText();
        check(log.contains(" - " + road.logLine + "\r\n"),
              "log line " + road.logLine + " in " + log.right(3000));
        modMain::endProgram();
        pump();
        modMain::shutdown();
        check(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0, "user changed back");
    }
};

} // namespace

TEST_F(UnreadablePacksTest, APackThatCannotBeReadIsNamedWithItsCauseOnEveryRoad) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString cdPack = cd() + "/Packs/a.vrk";
    const auto packOnTheCd = [&] { copyPack("Von der CD").writeVrk(cdPack); };
    const auto updateCd = [&] {
        updateInf();
        packOnTheCd();
    };
    const QString denied = Cause::text(EACCES);
    const QString skipped = "Main: Update-Pack \"%1\" ausgelassen: %2";
    const QString unread = "clsUnPackGeneric.openP(): \"%1\" nicht geöffnet: %2";
    // A zipped pack is opened as its copy in the update-pack folder.
    const QString copyOfNoUpd = AppInfo::programFolder() + "\\ohne.vrk";
    const Road roads[] = {
        {"a pack on the update CD that only root may read",
         updateCd,
         {cdPack},
         {"/cd"},
         std::nullopt,
         {notOpened("D:\\Packs\\a.vrk", EACCES), modRes::langText(5904)},
         unread.arg("D:\\Packs\\a.vrk", denied),
         "frmStartStandAlone"},
        {"a pack on the command line that only root may read",
         [&] { copyPack("Befehlszeile").writeVrk("C:\\u\\a.vrk"); },
         {root.native("C:\\u\\a.vrk")},
         {"C:\\u\\a.vrk"},
         std::nullopt,
         {notOpened("C:\\u\\a.vrk", EACCES), modRes::langText(5904)},
         unread.arg("C:\\u\\a.vrk", denied),
         ""},
        {"a pack picked that only root may read (a data CD without update.inf)",
         packOnTheCd,
         {cdPack},
         {"/cd"},
         cdPack,
         {notOpened("D:\\Packs\\a.vrk", EACCES), modRes::langText(5904)},
         unread.arg("D:\\Packs\\a.vrk", denied),
         "frmStartStandAlone"},
        {"an update.inf that only root may read",
         updateCd,
         {cd() + "/update.inf"},
         {"/cd"},
         std::nullopt,
         {},
         "frmCD: \"D:\\update.inf\" nicht lesbar, ausgelassen: " + denied,
         "frmCD"},
        {"an update folder on the CD that only root may read",
         updateCd,
         {cd() + "/Packs"},
         {"/cd"},
         std::nullopt,
         {modRes::langText(5904)},
         "frmCD: Update-Ordner \"D:\\Packs\" nicht lesbar: " + denied,
         "frmStartStandAlone"},
        {"an update folder on the CD that the user may list but not enter",
         updateCd,
         {cd() + "/Packs"},
         {"/cd"},
         std::nullopt,
         {modRes::langText(5904)},
         "frmCD: Update-Ordner \"D:\\Packs\" nicht lesbar: " + denied,
         "frmStartStandAlone",
         0744},
        {"a missing pack on the command line, by its native path",
         [] {},
         {},
         {cd() + "/Packs/fehlt.vrk"},
         std::nullopt,
         {},
         skipped.arg("D:\\Packs\\fehlt.vrk", Cause::text(ENOENT)),
         "frmStartStandAlone"},
        {"a folder on the command line",
         [&] { QDir().mkpath(cd() + "/Packs/ordner.vrk"); },
         {},
         {"D:\\Packs\\ordner.vrk"},
         std::nullopt,
         {},
         skipped.arg("D:\\Packs\\ordner.vrk", Cause::text(EISDIR)),
         "frmStartStandAlone"},
        {"a link that leads nowhere on the command line",
         [&] { QFile::link("nirgends.vrk", root.native("C:\\u\\link.vrk")); },
         {},
         {"C:\\u\\link.vrk"},
         std::nullopt,
         {},
         skipped.arg("C:\\u\\link.vrk", Cause::text(ENOENT)),
         "frmStartStandAlone"},
        {"a pack on the command line in a folder that only root may enter",
         [&] { copyPack("Geheim").writeVrk("C:\\geheim\\a.vrk"); },
         {root.native("C:\\geheim")},
         {"C:\\geheim\\a.vrk"},
         std::nullopt,
         {},
         skipped.arg("C:\\geheim\\a.vrk", denied),
         "frmStartStandAlone"},
        {"a zipped pack without its entry \"updpack\" on the command line",
         [&] {
             writeZip(root.native("C:\\u\\ohne.vrk"), {{"readme.txt", "kein Pack", true}});
         },
         {},
         {"C:\\u\\ohne.vrk"},
         std::nullopt,
         {notOpened(copyOfNoUpd, Cause::kNoPackEntry), modRes::langText(5904)},
         unread.arg(copyOfNoUpd, Cause::text(Cause::kNoPackEntry)),
         ""},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) { runAsNobody(road, faults); });
    }
}

// As a user who may not write the temporary folder, a zipped pack's data cannot be taken out there:
// its message says so and names the pack (its copy in the update-pack folder) with the folder that
// refused and the cause; the name the data was to have there is in the text log only. In German and
// in English.
TEST_F(UnreadablePacksTest, APackWhoseDataTheTemporaryFolderRefusesNamesThePackAndTheFolder) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString packFolder = AppInfo::programFolder() + "\\Updates";
    const QString copy = packFolder + "\\rnv_handbuch.vrk";
    const QString logLine = "clsUnPackGeneric.openP(): extracting \"updpack\" of \"" + copy +
                            "\" to \"C:\\Windows\\Temp\\rnv_handbuch.vrk.tmp\" failed: ";
    const struct Case {
        qint16 language;
        QStringList messages;
        QString cause;
    } cases[] = {
        {1,
         {"Folgendes Update-Pack konnte nicht geöffnet werden, weil seine Daten nicht in den temporären "
          "Ordner geschrieben werden konnten:\r\n\r\n" +
              copy + "\r\n\r\nUrsache: \"C:\\Windows\\Temp\": Der Zugriff wurde verweigert.",
          "Es sind keine Update-Packs zur Installation vorhanden!"},
         "Der Zugriff wurde verweigert."},
        {2,
         {"This update pack could not be opened, because its data could not be written into the temporary "
          "folder:\r\n\r\n" +
              copy + "\r\n\r\nCause: \"C:\\Windows\\Temp\": Access was denied.",
          "There are no more updates to install!"},
         "Access was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const Road road{
            "a zipped pack whose data the temporary folder refuses",
            [&] {
                ASSERT_TRUE(
                    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
                ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, packFolder)
                                .stored());
                root.makeDir(packFolder);
                copyPack("RNV Handbuch").writeVrk("C:\\u\\rnv_handbuch.vrk");
            },
            {root.native("C:\\Windows\\Temp")},
            {"C:\\u\\rnv_handbuch.vrk"},
            std::nullopt,
            c.messages,
            logLine + c.cause,
            ""};
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) { runAsNobody(road, faults); });
    }
}
