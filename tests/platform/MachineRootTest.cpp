#include "platform/MachineRoot.h"
#include "builders/TestRoot.h"
#include "platform/CdDrives.h"
#include "support/BindMount.h"
#include "support/FileIdentity.h"
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A CD drive (a folder named in TALVO_CDROM) with its folder "Update", and a folder of the host,
// both outside the machine root, for as long as the object lives.
struct CdBesideTheHost {
    CdBesideTheHost() {
        EXPECT_TRUE(QDir().mkpath(cd + "/Update"));
        EXPECT_TRUE(QDir().mkpath(host));
        cdDrives.set(QFile::encodeName(cd));
    }
    CdBesideTheHost(const CdBesideTheHost&) = delete;
    CdBesideTheHost& operator=(const CdBesideTheHost&) = delete;

    QTemporaryDir place;
    const QString cd = place.filePath("cd");
    const QString host = place.filePath("host");
    const EnvironmentVariable cdDrives{"TALVO_CDROM"};
};

} // namespace

TEST(MachineRoot, RootComesFromOverrideThenEnvironment) {
    TestRoot root;
    EXPECT_EQ(MachineRoot::rootDir(), root.dir());
    MachineRoot::setRootDir(QString());
    EXPECT_EQ(MachineRoot::rootDir(), QDir::cleanPath(root.dir())); // from TALVO_ROOT
    const EnvironmentVariable rootVariable("TALVO_ROOT", "/tmp/elsewhere/");
    EXPECT_EQ(MachineRoot::rootDir(), QStringLiteral("/tmp/elsewhere"));
    rootVariable.unset();
    EXPECT_EQ(MachineRoot::rootDir(), QDir::homePath() + QStringLiteral("/.local/share/talvo-update"));
}

