/*
 * Tests the file and network helpers of modCommon against a TestRoot, which maps Windows-style
 * drive paths onto a folder on this machine and also supplies the registry file. Most tests write
 * their files through the root and then check a table of cases: existence, UNC paths of mapped
 * drives read from the registry's Network keys, file comparison, free temporary names, attribute
 * clearing and deletion. Further tests check the refusals for a CD drive and for paths outside the
 * root. The last tests install a fake or partly real InternetAvailability to check that
 * internetAvailable forwards to the program-wide instance and when a server is really contacted.
 */
#include "core/modCommon.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "platform/FileAttributes.h"
#include "platform/InternetAvailability.h"
#include "platform/RuntimeError.h"
#include "support/HttpTestServer.h"
#include "support/ProcessState.h"
#include "support/TestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace modCommon;

class FileRoutinesTest : public ::testing::Test {
protected:
    // Marks a file hidden or system; answers false where the file system keeps no such attributes.
    bool setAttributes(const QString& winPath, quint32 attrs) {
        // Both the write and the read-back must succeed and match exactly, so a file system that
        // keeps only some of the bits also answers false and the caller can skip.
        return FileAttributes::write(root.native(winPath), attrs) &&
               FileAttributes::read(root.native(winPath)) == attrs;
    }
    // gtest builds a new fixture for each test, so files written in one test never show in
    // another.
    TestRoot root;
};

TEST_F(FileRoutinesTest, FileAndFolderTests) {
    // Writing the file also creates C:\Data, which the folder cases use.
    root.writeFile("C:\\Data\\Pack.vrk", "x");
    struct Case {
        QString path;
        bool file, folder;
    };
    // The cases show that matching ignores case, a trailing backslash still names the folder, an
    // unmapped drive or empty path is neither, and a path that names a file is never also a
    // folder.
    const Case cases[] = {
        {"C:\\Data\\Pack.vrk", true, false},
        {"c:\\DATA\\pack.VRK", true, false},
        {"C:\\Data", false, true},
        {"C:\\Data\\", false, true},
        {"C:\\Data\\none.vrk", false, false},
        {"D:\\Data", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExists(c.path), c.file) << c.path.toStdString();
        EXPECT_EQ(folderExists(c.path), c.folder) << c.path.toStdString();
    }
}

