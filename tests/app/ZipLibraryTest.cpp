#include "AppFixture.h"
#include "support/ProgramEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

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

} // namespace
