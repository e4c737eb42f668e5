/*
 * Checks RealPath::of, which walks a path part by part, following symlinks, and RealPath::entryOf,
 * which splits a path into its folder and last name. The first test builds a tree holding a folder
 * link, relative and absolute dangling links, a link that climbs out and a self-loop. Each case
 * gives the path reached (or none) and whether a dangling link was crossed.
 */
#include "platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The walk follows each link where it stands and applies ".." from the folder the link reached, as
// the kernel does; what does not exist is kept as spelled, and a link on the way whose target is
// missing is told.
TEST(RealPath, FollowsEachLinkThenClimbsFromWhereItLed) {
    QTemporaryDir place;
    // Resolving the temporary folder's own links makes p the form the walk reports, so paths built
    // from p compare equal.
    const QString p = QDir(place.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(p + "/cd/sub/tief"));
    ASSERT_TRUE(QDir().mkpath(p + "/c"));
    ASSERT_TRUE(QFile::link(p + "/cd/sub", p + "/c/linkcdsub"));
    // The target is relative to c. linkcdsub leads to cd/sub, and ".." from there gives cd, so the
    // missing result is cd/newC, not c/newC.
    ASSERT_TRUE(QFile::link("linkcdsub/../newC", p + "/c/lexdang"));
    // cdsubL is created only after this link, so the target path is resolved only when the walk
    // follows it, reaching cd/newD.
    ASSERT_TRUE(QFile::link(p + "/cdsubL/../newD", p + "/c/absdang"));
    ASSERT_TRUE(QFile::link(p + "/cd/sub", p + "/cdsubL"));
    ASSERT_TRUE(QFile::link("tief", p + "/cd/sub/rel"));
    // Read from cd/sub, "../../c" reaches p/c, so a following "linkcdsub" returns to cd/sub.
    ASSERT_TRUE(QFile::link("../../c", p + "/cd/sub/zurueck"));
    // The link names itself, so following it never ends and the walk reaches nothing.
    ASSERT_TRUE(QFile::link("schleife", p + "/c/schleife"));
    struct Case {
        const char* what;
        QString path;
        QString reached; // empty: nothing is reached
        bool throughDanglingLink;
    };
    const Case cases[] = {
        {"a plain folder", p + "/cd/sub", p + "/cd/sub", false},
        {"a missing last part, kept", p + "/c/neu.txt", p + "/c/neu.txt", false},
        {"missing parts, kept as spelled", p + "/c/a/b/../x", p + "/c/a/x", false},
        {"\"..\" after a link climbs from where it led", p + "/c/linkcdsub/../x", p + "/cd/x", false},
        {"a relative dangling link with \"..\" after a link", p + "/c/lexdang", p + "/cd/newC", true},
        {"an absolute dangling link with \"..\" after a link", p + "/c/absdang", p + "/cd/newD", true},
        {"below a dangling link", p + "/c/lexdang/a", p + "/cd/newC/a", true},
        {"a relative link from its own folder", p + "/c/linkcdsub/rel", p + "/cd/sub/tief", false},
        {"a link whose \"..\" leaves the CD", p + "/cd/sub/zurueck/linkcdsub", p + "/cd/sub", false},
        {"\".\" and doubled slashes", p + "/c/.//linkcdsub/./tief", p + "/cd/sub/tief", false},
        {"\"..\" above the top stays at the top", "/../.." + p + "/c", p + "/c", false},
        {"a loop", p + "/c/schleife", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<RealPath::Reach> reach = RealPath::of(c.path);
        // Only the loop case expects no result.
        ASSERT_EQ(reach.has_value(), !c.reached.isEmpty());
        if (!reach)
            continue;
        EXPECT_EQ(reach->path(), c.reached);
        EXPECT_EQ(reach->throughDanglingLink, c.throughDanglingLink);
        // Whatever is reached, the part reported as existing is on disk.
        EXPECT_TRUE(QFileInfo(reach->existing).exists());
    }
    // A relative path starts at the current folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(p + "/c"));
    const std::optional<RealPath::Reach> relative = RealPath::of("linkcdsub/../y");
    // The current folder is restored before any check that could end the test.
    QDir::setCurrent(before);
    ASSERT_TRUE(relative.has_value());
    // From p/c, linkcdsub leads to cd/sub, and ".." climbs to cd.
    EXPECT_EQ(relative->path(), p + "/cd/y");
}

TEST(RealPath, AnEntryIsANameInItsFolder) {
    struct Case {
        QString path;
        QString folder; // empty: no entry
        QString name;
    };
    // A trailing slash is dropped, and a bare name lies in ".". The root and paths ending in "."
    // or ".." have no entry.
    const Case cases[] = {
        {"/a/b", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/b", "/", "b"}, {"b", ".", "b"},
        {"/", "", ""},       {"/a/..", "", ""},    {"/a/.", "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<RealPath::Entry> entry = RealPath::entryOf(c.path);
        ASSERT_EQ(entry.has_value(), !c.folder.isEmpty()) << c.path.toStdString();
        if (entry) {
            EXPECT_EQ(entry->folder, c.folder);
            EXPECT_EQ(entry->name, c.name);
        }
    }
}
