/*
 * Checks that drive letters mapped under HKEY_CURRENT_USER\Network in a TestRoot's registry file
 * are read back and used to turn UNC paths into folders below the root. The fixture writes three
 * mappings, then NetworkDrives::remotePath is checked per letter and MachineRoot::toNative on
 * paths on and off the mapped shares. A last test varies the share name's case with namePairs.
 */
#include "platform/NetworkDrives.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "platform/MachineRoot.h"
#include "support/NamePairs.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class NetworkDrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // X maps a plain share, y maps a deeper path padded with blanks, and Z holds a DWORD
        // rather than a string.
        RegFileBuilder()
            .key("HKEY_CURRENT_USER\\Network\\X")
            .sz("RemotePath", "\\\\server\\share")
            .key("HKEY_CURRENT_USER\\Network\\y")
            .sz("RemotePath", "  \\\\server\\share\\deep  ")
            .key("HKEY_CURRENT_USER\\Network\\Z")
            .dword("RemotePath", 7)
            .writeTo(root.registryFile());
        // The existing "Dir" lets both "dir" and "DIR" in the UNC cases reach this folder, spelled
        // as it exists.
        QDir().mkpath(root.dir() + "/drive_x/Dir");
    }
    TestRoot root;
};

TEST_F(NetworkDrivesTest, RemotePathOfADriveLetter) {
    EXPECT_EQ(NetworkDrives::remotePath(u'X'), QStringLiteral("\\\\server\\share"));
    EXPECT_EQ(NetworkDrives::remotePath(u'x'), QStringLiteral("\\\\server\\share"));
    // The lower-case key y still answers for 'Y', and the blanks around its RemotePath are
    // dropped.
    EXPECT_EQ(NetworkDrives::remotePath(u'Y'), QStringLiteral("\\\\server\\share\\deep"));
    EXPECT_EQ(NetworkDrives::remotePath(u'Z'), QString()); // not a text
    EXPECT_EQ(NetworkDrives::remotePath(u'C'), QString());
    EXPECT_EQ(NetworkDrives::remotePath(u'1'), QString());
}

TEST_F(NetworkDrivesTest, UncPathsTranslateThroughTheMappedDrive) {
    struct Case {
        QString path;
        QString expected;
    };
    // "\\server\share\deep\a" matches both X and y. y's longer prefix sends it to drive_y/a, not
    // drive_x/deep/a. "shared" does not match X's "share", and a path on no mapped share goes to
    // unc/<server>/<share>.
    const Case cases[] = {
        {"\\\\server\\share\\dir\\f.mdb", root.dir() + "/drive_x/Dir/f.mdb"},
        {"\\\\SERVER\\Share\\DIR", root.dir() + "/drive_x/Dir"},
        {"\\\\server\\share", root.dir() + "/drive_x"},
        {"\\\\server\\share\\deep\\a", root.dir() + "/drive_y/a"},      // the longest mapping wins
        {"\\\\server\\shared\\a", root.dir() + "/unc/server/shared/a"}, // not the same share
        {"\\\\other\\share\\a", root.dir() + "/unc/other/share/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineRoot::toNative(c.path), c.expected) << c.path.toStdString();
}

// A network path reaches a mapped drive where Windows would take its share for the mapped one, each
// character upper-cased on its own; else it lies in <root>/unc.
TEST(NetworkDrives, AShareIsTheMappedOneWhereWindowsTakesItsNameForIt) {
    TestRoot root;
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        // Each pair writes a registry file that maps only W.
        RegFileBuilder()
            .key("HKEY_CURRENT_USER\\Network\\W")
            .sz("RemotePath", "\\\\server\\" + c.name)
            .writeTo(root.registryFile());
        // On a match the rest "a" goes below drive_w. Otherwise the asked spelling is kept under
        // unc/server.
        EXPECT_EQ(MachineRoot::toNative("\\\\server\\" + c.asked + "\\a"),
                  c.same ? root.dir() + "/drive_w/a" : root.dir() + "/unc/server/" + c.asked + "/a");
    }
}

} // namespace