TEST(MachineRoot, TranslatesWindowsPaths) {
    TestRoot root;
    QDir(root.dir()).mkpath(QStringLiteral("drive_c/Programme/Lumora/Data"));
    QDir(root.dir()).mkpath(QStringLiteral("drive_d/Update"));
    const QString r = root.dir();
    struct Case {
        const char* windows;
        QString native;
    };
    const Case cases[] = {
        {"C:\\Programme\\Lumora\\Data", r + "/drive_c/Programme/Lumora/Data"},
        // Existing components are found whatever their case; the drive letter too.
        {"c:\\PROGRAMME\\lumora\\data\\K7.MDB", r + "/drive_c/Programme/Lumora/Data/K7.MDB"},
        {"D:\\update\\pack.vrk", r + "/drive_d/Update/pack.vrk"},
        // Missing components keep their spelling, and so does everything after them.
        {"C:\\Neu\\Programme", r + "/drive_c/Neu/Programme"},
        {"C:/Programme/lumora", r + "/drive_c/Programme/Lumora"},
        {"C:\\Programme\\.\\Lumora\\\\Data\\..\\x", r + "/drive_c/Programme/Lumora/x"},
        // ".." never climbs out of the drive.
        {"C:\\..\\..\\etc\\passwd", r + "/drive_c/etc/passwd"},
        {"C:\\", r + "/drive_c"},
        {"\\Windows", r + "/drive_c/Windows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineRoot::toNative(QString::fromUtf8(c.windows)), c.native) << c.windows;
}

TEST(MachineRoot, NoPathReachesOutsideTheRoot) {
    TestRoot root;
    QDir(root.dir()).mkpath(QStringLiteral("drive_c/Programme/TalvoUpdate"));
    const QString r = root.dir();
    const QString program = r + "/drive_c/Programme/TalvoUpdate";
    struct Case {
        QString path;
        QString native;
    };
    const Case cases[] = {
        // Relative paths lie below the program folder, and ".." stops at the drive's folder.
        {"", program},
        {"x\\y", program + "/x/y"},
        {"..\\x", r + "/drive_c/Programme/x"},
        {"..\\..\\x", r + "/drive_c/x"},
        {"..\\..\\..\\..\\etc\\passwd", r + "/drive_c/etc/passwd"},
        {"C:..\\..\\x", r + "/drive_c/x"},
        // Rooted paths lie on C:.
        {"\\..\\..\\x", r + "/drive_c/x"},
        {"\\Programme\\TalvoUpdate", program},
        // Network paths stay in the folder of unmapped shares.
        {"\\\\srv\\share\\..\\..\\..\\x", r + "/unc/x"},
        {"//srv/share/a", r + "/unc/srv/share/a"},
        // A POSIX path outside the root is a rooted Windows path on C:.
        {"/usr/share/x", r + "/drive_c/usr/share/x"},
        {"/", r + "/drive_c"},
        {"/../etc/passwd", r + "/drive_c/etc/passwd"},
        {QDir::homePath() + "/.bashrc", r + "/drive_c" + QDir::homePath() + "/.bashrc"},
        // A native path inside the root stays, cleaned; one that climbs out of it does not.
        {r + "/drive_c/Programme/./TalvoUpdate/", program},
        {r + "/registry.reg", r + "/registry.reg"},
        {r + "/drive_c/../drive_d/x", r + "/drive_d/x"},
        {r + "/drive_c/../../elsewhere/x", r + "/drive_c" + QFileInfo(r).path() + "/elsewhere/x"},
        {r + "x/drive_c", r + "/drive_c" + r + "x/drive_c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MachineRoot::toNative(c.path), c.native) << c.path.toStdString();
        EXPECT_TRUE(MachineRoot::isInsideMachine(MachineRoot::toNative(c.path))) << c.path.toStdString();
    }
}

TEST(MachineRoot, NativePathsInACdDriveFolderStay) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir cd; // a CD drive's folder lies outside the root
    QTemporaryDir other;
    cdDrives.set(QFile::encodeName(cd.path()));
    EXPECT_EQ(MachineRoot::toNative(cd.path() + "/Update/a.vrk"), cd.path() + "/Update/a.vrk");
    EXPECT_TRUE(MachineRoot::isInsideMachine(cd.path()));
    EXPECT_FALSE(MachineRoot::isInsideMachine(other.path() + "/a.vrk"));
    EXPECT_FALSE(MachineRoot::isInsideMachine(cd.path() + "/../x"));
    EXPECT_EQ(MachineRoot::toNative(other.path() + "/a.vrk"),
              root.dir() + "/drive_c" + other.path() + "/a.vrk");
    cdDrives.unset();
    EXPECT_EQ(MachineRoot::toNative(cd.path() + "/a.vrk"), root.dir() + "/drive_c" + cd.path() + "/a.vrk");
}

// A byte of a pack's text that was no UTF-8 (its stand-in, U+DC00 + the byte) names the character
// Windows reads it as, spelled in UTF-8 and matched without regard to case like any other; a name that
// is UTF-8 already stays as it is, and half of a real character is no stand-in.
TEST(MachineRoot, AStandInForAPacksByteNamesItsCodePageCharacter) {
    TestRoot root;
    QDir(root.dir()).mkpath(QStringLiteral("drive_c/Ziel/d\u00E8st"));
    const QString r = root.dir();
    const QString stand = QString(QChar(0xDCE9));
    const struct Case {
        QString path;
        QString native;
    } cases[] = {
        {"C:\\Ziel\\f" + stand + ".txt", r + "/drive_c/Ziel/f\u00E9.txt"},
        {"C:\\Ziel\\f\u00E9.txt", r + "/drive_c/Ziel/f\u00E9.txt"},
        {"C:\\ZIEL\\D" + QString(QChar(0xDCC8)) + "ST\\x", r + "/drive_c/Ziel/d\u00E8st/x"},
        {"C:\\Ziel\\\u20AC" + QString(QChar(0xDC80)), r + "/drive_c/Ziel/\u20AC\u20AC"},
        {r + "/drive_c/Ziel/g" + stand, r + "/drive_c/Ziel/g\u00E9"},
        {"C:\\Ziel\\" + QString::fromUcs4(U"\U00010C80"),
         r + "/drive_c/Ziel/" + QString::fromUcs4(U"\U00010C80")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineRoot::toNative(c.path), c.native) << c.path.toStdString();
    EXPECT_EQ(MachineRoot::onDrive(r + "/drive_c", "\\ziel\\d" + QString(QChar(0xDCE8)) + "st"),
              r + "/drive_c/Ziel/d\u00E8st");
}

TEST(MachineRoot, PrefersTheExactSpellingWhenTwoEntriesDifferOnlyInCase) {
    TestRoot root;
    QDir(root.dir()).mkpath(QStringLiteral("drive_c/data"));
    QDir(root.dir()).mkpath(QStringLiteral("drive_c/DATA"));
    EXPECT_EQ(MachineRoot::toNative(QStringLiteral("C:\\DATA")), root.dir() + "/drive_c/DATA");
    EXPECT_EQ(MachineRoot::toNative(QStringLiteral("C:\\data")), root.dir() + "/drive_c/data");
}

TEST(MachineRoot, TranslatesNativePathsBack) {
    TestRoot root;
    const QString r = root.dir();
    EXPECT_EQ(MachineRoot::toWindows(r + "/drive_x/a/b"), QStringLiteral("X:\\a\\b"));
    EXPECT_EQ(MachineRoot::toWindows(r + "/drive_c"), QStringLiteral("C:\\"));
    EXPECT_EQ(MachineRoot::toWindows(r + "/drive_cx/a"), r + "/drive_cx/a");
    EXPECT_EQ(MachineRoot::toWindows(QStringLiteral("/usr/bin")), QStringLiteral("/usr/bin"));
    EXPECT_EQ(MachineRoot::toNative(MachineRoot::toWindows(r + "/drive_c/Windows/Temp")),
              r + "/drive_c/Windows/Temp");
}

TEST(MachineRoot, CdDrivesTakeTheLettersFromD) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QDir(root.dir()).mkpath(QStringLiteral("cd1/Update"));
    QDir(root.dir()).mkpath(QStringLiteral("cd2"));
    cdDrives.set(QFile::encodeName(root.dir() + "/cd1:" + root.dir() + "/cd2/"));
    const QList<CdDrives::Drive> drives = CdDrives::list();
    ASSERT_GE(drives.size(), 2);
    EXPECT_EQ(drives[0].letter, u'D');
    EXPECT_EQ(drives[0].folder, root.dir() + "/cd1");
    EXPECT_EQ(drives[1].letter, u'E');
    EXPECT_EQ(drives[1].folder, root.dir() + "/cd2");
    EXPECT_EQ(MachineRoot::toNative("d:\\update\\a.vrk"), root.dir() + "/cd1/Update/a.vrk");
    EXPECT_EQ(MachineRoot::toNative("E:\\"), root.dir() + "/cd2");
    EXPECT_EQ(MachineRoot::toWindows(root.dir() + "/cd1/Update"), "D:\\Update");
    EXPECT_EQ(MachineRoot::toWindows(root.dir() + "/cd2"), "E:\\");
    EXPECT_FALSE(CdDrives::folderOf(u'C').has_value());
    cdDrives.unset();
    // Without CD drives, D: is a folder of the root again (unless the machine has an optical mount).
    if (CdDrives::list().isEmpty()) {
        EXPECT_EQ(MachineRoot::toNative("D:\\x"), root.dir() + "/drive_d/x");
    }
}

// A native path has a Windows path only where the drive letter leads back to the same file: toNative
// of the answer names what the path names, or the path lies on no drive at all.
TEST(MachineRoot, ADriveLetterNamesOneFolder) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place; // the real root, a link to it, the CD and its link, a host folder
    const QString realRoot = place.filePath("real");
    const QString linkedRoot = place.filePath("link");
    const QString cd = place.filePath("cd");
    const QString linkedCd = place.filePath("cdlink");
    ASSERT_TRUE(QDir().mkpath(realRoot));
    ASSERT_TRUE(QFile::link(realRoot, linkedRoot));
    ASSERT_TRUE(QFile::link(cd, linkedCd));
    // The root is named by its link, as TALVO_ROOT may name it; so is the CD drive's folder.
    MachineRoot::setRootDir(linkedRoot);
    cdDrives.set(QFile::encodeName(linkedCd));
    // Every row names an existing file or folder, each one a different file.
    int n = 0;
    const auto write = [&n](const QString& native) {
        QDir().mkpath(QFileInfo(native).path());
        QFile f(native);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(++n)) > 0)
            << native.toStdString();
        return native;
    };
    const QString onC = write(realRoot + "/drive_c/Update/a.vrk");
    const QString onCd = write(cd + "/Update/a.vrk");
    const QString besideCd = write(realRoot + "/drive_d/Update/a.vrk"); // D: is the CD
    const QString onE = write(realRoot + "/drive_e/a.vrk");
    const QString upperC = write(realRoot + "/drive_C/Update/a.vrk");
    const QString service = write(realRoot + "/service/a.vrk");
    const QString registry = write(realRoot + "/registry.reg");
    const QString host = write(place.filePath("host/a.vrk"));
    // Links on the CD, as a CD or an image can carry them: to a host folder, to a file on C: and to a
    // file of the CD itself; and the user's own link on C: to a host folder.
    ASSERT_TRUE(QFile::link(place.filePath("host"), cd + "/Packs"));
    ASSERT_TRUE(QFile::link(onC, cd + "/vonC.vrk"));
    ASSERT_TRUE(QFile::link(onCd, cd + "/Update/b.vrk"));
    ASSERT_TRUE(QFile::link(place.filePath("host"), realRoot + "/drive_c/Host"));
    ASSERT_TRUE(QFile::link(cd + "/Update/fehlt.vrk", cd + "/Update/nirgends.vrk"));
    // Names that hold a backslash, each beside the file that its Windows name would name.
    const QString slashed = write(realRoot + "/drive_c/Update/a\\b.vrk");
    write(realRoot + "/drive_c/Update/a/b.vrk");
    const QString slashedFolder = write(realRoot + "/drive_c/Update\\a/b.vrk");
    const QString slashedOnCd = write(cd + "/Update/a\\b.vrk");
    write(cd + "/Update/a/b.vrk");
    struct Case {
        const char* what;
        QString path;
        bool onDrive;
    };
    const Case cases[] = {
        {"a file on C: by the root's link", linkedRoot + "/drive_c/Update/a.vrk", true},
        {"a file on C: by the root's real path", onC, true},
        {"C:'s folder by the root's real path", realRoot + "/drive_c", true},
        {"a file on the CD by its real path", onCd, true},
        {"a file on the CD by the drive's link", linkedCd + "/Update/a.vrk", true},
        {"the CD drive's folder", linkedCd, true},
        {"the CD drive's folder by its real path", cd, true},
        {"drive_d while D: is a CD drive", besideCd, false},
        {"drive_d by the root's link while D: is a CD drive", linkedRoot + "/drive_d/Update/a.vrk", false},
        {"drive_d itself while D: is a CD drive", realRoot + "/drive_d", false},
        {"a drive that is no CD drive", onE, true},
        {"drive_C beside drive_c", upperC, false},
        {"the root", linkedRoot, false},
        {"the root by its real path", realRoot, false},
        {"a folder of the root on no drive", service, false},
        {"the registry file", registry, false},
        {"a host file", host, false},
        {"a relative path", "drive_c/Update/a.vrk", false},
        {"a file that a link leads off the CD", linkedCd + "/Packs/a.vrk", false},
        {"that file by the CD's real path", cd + "/Packs/a.vrk", false},
        {"the link that leads off the CD", linkedCd + "/Packs", false},
        {"a link on the CD to a file on C:", linkedCd + "/vonC.vrk", false},
        {"a link on the CD to a file of the CD", linkedCd + "/Update/b.vrk", true},
        {"a link on the CD that leads nowhere", linkedCd + "/Update/nirgends.vrk", false},
        {"the user's link on C: to a host folder", linkedRoot + "/drive_c/Host/a.vrk", true},
        {"a name on C: that holds a backslash", slashed, false},
        {"a folder on C: whose name holds a backslash", slashedFolder, false},
        {"a name on the CD that holds a backslash", slashedOnCd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString windows = MachineRoot::toWindows(c.path);
        EXPECT_EQ(MachineRoot::isOnDrive(c.path), c.onDrive) << windows.toStdString();
        if (c.onDrive) {
            EXPECT_EQ(fileIdentity(MachineRoot::toNative(windows)), fileIdentity(c.path))
                << windows.toStdString();
            EXPECT_NE(fileIdentity(c.path), "missing");
        } else {
            EXPECT_EQ(windows, c.path);
        }
    }
}

