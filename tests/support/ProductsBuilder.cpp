/*
 * Makes the test root look like a machine with programs installed. The updater's program file
 * becomes a link to a real executable, and its registry values name it and the workgroup database.
 * Other products get version-stamped executables and a registry value pointing to each.
 */
#include "support/ProductsBuilder.h"

#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "support/DbBuilder.h"
#include "support/TestRoot.h"
#include "support/VersionFileBuilder.h"

#include <QFile>

#include <stdexcept>

namespace ProductsBuilder {

namespace {
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;
}

void installProgram(const TestRoot& root, const QString& program) {
    const QString exe = root.native(AppInfo::programFile());
    // The old entry goes first because QFile::link does not replace an existing name.
    QFile::remove(exe);
    // An empty `program` links to the running test executable, read from /proc/self/exe.
    const QString target =
        program.isEmpty() ? QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) : program;
    if (!QFile::link(target, exe))
        throw std::runtime_error("cannot link the program file");
    const QString sysdb = DbBuilder::workgroupPath();
    DbBuilder::createWorkgroup();
    const clsRegistry reg;
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
    reg.WriteRegistry(HKLM, key, QStringLiteral("exename"), 1, AppInfo::programFile());
    reg.WriteRegistry(HKLM, key, QStringLiteral("sysdb"), 1, sysdb);
}

QString programFile(const TestRoot& root, const QString& windowsPath, quint16 major, quint16 minor,
                    quint16 build, quint16 revision) {
    // The written file carries a version block built from the four numbers, so a reader of its
    // version sees them as given.
    return root.writeFile(windowsPath,
                          VersionFileBuilder::file(VersionFileBuilder::block(major, minor, build, revision)));
}

void installFontel(const TestRoot& root, quint16 major, quint16 minor, quint16 build, quint16 revision) {
    const QString exe = QStringLiteral("C:\\Programme\\Fontel\\Fontel.exe");
    programFile(root, exe, major, minor, build, revision);
    clsRegistry().WriteRegistry(HKLM, QStringLiteral("SOFTWARE\\TalvoSysteme\\Fontel"),
                                QStringLiteral("exename"), 1, exe);
}

// The name of the value that holds the executable is a parameter, so a test can store it under
// another name; the data path is fixed.
void installOrbel3(const TestRoot& root, const QString& exeValueName) {
    const QString exe = QStringLiteral("C:\\Programme\\Orbel3\\Orbel3.exe");
    programFile(root, exe, 3, 0);
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\Orbel3");
    clsRegistry().WriteRegistry(HKLM, key, exeValueName, 1, exe);
    clsRegistry().WriteRegistry(HKLM, key, QStringLiteral("datapath"), 1,
                                QStringLiteral("C:\\Orbel3\\Daten"));
}

} // namespace ProductsBuilder
