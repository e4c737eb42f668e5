#include "ui/AnimationControl.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"
#include "core/modRes.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"

#include <QDir>
#include <QFile>
#include <QMovie>

#include <gtest/gtest.h>

TEST(AnimationControl, PlaysTheUnpackedClipsAndRefusesOtherFiles) {
    ensureApplication();
    TestRoot root;
    modRes::unpackClips(nullptr);
    root.writeFile("C:\\Programme\\TalvoUpdate\\kein.tmp", "kein Bild");
    AnimationControl ani("aniPrepare", nullptr);
    for (const char* clip : {"C:\\Programme\\TalvoUpdate\\ff.tmp", "c:\\programme\\talvoupdate\\FM.TMP"}) {
        ASSERT_TRUE(ani.open(clip)) << clip;
        EXPECT_TRUE(ani.isPlaying());
        ASSERT_NE(ani.movie(), nullptr);
        EXPECT_EQ(ani.movie()->frameCount(), 12);
    }
    ani.stop();
    EXPECT_FALSE(ani.isPlaying());
    EXPECT_FALSE(ani.open("C:\\Programme\\TalvoUpdate\\kein.tmp"));
    EXPECT_FALSE(ani.open("C:\\Programme\\TalvoUpdate\\fehlt.tmp"));
    EXPECT_FALSE(ani.isPlaying());
}

// A clip that is no regular file of bounded size (a pipe with or without a writer, a link to a device
// of endless zeros, a folder, a file beyond the bound) is not played: nothing waits or reads without
// end. In a process of its own with a watchdog and little memory to spare.
TEST(AnimationControl, AClipThatIsNoFileToReadIsNotPlayed) {
    expectNoFaultsInAWatchedProcess([](QStringList& faults) {
        ensureApplication();
        TestRoot root;
        AnimationControl ani("aniPrepare", nullptr);
        const QString clip = "C:\\Programme\\TalvoUpdate\\ff.tmp";
        OddFiles odd;
        for (const OddFiles::Kind& kind : odd.kinds(qint64(16) << 20)) {
            const QString native = root.native(clip);
            QFile::remove(native);
            QDir(native).removeRecursively();
            if (!kind.make(native))
                faults << QStringLiteral("%1: not made").arg(kind.what);
            else if (ani.open(clip) || ani.isPlaying())
                faults << QStringLiteral("%1: played").arg(kind.what);
        }
    });
}