// A CD drive's folder named through a link, as the system may name its CD drive, counts by the link
// and by its real path alike: a native path of either form is kept as it is and has the drive's
// letter. A relative folder is made absolute once, and stays the folder it named then.
TEST(MachineRoot, ACdDriveNamedThroughALinkCountsByItsLinkAndItsRealPath) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place;
    QTemporaryDir elsewhere;
    const QString cd = place.filePath("cdrom0");
    const QString linkedCd = place.filePath("cdrom");
    ASSERT_TRUE(QDir().mkpath(cd + "/Update"));
    ASSERT_TRUE(QFile::link(cd, linkedCd));
    const QString before = QDir::currentPath();
    struct Case {
        const char* what;
        QString cdrom; // TALVO_CDROM, read with `place` as the current folder
        QString path;
    };
    const Case cases[] = {
        {"the link, a path by the link", linkedCd, linkedCd + "/Update/a.vrk"},
        {"the link, a path by the real folder", linkedCd, cd + "/Update/a.vrk"},
        {"the link named relatively, a path by the link", "cdrom", linkedCd + "/Update/a.vrk"},
        {"the link named relatively, a path by the real folder", "./cdrom/", cd + "/Update/a.vrk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir::setCurrent(place.path()));
        cdDrives.set(QFile::encodeName(c.cdrom));
        CdDrives::makeFoldersAbsolute();
        // Later the program may stand anywhere: the drive stays where it was named.
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        EXPECT_EQ(CdDrives::folderOf(u'D'), std::optional<QString>(linkedCd));
        EXPECT_TRUE(MachineRoot::isNativePath(c.path));
        EXPECT_EQ(MachineRoot::toNative(c.path), c.path);
        EXPECT_TRUE(MachineRoot::isOnDrive(c.path));
        EXPECT_EQ(MachineRoot::toWindows(c.path), "D:\\Update\\a.vrk");
        EXPECT_EQ(MachineRoot::toNative("D:\\update\\a.vrk"), linkedCd + "/Update/a.vrk");
    }
    QDir::setCurrent(before);
}

