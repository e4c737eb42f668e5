#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "core/AppInfo.h"
#include "platform/CdDrives.h"
#include "support/PipeWatchdog.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands at a name, as the test put it there: its kind and, for a link, where it leads.
QString entryAt(const QString& native) {
    struct stat st;
    if (::lstat(QFile::encodeName(native).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::symLinkTarget(native);
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISDIR(st.st_mode))
        return "folder holding " + QDir(native).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',');
    return "file";
}

// The names the program makes for its temporary files and pack copies, met by the assembled program
// with something already standing there. A name counts as free only where nothing stands (or, for a
// pack's data and copy, an earlier one of the program's own regular files), so the program takes the
// next one and makes its file new there; what stood at the name stays as it was, and nothing appears
// or changes where a link leads.
class TemporaryNamesTest : public AppFixture {
protected:
    // Installs `vrk` with `standing` put at the native path `name` once the pack's contents show;
    // answers the result page's frame, -1 where the installation window did not open.
    int installWith(const QString& vrk, const std::function<void()>& standing) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        if (!window)
            return -1;
        standing();
        emit window->picNext->clicked();
        const int frame = window->currentFrame();
        modMain::endProgram();
        pump();
        modMain::shutdown();
        return frame;
    }

    // The ways something can stand at the name `native`: each puts it there and answers what it is.
    struct Standing {
        const char* what;
        std::function<bool(const QString& native)> put;
    };
    QList<Standing> standings() {
        return {
            {"a link to an existing file outside the root",
             [this](const QString& native) {
                 return QFile::link(outside.path() + "/vorhanden.txt", native);
             }},
            {"a link to an existing file inside the root",
             [this](const QString& native) {
                 return QFile::link(root.native("C:\\Daten\\vorhanden.txt"), native);
             }},
            {"a link to a missing file outside the root",
             [this](const QString& native) {
                 return QFile::link(outside.path() + "/geschrieben.txt", native);
             }},
            {"a link to a missing file inside the root",
             [this](const QString& native) {
                 return QFile::link(root.native("C:\\fehlt\\nirgends.txt"), native);
             }},
            {"a pipe",
             [](const QString& native) {
                 return ::mkfifo(QFile::encodeName(native).constData(), 0644) == 0;
             }},
            {"a folder", [](const QString& native) { return QDir().mkdir(native); }},
        };
    }

    void SetUp() override {
        AppFixture::SetUp();
        QFile file(outside.path() + "/vorhanden.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("vorhanden");
        file.close();
        root.writeFile("C:\\Daten\\vorhanden.txt", "vorhanden");
    }

    // What went amiss where the links lead: a file written where one led nowhere, an existing file
    // written.
    QStringList untouched() const {
        QStringList faults;
        if (QFileInfo::exists(outside.path() + "/geschrieben.txt"))
            faults << "a file appeared outside the root";
        if (QFileInfo::exists(root.native("C:\\fehlt")))
            faults << "a folder appeared inside the root";
        for (const QString& file :
             {outside.path() + "/vorhanden.txt", root.native("C:\\Daten\\vorhanden.txt")}) {
            if (bytesOf(file) != "vorhanden")
                faults << file + " holds " + QString::fromLatin1(bytesOf(file));
        }
        return faults;
    }

    static QByteArray bytesOf(const QString& native) {
        QFile f(native);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir outside;
};

} // namespace