TEST_F(FileRoutinesTest, UncPathOfMappedDrives) {
    // X has a trailing space in its remote path, L a share name of 520 characters, and E an empty
    // one.
    RegFileBuilder()
        .key("HKEY_CURRENT_USER\\Network\\X")
        .sz("RemotePath", "\\\\server\\share ")
        .key("HKEY_CURRENT_USER\\Network\\L")
        .sz("RemotePath", "\\\\server\\" + QString(520, u'l'))
        .key("HKEY_CURRENT_USER\\Network\\E")
        .sz("RemotePath", "")
        .writeTo(root.registryFile());
    struct Case {
        QString path, expected;
    };
    // The expected values show the trailing space of X's remote path is dropped before the rest of
    // the path is appended. Any path whose drive is local, unmapped or mapped unusably, or that
    // has no drive, comes back unchanged.
    const Case cases[] = {
        {"X:\\dir\\f.mdb", "\\\\server\\share\\dir\\f.mdb"},
        {"x:\\dir\\f.mdb", "\\\\server\\share\\dir\\f.mdb"},
        {"X:", "\\\\server\\share"},
        {"C:\\x", "C:\\x"}, // a local drive
        {"\\\\server\\share\\x", "\\\\server\\share\\x"},
        {"dir\\f.mdb", "dir\\f.mdb"}, // relative
        {"L:\\f.mdb", "L:\\f.mdb"},   // a name longer than the buffer
        {"E:\\f.mdb", "E:\\f.mdb"},   // an empty network name
        {"1:\\f.mdb", "1:\\f.mdb"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getUNCPath(c.path), c.expected) << c.path.toStdString();
}

TEST_F(FileRoutinesTest, FilesEqual) {
    root.writeFile("C:\\a.bin", "abcdef");
    root.writeFile("C:\\b.bin", "abcdeX");
    root.writeFile("C:\\c.bin", "abcdef");
    root.writeFile("C:\\short.bin", "abc");
    root.writeFile("C:\\e1.bin", "");
    root.writeFile("C:\\e2.bin", "");
    // The two big files differ only in their last byte, so a comparison done block by block must
    // read to the final block to see it.
    QByteArray big(300000, 'q');
    root.writeFile("C:\\big1.bin", big);
    big[299999] = 'r';
    root.writeFile("C:\\big2.bin", big);
    struct Case {
        QString p1, p2;
        bool content, expected;
    };
    // With content false only the sizes are compared, so a.bin and b.bin, both six bytes, are
    // equal.
    const Case cases[] = {
        {"C:\\a.bin", "C:\\a.bin", true, true},
        {"C:\\a.bin", "C:\\c.bin", true, true},
        {"C:\\a.bin", "C:\\b.bin", false, true}, // same length is enough without content
        {"C:\\a.bin", "C:\\b.bin", true, false},
        {"C:\\a.bin", "C:\\short.bin", false, false},
        {"C:\\e1.bin", "C:\\e2.bin", true, true},
        {"C:\\big1.bin", "C:\\big2.bin", true, false}, // the difference is in a later block
        {"C:\\a.bin", "C:\\missing.bin", false, false},
        {"C:\\missing.bin", "C:\\a.bin", false, false},
        {"C:\\a.bin", "C:\\", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filesEqual(c.p1, c.p2, c.content), c.expected)
            << c.p1.toStdString() << " " << c.p2.toStdString() << " " << c.content;

    // From here on the host must keep extended attributes; elsewhere the rest is skipped.
    if (!setAttributes("C:\\c.bin", FileAttributes::Hidden))
        GTEST_SKIP() << "no extended attributes here";
    EXPECT_FALSE(filesEqual("C:\\a.bin", "C:\\c.bin", false)); // a hidden file counts as missing
    // A hidden file is missing even when compared with itself.
    EXPECT_FALSE(filesEqual("C:\\c.bin", "C:\\c.bin", true));
    ASSERT_TRUE(setAttributes("C:\\c.bin", FileAttributes::System | FileAttributes::Archive));
    EXPECT_FALSE(filesEqual("C:\\a.bin", "C:\\c.bin", false));
    // Archive and ReadOnly do not hide a file, so c.bin equals a.bin again.
    ASSERT_TRUE(setAttributes("C:\\c.bin", FileAttributes::Archive | FileAttributes::ReadOnly));
    EXPECT_TRUE(filesEqual("C:\\a.bin", "C:\\c.bin", true));
}

TEST_F(FileRoutinesTest, FreeFileNames) {
    // A name is free only where nothing stands: a file, a folder, a link that leads nowhere and a pipe
    // each take theirs.
    root.writeFile("C:\\T\\pack.mdb0.tmp.mdb", "");
    root.makeDir("C:\\T\\pack.mdb1.tmp.mdb");
    // A link to a file that does not exist still takes its name.
    ASSERT_TRUE(QFile::link(root.native("C:\\T\\fehlt.mdb"), root.native("C:\\T\\pack.mdb2.tmp.mdb")));
    // A named pipe takes the name pack.mdb3.tmp.mdb.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.native("C:\\T\\pack.mdb3.tmp.mdb")).constData(), 0644), 0);
    root.writeFile("C:\\T\\x0.k", "");
    struct Case {
        QString folder, name, suffix, expected, suffixAfter;
    };
    // With an empty suffix the name is name, number, "tmp." and the extension, and the suffix is
    // set to "tmp." plus the extension. For example, pack.mdb numbers 0 to 3 are taken, so 4 is
    // returned. For x with suffix k, x0.k exists, so x1.k is chosen.
    const Case cases[] = {
        {"C:\\T", "pack.mdb", "", "C:\\T\\pack.mdb4.tmp.mdb", "tmp.mdb"},
        {"C:\\T\\", "upd.k7d", "", "C:\\T\\upd.k7d0.tmp.k7d", "tmp.k7d"},
        {"C:\\T", "noext", "", "C:\\T\\noext0.tmp.", "tmp."},
        {"C:\\T", "x", "k", "C:\\T\\x1.k", "k"},
        {"C:\\T", "y", "given", "C:\\T\\y0.given", "given"},
    };
    for (const Case& c : cases) {
        // getFreeFileName writes the suffix it used back through this argument, so each case needs
        // its own copy.
        QString suffix = c.suffix;
        EXPECT_EQ(getFreeFileName(c.folder, c.name, suffix), c.expected) << c.name.toStdString();
        EXPECT_EQ(suffix, c.suffixAfter) << c.name.toStdString();
    }
}

TEST_F(FileRoutinesTest, FreeFileNameOverflowsWhenEveryNumberIsTaken) {
    const QString folder = root.makeDir("C:\\Full");
    // Takes every number from 0 to 32767, 32768 files in all, so no free name is left.
    for (int n = 0; n <= 32767; ++n) {
        QFile f(folder + QStringLiteral("/f%1.s").arg(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString suffix = "s";
    try {
        getFreeFileName("C:\\Full", "f", suffix);
        FAIL() << "no fault";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::Overflow);
    }
    // Freeing only the highest number shows the search reaches the top of the range before it
    // overflows.
    QFile::remove(folder + "/f32767.s");
    EXPECT_EQ(getFreeFileName("C:\\Full", "f", suffix), "C:\\Full\\f32767.s");
}

TEST_F(FileRoutinesTest, ClearAttributesKeepsOnlyArchive) {
    const QString native = root.writeFile("C:\\ro.txt", "x");
    ASSERT_TRUE(FileAttributes::write(native, FileAttributes::ReadOnly));
    // Clearing read-only must also give the owner write permission back.
    EXPECT_TRUE(clearFileAttributes("C:\\ro.txt"));
    EXPECT_EQ(FileAttributes::read(native), 0u);
    EXPECT_TRUE(QFileInfo(native).permissions() & QFile::WriteOwner);
    // A missing file or an empty path answers false.
    EXPECT_FALSE(clearFileAttributes("C:\\missing.txt"));
    EXPECT_FALSE(clearFileAttributes(""));

    if (!setAttributes("C:\\ro.txt", FileAttributes::ReadOnly | FileAttributes::Hidden |
                                         FileAttributes::System | FileAttributes::Archive))
        GTEST_SKIP() << "no extended attributes here";
    EXPECT_TRUE(clearFileAttributes("C:\\ro.txt"));
    // Hidden, System and ReadOnly are cleared; only Archive survives.
    EXPECT_EQ(FileAttributes::read(native), quint32(FileAttributes::Archive));
}

TEST_F(FileRoutinesTest, DeleteFile) {
    const QString ro = root.writeFile("C:\\ro.txt", "x");
    ASSERT_TRUE(FileAttributes::write(ro, FileAttributes::ReadOnly));
    // Names are matched without regard to case, and a read-only file is still removed.
    EXPECT_TRUE(deleteFile("C:\\RO.TXT"));
    EXPECT_FALSE(QFileInfo::exists(ro));
    // A missing file counts as deleted.
    EXPECT_TRUE(deleteFile("C:\\missing.txt"));
    const QString folder = root.makeDir("C:\\Folder");
    EXPECT_TRUE(deleteFile("C:\\Folder")); // not a file: nothing to delete
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A CD is read-only, and the root's files beside its drives are none of the machine's: deleting such
// a file (its cause that of a read-only drive) or clearing its attributes fails and leaves it as it
// was, also where a link on a drive leads to the CD. A link to another folder is followed.
TEST_F(FileRoutinesTest, NoFileOnACdNorOffTheDrivesIsDeletedOrChanged) {
    // The temporary folder set here is what the cases reach as drive D.
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir cd;
    QTemporaryDir host;
    cdDrives.set(QFile::encodeName(cd.path()));
    // Creates any missing parent folders, writes one byte and leaves the file read-only, as on a
    // CD.
    const auto write = [](const QString& native) {
        QDir().mkpath(QFileInfo(native).path());
        QFile f(native);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // Read-only, as a CD's files are.
        EXPECT_TRUE(QFile::setPermissions(native, QFile::ReadOwner));
        return native;
    };
    const QString onCd = write(cd.path() + "/Update/alt.vrk");
    // The root's own folder, beside its drive folders rather than inside one.
    const QString beside = write(root.dir() + "/beside.txt");
    write(host.path() + "/host.txt");
    // One link leads from drive C to the CD, the other to an ordinary folder.
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    ASSERT_TRUE(QFile::link(host.path(), root.native("C:\\hostlink")));
    struct Case {
        QString path;
        QString native; // the file it names
    };
    const Case cases[] = {
        {"D:\\Update\\alt.vrk", onCd},         {"d:\\update\\ALT.VRK", onCd},
        {"\\\\?\\D:\\Update\\alt.vrk", onCd},  {onCd, onCd},
        {"C:\\cdlink\\Update\\alt.vrk", onCd}, {beside, beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(fileExists(c.path));
        EXPECT_FALSE(clearFileAttributes(c.path));
        // deleteFile reports the system error number through this pointer when it refuses.
        int error = 0;
        EXPECT_FALSE(deleteFile(c.path, &error));
        EXPECT_EQ(error, EROFS); // as the system refuses a removal from a read-only drive
        EXPECT_TRUE(QFileInfo::exists(c.native));
        // The file must still be read-only, so the refused clearing changed nothing.
        EXPECT_FALSE(QFile::permissions(c.native) & QFile::WriteOwner);
    }
    // A link to a folder that is not a CD is followed and works as usual.
    EXPECT_TRUE(clearFileAttributes("C:\\hostlink\\host.txt"));
    EXPECT_TRUE(deleteFile("C:\\hostlink\\host.txt"));
    EXPECT_FALSE(QFileInfo::exists(host.path() + "/host.txt"));
}

TEST_F(FileRoutinesTest, NoFileOutsideTheRootIsReached) {
    QTemporaryDir outside;
    const QString file = outside.filePath("secret.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The same file is also tried by a relative path from the working directory, written with
    // backslashes.
    QString relative = QDir(QDir::currentPath()).relativeFilePath(file);
    relative.replace(u'/', u'\\');
    // Each form, including one that climbs many levels up, must miss the file. deleteFile then
    // finds nothing to delete and answers true, while the file stays.
    for (const QString& path : {file, relative, QString("..\\..\\..\\..\\..\\..\\..\\..") + file}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(fileExists(path));
        EXPECT_TRUE(deleteFile(path));
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    // The same file inside the root is found.
    const QString inside = root.writeFile("C:\\Windows\\Temp\\secret.txt", "x");
    EXPECT_TRUE(fileExists(inside));
    EXPECT_TRUE(deleteFile(inside));
    EXPECT_FALSE(QFileInfo::exists(inside));
}

class FakeInternet : public InternetAvailability {
public:
    // Records every argument so the test can see what internetAvailable passed on.
    bool available(const QString& agent, const QUrl& server, int boundMs) override {
        agents.append(agent);
        servers.append(server.toString());
        bounds.append(boundMs);
        return answer;
    }
    bool answer = false;
    QStringList agents;
    QStringList servers;
    QList<int> bounds;
};

TEST(InternetAvailable, AsksTheProgramWideInstance) {
    const auto fake = std::make_shared<FakeInternet>();
    InternetAvailability::setInstance(fake);
    // Called with only an agent, internetAvailable passes an empty server and a bound of 0, as the
    // recorded lists show.
    EXPECT_FALSE(internetAvailable("rnvnetclient TalvoUpdate 5.6"));
    fake->answer = true;
    EXPECT_TRUE(internetAvailable("agent", QUrl("http://update.example.com:8080/"), 3000));
    EXPECT_EQ(fake->agents, QStringList({"rnvnetclient TalvoUpdate 5.6", "agent"}));
    EXPECT_EQ(fake->servers, QStringList({"", "http://update.example.com:8080/"}));
    EXPECT_EQ(fake->bounds, QList<int>({0, 3000}));
    // Clears the fake so that no later test sees it.
    InternetAvailability::setInstance(nullptr);
}

// The system's network information answers as told; everything else is real.
class ReportedReachability : public InternetAvailability {
public:
    // Only reachability is replaced, so available runs its real logic around the reported value.
    explicit ReportedReachability(Reachability reported) : m_reported(reported) {}
    Reachability reachability() override { return m_reported; }

private:
    Reachability m_reported;
};

// Where the network information says online, that holds; where it cannot tell or says disconnected,
// the server is tried: one that takes a connection is reached (also through the proxy that leads to a
// server of a closed network), one where nothing listens is not, and without a server only a reported
// disconnection says no.
TEST(InternetAvailable, TheServerIsTriedWhereTheSystemCannotTellOrSaysDisconnected) {
    ensureCoreApplication();
    HttpTestServer listening;
    const QString open = "127.0.0.1:" + QString::number(listening.port());
    // A port on which nothing listens, so a connection there fails.
    const QString closed = "127.0.0.1:" + QString::number(HttpTestServer::closedPort());
    const EnvironmentVariable proxy("http_proxy");
    const EnvironmentVariable noProxy("no_proxy");
    // Without no_proxy, a proxy set in the case applies to every request.
    noProxy.unset();
    using R = InternetAvailability::Reachability;
    const struct {
        const char* what;
        R reported;
        QString server;
        QString proxy; // empty: none
        bool available;
    } cases[] = {
        {"reported online, nothing listening", R::Connected, "http://" + closed + "/", "", true},
        {"disconnected, a listening server", R::Disconnected, "http://" + open + "/", "", true},
        {"unknown, a listening server", R::Unknown, "http://" + open + "/", "", true},
        {"disconnected, nothing listening", R::Disconnected, "http://" + closed + "/", "", false},
        {"unknown, nothing listening", R::Unknown, "http://" + closed + "/", "", false},
        {"disconnected, no server", R::Disconnected, "", "", false},
        {"unknown, no server", R::Unknown, "", "", true},
        {"disconnected, a server reached through its proxy", R::Disconnected,
         "http://update.example.invalid/", "http://" + open, true},
        {"disconnected, a proxy where nothing listens", R::Disconnected, "http://update.example.invalid/",
         "http://" + closed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets or clears the proxy variable, so no setting carries over from the case
        // before.
        if (c.proxy.isEmpty())
            proxy.unset();
        else
            proxy.set(c.proxy.toUtf8());
        ReportedReachability availability(c.reported);
        // Far beyond what a connection on this machine takes; no case waits for it.
        EXPECT_EQ(availability.available("agent", QUrl(c.server), 60000), c.available);
    }
}

} // namespace
