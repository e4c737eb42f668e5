#include "AppFixture.h"
#include "platform/RegistryStore.h"
#include "support/ProcessReads.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's workgroup file as the assembled program meets it.
class WorkgroupFileTest : public AppFixture {
protected:
    // Installs `pack` from the command line and answers the bytes that the installation read (on the
    // thread that runs it; ProcessReads); -1 where the pack did not install. One that reads more than
    // `bound` ends the test.
    qint64 bytesReadInstalling(const QString& pack, qint64 bound) {
        ReadsWatchdog watchdog(bound);
        EXPECT_TRUE(modMain::Main({pack}));
        pump();
        frmInstall* window = Forms::find<frmInstall>();
        if (!window)
            return -1;
        emit window->picNext->clicked();
        const qint64 read = watchdog.read();
        const bool installed = window->currentFrame() != 4;
        modMain::endProgram();
        pump();
        return installed ? read : -1;
    }
};

} // namespace

// The program's workgroup file grown to 16 GiB (its end a hole, beyond the pages SQLite keeps): a pack
// on the command line installs, and the program reads no more for it than for a pack before the file
// grew. What is counted is the bytes read; a program that reads on far past that ends the test.
TEST_F(WorkgroupFileTest, AHugeSparseWorkgroupFileIsNotReadWholeByAnInstallation) {
    copyPack("Eins").writeVrk("C:\\u\\eins.vrk");
    copyPack("Zwei").writeVrk("C:\\u\\zwei.vrk");
    constexpr qint64 kBound = qint64(1) << 30;
    const qint64 before = bytesReadInstalling("C:\\u\\eins.vrk", kBound);
    ASSERT_GT(before, 0) << logText().right(3000).toStdString();
    const QByteArray workgroup = QFile::encodeName(root.native(DbBuilder::workgroupPath()));
    const qint64 size = QFileInfo(QFile::decodeName(workgroup)).size();
    ASSERT_EQ(::truncate(workgroup.constData(), qint64(16) << 30), 0);
    const qint64 grown = bytesReadInstalling("C:\\u\\zwei.vrk", kBound);
    EXPECT_GT(grown, 0) << "did not install";
    EXPECT_LE(grown, before + (qint64(1) << 20)) << "grown: " << grown << " bytes, before: " << before;
    // Read back at its old size, which the grown file held unchanged.
    ASSERT_EQ(::truncate(workgroup.constData(), size), 0);
    EXPECT_EQ(installed(), QStringList({"uni0|Eins|-1", "uni0|Zwei|-1"}));
}

// The setting "sysdb" naming a pipe, a device, a folder or a missing file, or missing where the program
// folder holds no system.mdw either: the start ends with the message that the program cannot start, in
// German and English, and its cause line names the workgroup file by its Windows path with why it is
// none, as a settings file that cannot be read is named. Nothing waits on the pipe.
TEST_F(WorkgroupFileTest, AWorkgroupSettingThatNamesNoFileIsNamedWithItsCause) {
    const QString sysdb = AppInfo::programFolder() + "\\Gruppe.mdw";
    const QString native = root.native(sysdb);
    const QString standard = root.native(DbBuilder::workgroupPath());
    const struct Case {
        const char* what;
        std::function<bool()> lay;
        int cause;
        QString file; // the file named
    } cases[] = {
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(native).constData(), 0600) == 0; },
         Cause::kNoRegularFile, sysdb},
        {"a device", [&] { return QFile::link("/dev/zero", native); }, Cause::kNoRegularFile, sysdb},
        {"a folder", [&] { return QDir().mkdir(native); }, EISDIR, sysdb},
        {"missing", [] { return true; }, ENOENT, sysdb},
        {"no setting and no system.mdw",
         [&] {
             return RegistryStore().deleteValue(RegHive::LocalMachine, key, "sysdb") &&
                    QFile::rename(standard, standard + ".weg");
         },
         ENOENT, DbBuilder::workgroupPath()},
    };
    for (const qint16 language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored());
            ASSERT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "sysdb", 1, sysdb).stored());
            QFile::remove(native);
            QDir().rmdir(native);
            ASSERT_TRUE(c.lay());
            messages.clear();
            EXPECT_FALSE(modMain::Main({}));
            pump();
            modRes::setLanguage(language);
            EXPECT_EQ(messages,
                      QStringList{modRes::langText(21) + "\r\n\r\n" + modRes::causeLine({c.cause, c.file})});
            EXPECT_TRUE(logText().contains("Interface von Novatrix nicht geladen - Programm beenden"));
            modMain::shutdown();
            if (QFileInfo::exists(standard + ".weg")) {
                ASSERT_TRUE(QFile::rename(standard + ".weg", standard));
            }
        }
    }
    QFile::remove(native);
    QDir().rmdir(native);
}
