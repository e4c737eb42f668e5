/*
 * Tests modRes::unpackClips, which writes two animation resources to fixed paths under a TestRoot.
 * It logs one line per file it writes and leaves alone any path that already exists or cannot be
 * written. The tests also check that the written files decode as looping 12-frame animations. Each
 * test gets a fresh root and a recording log from the fixture.
 */
#include "UiTestApp.h"
#include "builders/TestRoot.h"
#include "core/modRes.h"
#include "support/RecordingLog.h"

#include <QFile>
#include <QImage>
#include <QMovie>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    // Gives an empty array when the file cannot be opened, so a missing file never equals a
    // non-empty resource.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ClipsTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    TestRoot root;
    RecordingLog log;
    // These are initialised after root because root is declared first, and members initialise in
    // declaration order.
    const QString ff = root.native("C:\\Programme\\TalvoUpdate\\ff.tmp");
    const QString fm = root.native("C:\\Programme\\TalvoUpdate\\fm.tmp");
};

} // namespace

TEST_F(ClipsTest, WritesBothAnimationsWhenMissing) {
    modRes::unpackClips(&log);
    EXPECT_EQ(log.lines,
              (QStringList{"TS - avi-file findfile ausgepackt nach: C:\\Programme\\TalvoUpdate\\ff.tmp",
                           "TS - avi-file filemove ausgepackt nach: C:\\Programme\\TalvoUpdate\\fm.tmp"}));
    EXPECT_EQ(contents(ff), modRes::videoResource(101));
    EXPECT_EQ(contents(fm), modRes::videoResource(102));
    EXPECT_NE(modRes::videoResource(101), modRes::videoResource(102));
    // Resources 101 and 102 are the two clips; 103 has no data.
    EXPECT_TRUE(modRes::videoResource(103).isEmpty());
}

TEST_F(ClipsTest, AnExistingFileIsLeftAsItIs) {
    root.writeFile("C:\\Programme\\TalvoUpdate\\ff.tmp", "alt");
    modRes::unpackClips(&log);
    EXPECT_EQ(log.lines,
              QStringList{"TS - avi-file filemove ausgepackt nach: C:\\Programme\\TalvoUpdate\\fm.tmp"});
    // The existing file keeps its contents, and only fm.tmp is logged.
    EXPECT_EQ(contents(ff), "alt");
}

TEST_F(ClipsTest, AFileThatCannotBeWrittenStaysMissing) {
    // A folder of that name stands in the way of ff.tmp.
    root.makeDir("C:\\Programme\\TalvoUpdate\\ff.tmp");
    modRes::unpackClips(&log);
    EXPECT_EQ(log.lines,
              QStringList{"TS - avi-file filemove ausgepackt nach: C:\\Programme\\TalvoUpdate\\fm.tmp"});
}

TEST_F(ClipsTest, TheWrittenFilesPlayAsLoopingAnimations) {
    modRes::unpackClips(nullptr);
    for (const QString& path : {ff, fm}) {
        QMovie movie(path);
        ASSERT_TRUE(movie.isValid()) << path.toStdString();
        EXPECT_EQ(movie.frameCount(), 12);
        // A loop count of -1 means the animation repeats for ever.
        EXPECT_EQ(movie.loopCount(), -1); // for ever
        ASSERT_TRUE(movie.jumpToFrame(0));
        const QImage first = movie.currentImage();
        // Six steps from frame 0 end on frame 6, the middle of the 12 frames.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(movie.jumpToNextFrame());
        const QImage middle = movie.currentImage();

        EXPECT_EQ(first.size(), QSize(160, 48));
        EXPECT_NE(first, middle); // it moves
    }
}