// The names the program makes for its files in the temporary folder and the update-pack folder, met by
// the assembled program with something standing there: an item's file taken out for its copy
// (C:\Windows\Temp\handbuch.txt0.tmp.txt for handbuch.txt, the name chosen at the installation), a
// pack's data taken out under the pack's name with ".tmp" (kopie.vrk.tmp), and the pack's copy in the
// update-pack folder (kopie.vrk). With a link (to an existing file or leading nowhere, outside the root
// or inside it), a pipe or a folder there, the file goes to the next name and the installation
// succeeds; the entry at the name stays as it was, and nothing is written where a link leads.
TEST_F(TemporaryNamesTest, AProgramsFileTakesTheNextNameWhereAnythingButItsOldCopyStands) {
    PackBuilder()
        .info("Handbuch")
        .item(copyItem(1, "Handbuch", "handbuch.txt", "C:\\Ziel"))
        .writeVrk("C:\\u\\handbuch.vrk");
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QString updates = AppInfo::programFolder() + "\\Updates";
    ASSERT_TRUE(QDir().mkpath(root.native(updates)));
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, updates).stored());
    const struct Name {
        const char* what;
        QString vrk;
        QString taken;   // native
        QString copied;  // native: where the item's copy lands
        bool whileShown; // put there once the pack's contents show, else before the start
    } names[] = {
        {"an item's file", "C:\\u\\handbuch.vrk", root.native("C:\\Windows\\Temp\\handbuch.txt0.tmp.txt"),
         root.native("C:\\Ziel\\handbuch.txt"), true},
        {"a pack's data", "C:\\u\\kopie.vrk", root.native("C:\\Windows\\Temp\\kopie.vrk.tmp"),
         root.native("C:\\Ziel\\datei.txt"), false},
        {"a pack's copy", "C:\\u\\kopie.vrk", root.native(updates + "\\kopie.vrk"),
         root.native("C:\\Ziel\\datei.txt"), false},
    };
    for (const Name& n : names) {
        const PipeWatchdog watchdog(n.taken);
        for (const Standing& s : standings()) {
            SCOPED_TRACE(std::string(n.what) + ": " + s.what);
            // The copies of the rows before go: the pack's old copy is no thing standing at its name.
            ASSERT_TRUE(QDir(root.native(updates)).removeRecursively() &&
                        QDir().mkpath(root.native(updates)));
            QString before;
            const auto put = [&] {
                ASSERT_TRUE(s.put(n.taken));
                before = entryAt(n.taken);
            };
            if (!n.whileShown)
                put();
            const int frame = installWith(
                n.vrk, n.whileShown ? std::function<void()>(put) : [] {});
            EXPECT_EQ(frame, 3) << messages.join(" | ").toStdString();
            EXPECT_EQ(bytesOf(n.copied), "Inhalt");
            EXPECT_EQ(entryAt(n.taken), before);
            EXPECT_EQ(untouched(), QStringList());
            ASSERT_TRUE(QFile::remove(n.copied));
            if (QFileInfo(n.taken).isDir() && !QFileInfo(n.taken).isSymLink()) {
                ASSERT_TRUE(QDir(n.taken).removeRecursively());
            } else {
                ASSERT_TRUE(QFile::remove(n.taken));
            }
        }
    }
}

// The item's file is made new at the name chosen for it: a link to an existing file put at that name
// after it was chosen and before the file is opened (as another program may) takes none of the item's
// bytes. The item fails, the link stays as it was, and the file it leads to keeps its bytes.
TEST_F(TemporaryNamesTest, AnItemsFileIsMadeNewAtItsName) {
    PackBuilder()
        .info("Handbuch")
        .item(copyItem(1, "Handbuch", "handbuch.txt", "C:\\Ziel"))
        .writeVrk("C:\\u\\handbuch.vrk");
    const QString temp = root.native("C:\\Windows\\Temp");
    const QString taken = temp + "/handbuch.txt0.tmp.txt";
    const QString target = outside.path() + "/vorhanden.txt";
    const AtScopeEnd noHook([] { CdDrives::setOpeningFolderHook({}); });
    const int frame = installWith("C:\\u\\handbuch.vrk", [&] {
        CdDrives::setOpeningFolderHook([&](const QString& folder) {
            if (folder == temp && !QFileInfo::exists(taken) && !QFileInfo(taken).isSymLink())
                QFile::link(target, taken);
        });
    });
    CdDrives::setOpeningFolderHook({});
    EXPECT_EQ(frame, 4);
    EXPECT_EQ(QFileInfo(taken).symLinkTarget(), target);
    EXPECT_EQ(untouched(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Ziel\\handbuch.txt")));
}
