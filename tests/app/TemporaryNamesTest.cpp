#include "AppFixture.h"
#include "builders/PackBuilder.h"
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

// The names the program makes for its temporary files, met by the assembled program with something
// already standing there: a link that leads nowhere (outside the root or inside it), a pipe, a folder.
// A name counts as free only where nothing stands, so the program takes the next one and makes its
// file new there; what stood at the name stays as it was, and nothing appears where a link leads.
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

    QTemporaryDir outside;
};

} // namespace

// An item's file taken out into the temporary folder for its copy (C:\Windows\Temp\handbuch.txt0.tmp.txt
// for handbuch.txt): with a link that leads nowhere, a pipe or a folder at that name, the item's bytes
// go to the next name, the copy is made and the installation succeeds; the entry at the name stays,
// and no file appears where the link leads.
TEST_F(TemporaryNamesTest, AnItemsTemporaryFileTakesTheNextNameWhereAnythingStands) {
    PackBuilder()
        .info("Handbuch")
        .item(copyItem(1, "Handbuch", "handbuch.txt", "C:\\Ziel"))
        .writeVrk("C:\\u\\handbuch.vrk");
    const QString taken = root.native("C:\\Windows\\Temp\\handbuch.txt0.tmp.txt");
    const PipeWatchdog watchdog(taken);
    for (const Standing& s : standings()) {
        SCOPED_TRACE(s.what);
        QString before;
        const int frame = installWith("C:\\u\\handbuch.vrk", [&] {
            ASSERT_TRUE(s.put(taken));
            before = entryAt(taken);
        });
        EXPECT_EQ(frame, 3) << messages.join(" | ").toStdString();
        QFile copied(root.native("C:\\Ziel\\handbuch.txt"));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), "Inhalt");
        copied.close();
        EXPECT_EQ(entryAt(taken), before);
        EXPECT_FALSE(QFileInfo::exists(outside.path() + "/geschrieben.txt"));
        EXPECT_FALSE(QFileInfo::exists(root.native("C:\\fehlt")));
        ASSERT_TRUE(QFile::remove(copied.fileName()));
        if (QFileInfo(taken).isDir()) {
            ASSERT_TRUE(QDir(taken).removeRecursively());
        } else {
            ASSERT_TRUE(QFile::remove(taken));
        }
    }
}

// A pack's data taken out of the pack into the temporary folder under the pack's name with ".tmp"
// (C:\Windows\Temp\kopie.vrk.tmp): with a link that leads nowhere, a pipe or a folder at that name, the
// data goes to the next name and the pack installs; the entry at the name stays, and no file appears
// where the link leads.
TEST_F(TemporaryNamesTest, APacksTemporaryDataTakesTheNextNameWhereAnythingButItsOldCopyStands) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    const QString taken = root.native("C:\\Windows\\Temp\\kopie.vrk.tmp");
    const PipeWatchdog watchdog(taken);
    for (const Standing& s : standings()) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.put(taken));
        const QString before = entryAt(taken);
        const int frame = installWith("C:\\u\\kopie.vrk", [] {});
        EXPECT_EQ(frame, 3) << messages.join(" | ").toStdString();
        QFile copied(root.native("C:\\Ziel\\datei.txt"));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), "Inhalt");
        copied.close();
        EXPECT_EQ(entryAt(taken), before);
        EXPECT_FALSE(QFileInfo::exists(outside.path() + "/geschrieben.txt"));
        EXPECT_FALSE(QFileInfo::exists(root.native("C:\\fehlt")));
        ASSERT_TRUE(QFile::remove(copied.fileName()));
        if (QFileInfo(taken).isDir()) {
            ASSERT_TRUE(QDir(taken).removeRecursively());
        } else {
            ASSERT_TRUE(QFile::remove(taken));
        }
    }
}
