#include "ui/AnimationControl.h"
#include "UiTestApp.h"
#include "builders/TestRoot.h"
#include "core/modRes.h"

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
