#include "AppFixture.h"
#include "core/clsUpdLog.h"
#include "core/clsZip.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "support/ProgramEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/Forms.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <dlfcn.h>

namespace {

// The ZIP library is loaded by the first archive the program opens, not at start: the real program,
// started as a user starts it, shows its start page without it and still opens a zipped pack.
class ZipLibraryTest : public AppFixture {
protected:
    // Runs the real program with `arguments` until `reached` holds, and answers whether it then held
    // the ZIP library; none when it ended or never got there. The bound on the wait is only met by a
    // program that waits for good.
    std::optional<bool> zipLoadedOnceReached(const QStringList& arguments,
                                             const std::function<bool()>& reached) {
        QProcess program;
        program.setProcessEnvironment(programEnvironment(root.dir(), home.path()));
        program.start(TALVO_PROGRAM, arguments);
        if (!program.waitForStarted(60000))
            return std::nullopt;
        waitUntil([&] { return reached() || program.state() == QProcess::NotRunning; }, 120000);
        std::optional<bool> loaded;
        if (reached() && program.state() == QProcess::Running) {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
            if (maps.open(QIODevice::ReadOnly))
                loaded = maps.readAll().contains("/libzip.so");
        }
        program.kill();
        program.waitForFinished(60000);
        return loaded;
    }

    QTemporaryDir home;
};

TEST_F(ZipLibraryTest, StartUpLeavesItUnloadedAndAZippedPackLoadsIt) {
    // The start page.
    EXPECT_EQ(
        zipLoadedOnceReached({}, [this] { return logText().contains("frmStartStandAlone.Form_Load()"); }),
        std::optional<bool>(false));

    // A zipped pack on the command line: its pack database is taken out of the archive.
    copyPack("Update A").writeVrk("C:\\Pakete\\a.vrk");
    const QDir temp(root.native("C:\\Windows\\Temp"));
    EXPECT_EQ(zipLoadedOnceReached({"C:\\Pakete\\a.vrk"}, [&] { return temp.exists("a.vrk.tmp"); }),
              std::optional<bool>(true));
}

// The program with a file in the ZIP library's place that the loader refuses, named through the test
// seam; the loader's own message for it, as the test meets it.
class NoZipLibraryTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        stand = root.dir() + "/lib/libzip.so.4";
        QDir().mkpath(root.dir() + "/lib");
        QFile file(stand);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'z'));
        file.close();
        ASSERT_EQ(::dlopen(QFile::encodeName(stand).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
        loaderMessage = QString::fromLocal8Bit(::dlerror());
        clsZip::setLibraryName(stand);
    }
    void TearDown() override {
        AppFixture::TearDown();
        clsZip::setLibraryName(QString());
    }

    // The cause as the text log gives it, with the library and the loader's message.
    QString loggedCause() const {
        return Cause::text(Cause::kNoZipLibrary) + " (" + stand + ": " + loaderMessage + ")";
    }

    QString stand;
    QString loaderMessage;
};

} // namespace

// A zipped pack, on the command line or on an update CD, that cannot be read without the ZIP library:
// its message 5902 ends with the cause line, and the text log names the pack, the library and the
// loader's message. A pack database given in a pack's place needs no ZIP library and installs; a file
// that is no pack is not blamed on the library.
TEST_F(NoZipLibraryTest, APackThatNeedsItSaysSoAndOthersDoNot) {
    const QString zipCause = "\r\n\r\n" + modRes::causeLine(FileFailure(Cause::kNoZipLibrary));
    const struct Case {
        const char* what;
        std::function<QStringList()> start; // lays the pack and starts the program; the arguments
        bool zipped;                        // the pack needs the ZIP library
        bool opens;
        QString copy; // the name of the pack's copy in the update-pack folder
    } cases[] = {
        {"a zipped pack on the command line",
         [] {
             copyPack("Gepackt").writeVrk("C:\\u\\gepackt.vrk");
             return QStringList{"C:\\u\\gepackt.vrk"};
         },
         true, false, "gepackt.vrk"},
        {"a zipped pack on an update CD",
         [this] {
             insertUpdateCd("Von CD");
             return QStringList{"/cd"};
         },
         true, false, "a.vrk"},
        {"a pack database in a pack's place",
         [] {
             copyPack("Ungepackt").writeDatabase("C:\\u\\ungepackt.vrk");
             return QStringList{"C:\\u\\ungepackt.vrk"};
         },
         false, true, ""},
        {"a file that is no pack",
         [this] {
             root.writeFile("C:\\u\\kaputt.vrk", QByteArray(4096, 'k'));
             return QStringList{"C:\\u\\kaputt.vrk"};
         },
         false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const qsizetype logged = logText().size();
        EXPECT_TRUE(modMain::Main(c.start()));
        pump();
        cdDrives.unset();
        const QString log = logText().mid(logged);
        const frmInstall* install = Forms::find<frmInstall>();
        if (c.opens) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
            ASSERT_NE(install, nullptr);
            EXPECT_EQ(install->UpdatePackCount(), 1);
        } else {
            ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
            EXPECT_TRUE(messages[0].startsWith(modRes::langText(5902) + "\r\n\r\n"))
                << messages[0].toStdString();
            if (c.zipped)
                EXPECT_EQ(messages[0], modRes::langText(5902) + "\r\n\r\n" + AppInfo::programFolder() + "\\" +
                                           c.copy + zipCause);
            else
                EXPECT_FALSE(messages[0].endsWith(zipCause)) << messages[0].toStdString();
            EXPECT_EQ(messages[1], modRes::langText(5904));
        }
        if (c.zipped)
            EXPECT_TRUE(log.contains(" - clsUnPackGeneric.openP(): \"" + AppInfo::programFolder() + "\\" +
                                     c.copy + "\" nicht geöffnet: " + loggedCause() + "\r\n"))
                << log.toStdString();
        else
            EXPECT_FALSE(log.contains(loggedCause())) << log.toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
}

// A text log above its bound cannot be moved into its archive without the ZIP library: it stays and
// grows, and says why once.
TEST_F(NoZipLibraryTest, TheTextLogSaysOnceWhyItIsNotMovedIntoItsArchive) {
    const QString logFile = AppInfo::programFolder() + "\\TalvoUpdate.log";
    ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog", 1, logFile).stored());
    root.writeFile(logFile, QByteArray(clsUpdLog::sizeLimit + 1, 'x') + "\r\n");
    EXPECT_TRUE(modMain::Main({}));
    pump();
    modMain::endProgram();
    pump();
    modMain::shutdown();
    const QString line =
        "\"" + logFile + "\" not moved into \"" + logFile + ".zip\": " + loggedCause() + "\r\n";
    EXPECT_EQ(logText().count(line), 1) << logText().right(3000).toStdString();
    EXPECT_FALSE(QFile::exists(root.native(logFile + ".zip")));
}
