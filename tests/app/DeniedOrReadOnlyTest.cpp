#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "install/clsUpdInstall.h"
#include "support/BindMount.h"
#include "support/OtherUser.h"
#include "support/WatchedProcess.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using OtherUser::kNobody;

QByteArray bytesOf(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where a write of the user nobody fails: a folder of root's that the user may not write (`mode`), or
// that is mounted read-only, while a CD is in the drive.
struct Case {
    const char* what;
    QString vrk;        // the pack installed
    QString folder;     // the folder that refuses, a Windows path; D: is the CD
    mode_t mode;        // root's folder's bits
    bool readOnlyMount; // the folder is shown read-only (a bind mount of itself)
    int code;           // the error on the result page
    int cause;          // EACCES or EROFS
};

class DeniedOrReadOnlyTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The CD, with a file a delete names.
        QDir(root.dir()).mkpath("cd/Update");
        QFile old(root.dir() + "/cd/Update/alt.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
        ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
        const QString update = "C:\\u\\herbst.k7d";
        { UpdDbBuilder(update, 235).sample(); }
        PackBuilder()
            .info("Herbst")
            .item(importItem(1, "herbst.k7d", bytesOf(root.native(update))))
            .writeVrk("C:\\u\\herbst.vrk");
        for (const QString folder : {"C:\\Gesperrt", "C:\\Gebunden", "D:\\Update"}) {
            const QString name = folder.mid(3);
            filePack("C:\\u\\copy" + name + ".vrk", "copy", folder);
            filePack("C:\\u\\del" + name + ".vrk", "del", folder);
        }
        root.writeFile("C:\\Gesperrt\\alt.txt", "alt");
        root.writeFile("C:\\Gebunden\\alt.txt", "alt");
        // A substance's file from an earlier import, which the import writes again.
        root.writeFile("C:\\Lumora\\Substanzen\\S10.k7s", "alt");
    }

    // A pack whose one item copies alt.txt into `folder`, or deletes it there.
    static void filePack(const QString& vrk, const QString& aktion, const QString& folder) {
        const QList<QPair<QString, QString>> parameters =
            aktion == "copy" ? QList<QPair<QString, QString>>{{"destination", folder},
                                                              {"overwrite", "True"},
                                                              {"createfolder", "True"},
                                                              {"createfile", "True"}}
                             : QList<QPair<QString, QString>>{{"destination", folder}, {"strict", "False"}};
        PackBuilder()
            .info(aktion + " " + folder.mid(3))
            .item({1, "Datei", "alt.txt", QByteArray("neu"), 9, "", {"uni0"}, {{aktion, parameters}}})
            .writeVrk(vrk);
    }

    // The root handed to nobody but for the case's folder, the CD in the drive, the pack installed by
    // nobody in `language`: its result page shows the case's error and names the folder or a file in it
    // with the case's cause, never the other one. Notes in `faults` what does not hold.
    void installAsNobody(const Case& c, int language, QStringList& faults) {
        const auto check = [&faults](bool holds, const QString& what) {
            if (!holds)
                faults << what;
        };
        const QString folder = c.folder.startsWith("D:") ? root.dir() + "/cd/Update" : root.native(c.folder);
        check(handTreeTo(root.dir(), kNobody) && handTreeTo(root.dir() + "/cd", 0) && handTreeTo(folder, 0) &&
                  ::chmod(QFile::encodeName(folder).constData(), c.mode) == 0,
              "root handed over");
        cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
        std::unique_ptr<BindMount> mount;
        if (c.readOnlyMount) {
            mount = std::make_unique<BindMount>(folder, folder, BindMount::Access::ReadOnly);
            if (!mount->mounted()) {
                std::printf("read-only mount skipped: %s\n", qPrintable(mount->whyNot()));
                return;
            }
        }
        check(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored(),
              "language");
        check(OtherUser::actAs(kNobody), "user changed");
        check(modMain::Main({c.vrk}), "not started");
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        check(window != nullptr, "no installation window: " + messages.join(" | "));
        if (window) {
            emit window->picNext->clicked();
            pump();
            check(window->currentFrame() == 4, QStringLiteral("page %1").arg(window->currentFrame()));
            check(window->lblErrNr->text() == QString::number(c.code) + ':',
                  "error " + window->lblErrNr->text());
            const QString page = window->lblErrTxt->text();
            const QString other = Cause::text(c.cause == EACCES ? EROFS : EACCES);
            check(page.startsWith(clsUpdInstall::executeErrDescription(c.code, language) + "\r\n\r\n") &&
                      page.contains(modRes::causeLine({c.cause, c.folder}).section(u'"', 0, 1)) &&
                      page.endsWith("\": " + Cause::text(c.cause)) && !page.contains(other),
                  "page text " + page);
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
        check(OtherUser::actAsRoot(), "user changed back");
    }
};

} // namespace

// A write that the user nobody may not make is named as a denied access, whatever lies around it, and
// one that a read-only medium refuses as the read-only medium, whether the user might write there or
// not: with a CD in the drive, a copy into a folder of root's that the user may not enter is denied
// (never taken for the CD's for want of a way up), as is a copy or delete in one the user may enter but
// not write,
// and an import's substance file or product database in such a folder; a copy or delete on the CD, whose
// folder the user may not write either, and one into a folder mounted read-only, and an import whose
// substance file (there already, root's) or database (root's) lies in a folder mounted so, are refused
// by the read-only medium. In German and
// in English.
TEST_F(DeniedOrReadOnlyTest, AWriteTheUserMayNotMakeIsDeniedAndOneOnAReadOnlyMediumIsReadOnly) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const Case cases[] = {
        {"a copy into a folder the user may not enter", "C:\\u\\copyGesperrt.vrk", "C:\\Gesperrt", 0700,
         false, 300, EACCES},
        {"a delete in a folder the user may enter but not write", "C:\\u\\delGesperrt.vrk", "C:\\Gesperrt",
         0755, false, 600, EACCES},
        {"a copy into a folder the user may enter but not write", "C:\\u\\copyGesperrt.vrk", "C:\\Gesperrt",
         0755, false, 300, EACCES},
        {"substance files in a folder the user may not enter", "C:\\u\\herbst.vrk", "C:\\Lumora\\Substanzen",
         0700, false, 102, EACCES},
        {"the product database in a folder the user may enter but not write", "C:\\u\\herbst.vrk",
         "C:\\Lumora\\Daten", 0755, false, 101, EACCES},
        {"a copy onto the CD", "C:\\u\\copyUpdate.vrk", "D:\\Update", 0755, false, 300, EROFS},
        {"a delete on the CD", "C:\\u\\delUpdate.vrk", "D:\\Update", 0755, false, 600, EROFS},
        {"a copy into a folder mounted read-only", "C:\\u\\copyGebunden.vrk", "C:\\Gebunden", 0755, true, 300,
         EROFS},
        {"a delete in a folder mounted read-only", "C:\\u\\delGebunden.vrk", "C:\\Gebunden", 0755, true, 600,
         EROFS},
        {"substance files in a folder mounted read-only", "C:\\u\\herbst.vrk", "C:\\Lumora\\Substanzen", 0755,
         true, 102, EROFS},
        {"the product database in a folder mounted read-only", "C:\\u\\herbst.vrk", "C:\\Lumora\\Daten", 0755,
         true, 101, EROFS},
    };
    for (const int language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            expectNoFaultsInAWatchedProcess(
                [&](QStringList& faults) { installAsNobody(c, language, faults); });
        }
    }
}
