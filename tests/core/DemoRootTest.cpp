// The demo machine holds what the README describes and nothing its builders leave behind on the way.
#include "builders/PackBuilder.h"
#include "builders/TestRoot.h"
#include "support/DemoRootBuild.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

// Every file, link and folder below `folder`, relative to it and sorted, one a line; folders end
// in "/".
std::string entries(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        found << QDir(folder).relativeFilePath(info.filePath()) +
                     (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    found.sort();
    return found.join(u'\n').toStdString();
}

} // namespace

TEST(DemoRootTest, AFreshDemoRootHoldsOnlyWhatTheReadmeLists) {
    const DemoRootBuild demo(QStringLiteral(TALVO_DEMO_ROOT), QStringLiteral(TALVO_PROGRAM));
    ASSERT_EQ(demo.error().toStdString(), "");
    const QStringList expected{
        // the update CD with its two packs
        "cdrom/", "cdrom/Update/", "cdrom/Update/rnv_handbuch.vrk", "cdrom/Update/rnv_herbst.vrk",
        "cdrom/update.inf",
        // Lumora Classic 11.1 with its product database
        "drive_c/", "drive_c/Lumora/", "drive_c/Lumora/Daten/", "drive_c/Lumora/Daten/k7.mdb",
        "drive_c/Lumora/Rezepte/", "drive_c/Lumora/Substanzen/", "drive_c/Lumora/k7.exe",
        "drive_c/Lumora/system.mdw",
        // Fontel 1.2 and Orbel3
        "drive_c/Programme/", "drive_c/Programme/Fontel/", "drive_c/Programme/Fontel/Fontel.exe",
        "drive_c/Programme/Orbel3/", "drive_c/Programme/Orbel3/Orbel3.exe",
        // the program: its file, account, install log, workgroup file and update-pack folder
        "drive_c/Programme/TalvoUpdate/", "drive_c/Programme/TalvoUpdate/TalvoUpdate.exe",
        "drive_c/Programme/TalvoUpdate/Updates/", "drive_c/Programme/TalvoUpdate/account",
        "drive_c/Programme/TalvoUpdate/install.mdb", "drive_c/Programme/TalvoUpdate/system.mdw",
        // the Windows folders and the products' settings file
        "drive_c/Windows/", "drive_c/Windows/K7.INI", "drive_c/Windows/System32/", "drive_c/Windows/Temp/",
        // the settings
        "registry.reg", "registry.reg.lock",
        // the update service's folder: its index and two packs
        "service/", "service/index.txt", "service/rnv_nachtrag.vrk", "service/rnv_winter.vrk"};
    EXPECT_EQ(entries(demo.root()), expected.join(u'\n').toStdString());
}

TEST(DemoRootTest, AZippedPackLeavesNothingButItselfInTheRoot) {
    TestRoot root;
    PackBuilder().info("Leer").writeVrk("C:\\Packs\\leer.vrk");
    EXPECT_EQ(entries(root.dir()),
              "drive_c/\ndrive_c/Packs/\ndrive_c/Packs/leer.vrk\ndrive_c/Programme/\n"
              "drive_c/Programme/TalvoUpdate/\ndrive_c/Windows/\ndrive_c/Windows/System32/\n"
              "drive_c/Windows/Temp/");
}