// A folder is made one level at a time, as Windows makes one, and never as a drive's own folder: a
// drive that the machine does not have stays missing, and so does the folder of a CD drive.
TEST(MachineRoot, MakesNoDriveThatTheMachineDoesNotHave) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place;
    const QString missingCd = place.filePath("leer");
    cdDrives.set(QFile::encodeName(missingCd));
    const QString r = root.dir();
    struct Case {
        QString path;
        bool made;
    };
    const Case cases[] = {
        {"C:\\Neu", true},       {"\\Neu2", true}, {"C:\\Fehlt\\Tief", false},
        {"Q:\\", false},         {"q:", false},    {"Q:\\Update", false},
        {r + "/drive_q", false}, {"D:\\", false},  {"D:\\Update", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineRoot::makeFolder(c.path), c.made) << c.path.toStdString();
        EXPECT_EQ(QFileInfo(MachineRoot::toNative(c.path)).isDir(), c.made) << c.path.toStdString();
    }
    EXPECT_EQ(QDir(r).entryList({"drive_*"}, QDir::Dirs), QStringList{"drive_c"});
    EXPECT_FALSE(QFileInfo::exists(missingCd));
}

// Whether a path may be written: on a drive of the machine, and where a write reaches no CD, also
// through a link that the user made on another drive. Links to other folders stay followed.
TEST(MachineRoot, APathTakesFilesOnADriveWhereNoWriteReachesACd) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place; // outside the root: the CD, a host folder, the CD named through a link
    const QString cd = place.filePath("cd");
    const QString cdNamed = place.filePath("cdrom");
    const QString host = place.filePath("host");
    ASSERT_TRUE(QDir().mkpath(cd + "/Update"));
    ASSERT_TRUE(QDir().mkpath(host));
    ASSERT_TRUE(QFile::link(cd, cdNamed));
    const QString r = root.dir();
    const QString c = r + "/drive_c";
    root.makeDir("C:\\Update");
    ASSERT_TRUE(QFile::link(cd, c + "/cdlink"));
    ASSERT_TRUE(QFile::link(cd + "/Update", c + "/Update/cdupdate"));
    ASSERT_TRUE(QFile::link(cd + "/Update/neu.txt", c + "/zurcd.txt")); // its target is missing
    ASSERT_TRUE(QFile::link(c + "/cdlink/Update", c + "/kette"));       // a link to a link to the CD
    ASSERT_TRUE(QFile::link(host, c + "/hostlink"));
    ASSERT_TRUE(QFile::link(host + "/neu.txt", c + "/zumhost.txt"));
    ASSERT_TRUE(QFile::link(host, cd + "/weg")); // leads off the CD
    // A ".." after a link climbs from where the link led, as the kernel takes it.
    ASSERT_TRUE(QFile::link(cd + "/Update", c + "/linkcdsub"));
    ASSERT_TRUE(QFile::link(cd + "/Update", place.filePath("cdsubL")));
    ASSERT_TRUE(QFile::link("linkcdsub/../newC", c + "/lexdang"));
    ASSERT_TRUE(QFile::link(place.filePath("cdsubL") + "/../newD", c + "/absdang"));
    ASSERT_TRUE(QDir().mkpath(host + "/tief"));
    ASSERT_TRUE(QFile::link(host + "/tief", c + "/hosttief"));
    struct Case {
        QString path; // native, as the machine spells it
        bool takes;
    };
    for (const QString& cdrom : {cd, cdNamed}) {
        SCOPED_TRACE(cdrom.toStdString());
        cdDrives.set(QFile::encodeName(cdrom));
        const Case cases[] = {
            {c, true},
            {c + "/Update", true},
            {c + "/Fehlt/Tief/a.txt", true},
            {c + "/hostlink", true},
            {c + "/hostlink/neu.txt", true},
            {c + "/zumhost.txt", true},
            {r + "/drive_q/a.txt", true}, // a drive the machine lacks: nothing takes it, but no CD
            {cdrom, false},
            {cdrom + "/Update", false},
            {cdrom + "/Neu/a.txt", false},
            {cdrom + "/weg", false},
            {cd + "/Update/a.txt", false},
            {c + "/cdlink", false},
            {c + "/cdlink/Update/neu.txt", false},
            {c + "/cdlink/Neu/Tief", false},
            {c + "/Update/cdupdate/a.txt", false},
            {c + "/zurcd.txt", false},
            {c + "/kette/a.txt", false},
            {c + "/Update/../cdlink/x", false},
            {r, false},
            {r + "/registry.reg", false},
            {r + "/unc/srv/share", false},
            {r + "/drive_d/Update", false}, // beside the CD drive D:
            {host, false},
            {c + "/lexdang", false},
            {c + "/absdang", false},
            {c + "/linkcdsub/../x", false},
            {c + "/linkcdsub/../Neu/a.txt", false},
            {c + "/hosttief/../x", true},
        };
        for (const Case& row : cases)
            EXPECT_EQ(MachineRoot::takesFiles(row.path), row.takes) << row.path.toStdString();
        // Windows paths, as the machine finds them.
        EXPECT_FALSE(MachineRoot::takesFiles(MachineRoot::toNative("D:\\Update")));
        EXPECT_FALSE(MachineRoot::takesFiles(MachineRoot::toNative("c:\\CdLink\\update")));
        EXPECT_FALSE(MachineRoot::takesFiles(MachineRoot::toNative("\\\\srv\\share\\a")));
        EXPECT_TRUE(MachineRoot::takesFiles(MachineRoot::toNative("C:\\Hostlink\\a")));
        EXPECT_FALSE(MachineRoot::takesFiles(MachineRoot::toNative("C:\\lexdang")));
        EXPECT_FALSE(MachineRoot::takesFiles(MachineRoot::toNative("C:\\ABSDANG")));
    }
    // Nothing was made on the CD, nor beside it, by asking.
    EXPECT_FALSE(QFileInfo::exists(cd + "/newC"));
    EXPECT_FALSE(QFileInfo::exists(cd + "/newD"));
    // What stays on a CD is judged by the same walk: a ".." after a link on the CD that leads off it
    // climbs in the folder it led to.
    cdDrives.set(QFile::encodeName(cd));
    QFile onTheCd(cd + "/x");
    ASSERT_TRUE(onTheCd.open(QIODevice::WriteOnly));
    onTheCd.close();
    ASSERT_TRUE(QFile::link(host + "/tief", cd + "/Update/hinaus"));
    EXPECT_TRUE(CdDrives::staysOn(cd, cd + "/Update/../x"));
    EXPECT_FALSE(CdDrives::staysOn(cd, cd + "/Update/hinaus/../../x"));
    EXPECT_TRUE(CdDrives::staysOn(cd, cd + "/Update/hinaus/../../cd/x"));
}

