// Paths of the machine, as packs, the registry and the command line give them: any text names a
// path inside the machine root or a CD drive's folder, a path that takes files lies on a drive, and
// the write door lets nothing be written in a folder that the system's own resolution (realpath)
// places on the CD.
#include "FuzzSupport.h"
#include "builders/TestRoot.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstdlib>

namespace {

// A machine root with drive C:, a few folders and a link on it, and a CD drive beside the root.
struct Machine {
    Machine() {
        static int argc = 1;
        static char name[] = "fuzz_machine_path";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        root = new TestRoot;
        cd = FuzzSupport::scratchFolder() + QStringLiteral("/cd");
        QDir().mkpath(cd + QStringLiteral("/Update"));
        root->makeDir(QStringLiteral("C:\\Update\\Alt"));
        QFile::link(cd, root->native(QStringLiteral("C:\\cdlink")));
        qputenv("TALVO_CDROM", QFile::encodeName(cd));
        realCd = QFileInfo(cd).canonicalFilePath();
    }
    QCoreApplication* app;
    TestRoot* root;
    QString cd;
    QString realCd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Machine machine;
    const QString path = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString native = MachineRoot::toNative(path);
    FUZZ_CHECK(MachineRoot::isInsideMachine(native), path + QStringLiteral(" -> ") + native);
    if (MachineRoot::takesFiles(native))
        FUZZ_CHECK(MachineRoot::isOnDrive(native), path + QStringLiteral(" -> ") + native);
    char folder[PATH_MAX];
    if (DiskWrite::mayWrite(native) == 0 &&
        ::realpath(QFile::encodeName(native.left(native.lastIndexOf(u'/'))).constData(), folder)) {
        const QString real = QFile::decodeName(folder);
        FUZZ_CHECK(real != machine.realCd && !real.startsWith(machine.realCd + u'/'),
                   native + QStringLiteral(" -> ") + real);
    }
    return 0;
}
