#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "support/OtherUser.h"
#include "support/WatchedProcess.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using OtherUser::kNobody;

QByteArray bytesOf(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of `folder` (itself included) whose owner or group is not `user`'s, with its owner.
QStringList notOwnedBy(const QString& folder, uid_t user) {
    QStringList found;
    const auto look = [&](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != user || st.st_gid != user)
            found << QStringLiteral("%1 (%2:%3)").arg(path).arg(st.st_uid).arg(st.st_gid);
    };
    look(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        look(it.next());
    return found;
}

// The names of every entry below `folder`.
QStringList namesIn(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

class RootRunOwnersTest : public AppFixture {
protected:
    static QString logFile() { return AppInfo::programFolder() + "\\TalvoUpdate.log"; }

    // An update CD whose one pack copies a handbook into C:\Handbuch, a folder it makes, and imports
    // substances and recipes with their files into Lumora; settings that only their owner may read; and a
    // text log past its bound, which the first line of a run moves into its archive.
    void cdWithHandbookAndImport() {
        ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
        const QString update = "C:\\u\\herbst.k7d";
        { UpdDbBuilder(update, 235).sample(); }
        QDir(root.dir()).mkpath("cd/Packs");
        QFile inf(root.dir() + "/cd/update.inf");
        ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
        inf.write("[update]\r\nsource=Packs\r\n");
        inf.close();
        PackBuilder()
            .info("Herbst")
            .item(copyItem(1, "Handbuch", "handbuch.txt", "C:\\Handbuch"))
            .item(importItem(2, "herbst.k7d", bytesOf(root.native(update))))
            .writeVrk(root.dir() + "/cd/Packs/herbst.vrk");
        cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
        // The settings for their owner alone.
        ASSERT_EQ(::chmod(QFile::encodeName(root.registryFile()).constData(), 0600), 0);
        ASSERT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile()).stored());
        QFile log(root.native(logFile()));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(log.write(QByteArray(300 * 1024, 'x')));
    }

    // The machine root handed to `owner`, the program run on the CD road by each of `runners` in turn, as
    // the user does (Next on the contents page): each installs the pack and is told nothing, and the root
    // holds nothing but `owner`'s afterwards. Notes in `faults` what does not hold.
    void runTheCdRoad(uid_t owner, const QList<uid_t>& runners, QStringList& faults) {
        const auto check = [&faults](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        check(handTreeTo(root.dir(), owner), "root handed over");
        for (const uid_t user : runners) {
            const QString who = user == 0 ? "root: " : "nobody: ";
            messages.clear();
            check(user == 0 || OtherUser::actAs(user), who + "user changed");
            check(modMain::Main({"/cd"}), who + "not started");
            pump();
            frmInstall* install = Forms::find<frmInstall>();
            check(install != nullptr, who + "no installation window: " + messages.join(" | "));
            if (install) {
                emit install->picNext->clicked();
                pump();
                check(install->currentFrame() == 3,
                      who + QStringLiteral("page %1: ").arg(install->currentFrame()) +
                          install->lblErrNr->text() + " " + install->lblErrTxt->text());
            }
            modMain::endProgram();
            pump();
            modMain::shutdown();
            check(user == 0 || OtherUser::actAsRoot(), who + "user changed back");
            check(messages.isEmpty(), who + "messages: " + messages.join(" | "));
            const QStringList others = notOwnedBy(root.dir(), owner);
            check(others.isEmpty(), who + "not the root's owner's: " + others.join(", "));
        }
        const QStringList names = namesIn(root.dir());
        for (const char* made : {"Handbuch", "handbuch.txt", "S10.k7s", "E20.k7r", "TalvoUpdate.lock",
                                 "registry.reg", "herbst.vrk"}) {
            check(names.contains(made), QStringLiteral("%1 not made").arg(made));
        }
        check(QFileInfo::exists(root.native(logFile() + ".zip")), "the text log not moved into its archive");
        struct stat settings {};
        check(::stat(QFile::encodeName(root.registryFile()).constData(), &settings) == 0 &&
                  (settings.st_mode & 07777) == 0600,
              "the settings not kept for their owner alone");
    }
};

} // namespace

// A run as root on a machine root that another user (nobody) owns leaves nothing of root's in it: the
// settings it rewrites (still for their owner alone), the folder and file it copies
// (C:\Handbuch\handbuch.txt), the substance and recipe files of an import, the instance's lock file, the
// pack's copy, the text log and its archive all are that user's, so the user's own next run installs the CD's
// pack again, copying into C:\Handbuch, as before. Runs as root on root's root and as nobody on nobody's root
// go on as they did.
TEST_F(RootRunOwnersTest, ARunAsRootLeavesTheRootToItsUser) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    cdWithHandbookAndImport();
    if (HasFatalFailure())
        return;
    const struct Case {
        const char* what;
        uid_t owner;
        QList<uid_t> runners;
    } cases[] = {
        {"nobody's root, run by root and then by nobody", kNobody, {0, kNobody}},
        {"root's root, run by root twice", 0, {0, 0}},
        {"nobody's root, run by nobody twice", kNobody, {kNobody, kNobody}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNoFaultsInAWatchedProcess(
            [&](QStringList& faults) { runTheCdRoad(c.owner, c.runners, faults); });
    }
}