// Windows' prefixes "\\?\" and "\\.\" name the path behind them, where that is a drive's path or,
// with "UNC\", a network path; anything else behind them stays a network name of its own.
TEST(MachineRoot, WindowsPathPrefixesNameThePathBehindThem) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir cd;
    ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
    cdDrives.set(QFile::encodeName(cd.path()));
    root.makeDir("C:\\Programme");
    const QString r = root.dir();
    struct Case {
        QString path;
        QString native;
    };
    const Case cases[] = {
        {"\\\\?\\C:\\Programme\\a.txt", r + "/drive_c/Programme/a.txt"},
        {"\\\\.\\c:\\programme", r + "/drive_c/Programme"},
        {"\\\\?\\D:\\Update", cd.path() + "/Update"},
        {"\\\\.\\d:\\update", cd.path() + "/Update"},
        {"//?/D:/Update", cd.path() + "/Update"},
        {"\\\\?\\D:", cd.path()},
        {"\\\\?\\C:\\..\\..\\x", r + "/drive_c/x"},
        {"\\\\?\\UNC\\srv\\share\\a", r + "/unc/srv/share/a"},
        {"\\\\?\\Volume{1234}\\a", r + "/unc/?/Volume{1234}/a"},
        {"\\\\.\\COM1", r + "/unc/COM1"},
        {"\\\\?\\CC:\\x", r + "/unc/?/CC:/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineRoot::toNative(c.path), c.native) << c.path.toStdString();
}

// A folder is made only where files may be written, and only under a name that Windows could give
// it; existing folders are found as before.
TEST(MachineRoot, MakesNoFolderWhereNoFilesGoNorUnderANameWindowsCannotHold) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place;
    const QString cd = place.filePath("cd");
    const QString host = place.filePath("host");
    ASSERT_TRUE(QDir().mkpath(cd + "/Update"));
    ASSERT_TRUE(QDir().mkpath(host));
    cdDrives.set(QFile::encodeName(cd));
    const QString r = root.dir();
    root.makeDir("C:\\Update");
    ASSERT_TRUE(QFile::link(cd, r + "/drive_c/cdlink"));
    ASSERT_TRUE(QFile::link(host, r + "/drive_c/hostlink"));
    struct Case {
        QString path;
        bool made;
    };
    const Case cases[] = {
        {"C:\\Neu", true},
        {"C:\\hostlink\\Neu", true},
        {"C:\\ Vorn", true},
        {"C:\\Update   ", false},
        {"C:\\Update.", false},
        {"C:\\?mega", false},
        {"C:\\a<b", false},
        {"C:\\a|b", false},
        {"C:\\a\"b", false},
        {"C:\\a*b", false},
        {"C:\\a\tb", false},
        // Device names, and a name that only looks like one.
        {"C:\\CON", false},
        {"C:\\AUX.txt", false},
        {"C:\\LPT1", false},
        {"C:\\Update\\com1.log", false},
        {"C:\\CONSOLE", true},
        {"C:\\cdlink\\Neu", false},
        {"C:\\CDLINK\\Update\\Neu", false},
        {"D:\\Neu", false},
        {"\\\\?\\D:\\Neu", false},
        {"\\\\srv\\share", false},
        {"\\\\srv", false},
        {r + "/Neu", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineRoot::makeFolder(c.path), c.made) << c.path.toStdString();
        EXPECT_EQ(QFileInfo(MachineRoot::toNative(c.path)).isDir(), c.made) << c.path.toStdString();
    }
    EXPECT_EQ(QDir(host).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Neu"});
    EXPECT_EQ(QDir(cd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Update"});
    EXPECT_EQ(QDir(cd + "/Update").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(r + "/unc"));
    EXPECT_FALSE(QFileInfo::exists(r + "/Neu"));
    // An existing folder is matched as before, without regard to case only.
    EXPECT_EQ(MachineRoot::toNative("C:\\update"), r + "/drive_c/Update");
    EXPECT_EQ(MachineRoot::toNative("C:\\Update   "), r + "/drive_c/Update   ");
}

// A file of a CD is read from the file that was opened, and that file is judged, not its path: a link
// on the CD that leads off it, or nowhere, is no file of the CD, also where the path has been changed
// since it was opened. A missing name is just missing, and links on a drive that is no CD lead where
// they lead.
TEST(MachineRoot, AFileOfACdIsJudgedByTheFileThatWasOpened) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir place; // the CD and a host folder, both outside the root
    const QString cd = place.filePath("cd");
    const QString linkedCd = place.filePath("cdlink");
    const QString host = place.filePath("host");
    const auto write = [](const QString& native, const QByteArray& text) {
        QDir().mkpath(QFileInfo(native).path());
        QFile f(native);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << native.toStdString();
        return native;
    };
    write(cd + "/Update/a.vrk", "CD");
    write(cd + "/Anderes/b.vrk", "CD anderes");
    write(host + "/h.vrk", "Rechner");
    write(host + "/Update/a.vrk", "Rechner Update");
    const QString onC = write(root.native("C:\\u\\c.vrk"), "C");
    ASSERT_TRUE(QFile::link(cd, linkedCd));
    ASSERT_TRUE(QFile::link(host + "/h.vrk", cd + "/Update/host.vrk"));
    ASSERT_TRUE(QFile::link(onC, cd + "/Update/vonC.vrk"));
    ASSERT_TRUE(QFile::link(cd + "/Anderes/b.vrk", cd + "/Update/b.vrk"));
    ASSERT_TRUE(QFile::link(cd + "/Update/fehlt.vrk", cd + "/Update/nirgends.vrk"));
    ASSERT_TRUE(QFile::link(host + "/fehlt.vrk", cd + "/Update/fort.vrk"));
    ASSERT_TRUE(QFile::link(host + "/Update", cd + "/Hinaus"));
    ASSERT_TRUE(QFile::link(host + "/h.vrk", root.native("C:\\u") + "/host.vrk"));
    ASSERT_TRUE(QFile::link(root.native("C:\\u") + "/fehlt.vrk", root.native("C:\\u") + "/nirgends.vrk"));
    cdDrives.set(QFile::encodeName(linkedCd));
    using Opening = MachineRoot::Opening;
    struct Case {
        const char* what;
        QString path; // a path of the machine
        Opening opening;
        QByteArray text; // read from the file opened
    };
    const Case cases[] = {
        {"a file of the CD", "D:\\Update\\a.vrk", Opening::Opened, "CD"},
        {"the same by its native path", linkedCd + "/Update/a.vrk", Opening::Opened, "CD"},
        {"the same by the CD's real path", cd + "/Update/a.vrk", Opening::Opened, "CD"},
        {"a link on the CD to a file of the CD", "D:\\Update\\b.vrk", Opening::Opened, "CD anderes"},
        {"a link on the CD to a host file", "D:\\Update\\host.vrk", Opening::OffTheCd, ""},
        {"the same by the CD's real path", cd + "/Update/host.vrk", Opening::OffTheCd, ""},
        {"a link on the CD to a file on C:", "D:\\Update\\vonC.vrk", Opening::OffTheCd, ""},
        {"a folder of the CD that is a link to a host folder", "D:\\Hinaus\\a.vrk", Opening::OffTheCd, ""},
        {"a link on the CD to a missing file of the CD", "D:\\Update\\nirgends.vrk", Opening::OffTheCd, ""},
        {"a link on the CD to a missing host file", "D:\\Update\\fort.vrk", Opening::OffTheCd, ""},
        {"a missing name on the CD", "D:\\Update\\fehlt.vrk", Opening::NotOpened, ""},
        {"a file on C:", "C:\\u\\c.vrk", Opening::Opened, "C"},
        {"the user's link on C: to a host file", "C:\\u\\host.vrk", Opening::Opened, "Rechner"},
        {"a link on C: that leads nowhere", "C:\\u\\nirgends.vrk", Opening::NotOpened, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString native = MachineRoot::toNative(c.path);
        QFile file;
        EXPECT_EQ(MachineRoot::openForReading(native, file), c.opening);
        EXPECT_EQ(file.isOpen(), c.opening == Opening::Opened);
        EXPECT_EQ(file.isOpen() ? file.readAll() : QByteArray(), c.text);
        EXPECT_EQ(MachineRoot::leadsOffACd(native), c.opening == Opening::OffTheCd);
    }

    // A path is judged by where it leads when it is asked (a file opened by it is judged by the file
    // that was opened: AFileSwappedBetweenItsOpeningAndItsJudgementIsJudgedAsOpened).
    const QString swapped = cd + "/Update/tausch.vrk";
    ASSERT_TRUE(QFile::link(host + "/h.vrk", swapped));
    EXPECT_FALSE(CdDrives::staysOn(linkedCd, swapped));
    ASSERT_TRUE(QFile::remove(swapped));
    write(swapped, "CD");
    EXPECT_TRUE(CdDrives::staysOn(linkedCd, swapped));
}

// A CD mounted again under another name (a bind mount) takes no files by that name either: the
// whole CD at a folder of C:, a part of it, and a drive whose folder is the CD. Nothing is made on
// the CD by asking or by making a folder; the drive takes files beside them as before.
TEST(MachineRoot, ACdMountedAgainUnderAnotherNameTakesNoFilesThere) {
    TestRoot root;
    const CdBesideTheHost machine;
    const QString& cd = machine.cd;
    const QString bindcd = root.makeDir("C:\\bindcd");
    const QString bindsub = root.makeDir("C:\\bindsub");
    const QString e = root.dir() + "/drive_e";
    ASSERT_TRUE(QDir().mkpath(e));
    BindMount whole(cd, bindcd);
    if (!whole.mounted())
        GTEST_SKIP() << whole.whyNot().toStdString();
    BindMount part(cd + "/Update", bindsub);
    BindMount drive(cd, e);
    ASSERT_TRUE(part.mounted() && drive.mounted());
    struct Case {
        QString path;
        bool takes;
    };
    const Case cases[] = {
        {"C:\\bindcd", false},
        {"C:\\bindcd\\a.txt", false},
        {"C:\\bindcd\\Update\\a.txt", false},
        {"C:\\bindsub\\a.txt", false},
        {"E:\\", false},
        {"E:\\Update\\a.txt", false},
        {"C:\\a.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineRoot::takesFiles(MachineRoot::toNative(c.path)), c.takes) << c.path.toStdString();
    for (const char* folder : {"C:\\bindcd\\newdir", "C:\\bindsub\\newdir", "E:\\newdir"})
        EXPECT_FALSE(MachineRoot::makeFolder(folder)) << folder;
    EXPECT_TRUE(MachineRoot::makeFolder("C:\\newdir"));
    EXPECT_EQ(QDir(cd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Update"});
    EXPECT_EQ(QDir(cd + "/Update").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// What is judged of a CD's file is the file that was opened, also where its path is swapped between
// the opening and the judgement: a link to a host file opened and then swapped for a file of the CD
// is still the host's file, and a file of the CD opened and then swapped for a link off the CD is
// still the CD's. Where the system's record of open files cannot be read, nothing opened can be
// judged: it is said so, rather than that the file leads off the CD.
TEST(MachineRoot, AFileSwappedBetweenItsOpeningAndItsJudgementIsJudgedAsOpened) {
    TestRoot root;
    const CdBesideTheHost machine;
    const QString& cd = machine.cd;
    const QString& host = machine.host;
    const auto write = [](const QString& native, const QByteArray& text) {
        QFile f(native);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << native.toStdString();
    };
    write(host + "/h.vrk", "Rechner");
    const QString swapped = cd + "/Update/tausch.vrk";
    const auto makeCdFile = [&] {
        QFile::remove(swapped);
        write(swapped, "CD");
    };
    const auto makeLinkOff = [&] {
        QFile::remove(swapped);
        ASSERT_TRUE(QFile::link(host + "/h.vrk", swapped));
    };
    using Opening = MachineRoot::Opening;
    struct Case {
        const char* what;
        std::function<void()> before;  // what the path is when it is opened
        std::function<void()> between; // what it becomes before the judgement
        Opening opening;
        QByteArray text;
    };
    const Case cases[] = {
        {"a link off the CD, swapped for a file of the CD", makeLinkOff, makeCdFile, Opening::OffTheCd, ""},
        {"a file of the CD, swapped for a link off the CD", makeCdFile, makeLinkOff, Opening::Opened, "CD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        int swaps = 0;
        CdDrives::setOpenedOnCdHook([&](const QString& path) {
            EXPECT_EQ(path, swapped);
            c.between();
            ++swaps;
        });
        QFile file;
        EXPECT_EQ(MachineRoot::openForReading(MachineRoot::toNative("D:\\Update\\tausch.vrk"), file),
                  c.opening);
        CdDrives::setOpenedOnCdHook({});
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(file.isOpen() ? file.readAll() : QByteArray(), c.text);
    }

    makeCdFile();
    CdDrives::setOpenFilesRecord(machine.place.filePath("keine"));
    QFile unjudged;
    EXPECT_EQ(MachineRoot::openForReading(swapped, unjudged), Opening::Unjudged);
    EXPECT_FALSE(unjudged.isOpen());
    CdDrives::setOpenFilesRecord(QString());
    QFile judged;
    EXPECT_EQ(MachineRoot::openForReading(swapped, judged), Opening::Opened);
}
