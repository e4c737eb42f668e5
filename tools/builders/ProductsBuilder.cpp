/*
 * Builds product installs in a test machine root. Each install function writes version-stamped
 * program files through TestRoot and VersionFileBuilder, and creates folders and databases through
 * DbBuilder. It records paths as registry values under HKEY_LOCAL_MACHINE through writeValue, and
 * any registry failure throws std::runtime_error, which stops the build. productWorkgroup throws
 * unless the account file at DbBuilder::accountPath loads as valid, so that account must exist
 * before any install that makes a product workgroup.
 */
#include "builders/ProductsBuilder.h"

#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "builders/VersionFileBuilder.h"
#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "db/Account.h"
#include "db/Workgroup.h"
#include "platform/MachineRoot.h"

#include <QFile>

#include <stdexcept>

namespace ProductsBuilder {

namespace {
// Every value these installs write lands in this hive.
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;
}

void writeValue(qint32 hive, const QString& key, const QString& name, qint32 valType, const QVariant& value) {
    // A refused write throws with the key, the value name and the cause that clsRegistry reports.
    const clsRegistry::WriteResult written = clsRegistry().WriteRegistry(hive, key, name, valType, value);
    if (!written.stored())
        throw std::runtime_error(QStringLiteral("cannot write the registry value %1\\%2: %3")
                                     .arg(key, name, written.cause)
                                     .toStdString());
}

void installProgram(const TestRoot& root, const QString& program) {
    const QString exe = root.native(AppInfo::programFile());
    // QFile::link does not replace an existing entry, so a program file left by an earlier run
    // would make the link fail.
    QFile::remove(exe);
    const QString target =
        program.isEmpty() ? QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) : program;
    if (!QFile::link(target, exe))
        throw std::runtime_error("cannot link the program file");
    const QString sysdb = DbBuilder::workgroupPath();
    DbBuilder::createWorkgroup();
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
    // The registry holds the Windows path of the program file, not the native path the link was
    // made at.
    writeValue(HKLM, key, QStringLiteral("exename"), 1, AppInfo::programFile());
    writeValue(HKLM, key, QStringLiteral("sysdb"), 1, sysdb);
}

QString programFile(const TestRoot& root, const QString& windowsPath, quint16 major, quint16 minor,
                    quint16 build, quint16 revision) {
    // Answers the native path that TestRoot::writeFile returns; build and revision default to 0 in
    // the header.
    return root.writeFile(windowsPath,
                          VersionFileBuilder::file(VersionFileBuilder::block(major, minor, build, revision)));
}

void installFontel(const TestRoot& root, quint16 major, quint16 minor, quint16 build, quint16 revision) {
    const QString exe = QStringLiteral("C:\\Programme\\Fontel\\Fontel.exe");
    programFile(root, exe, major, minor, build, revision);
    writeValue(HKLM, QStringLiteral("SOFTWARE\\TalvoSysteme\\Fontel"), QStringLiteral("exename"), 1, exe);
}

void installOrbel3(const TestRoot& root, const QString& exeValueName) {
    const QString exe = QStringLiteral("C:\\Programme\\Orbel3\\Orbel3.exe");
    programFile(root, exe, 3, 0);
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\Orbel3");
    writeValue(HKLM, key, exeValueName, 1, exe);
    writeValue(HKLM, key, QStringLiteral("datapath"), 1, QStringLiteral("C:\\Orbel3\\Daten"));
}

void productWorkgroup(const TestRoot& root, const QString& programFolder) {
    // The account file is read at its native path, and an invalid load stops here before any
    // folder is made.
    const Account account = Account::load(root.native(DbBuilder::accountPath()));
    if (!account.isValid())
        throw std::runtime_error("install the program first");
    root.makeDir(programFolder);
    // "system.mdw" is appended directly, so `programFolder` must end with a backslash; both
    // callers pass folders that do.
    Workgroup::create(root.native(programFolder + QStringLiteral("system.mdw")), {account});
}

void installLumora(const TestRoot& root, int schema, quint16 major, quint16 minor, quint16 build,
                   quint16 revision, const LumoraFolders& folders, const QString& iniFolder) {
    // The folders exist whether or not the INI names them with their separator.
    const auto withSeparator = [](const QString& f) { return f.endsWith(u'\\') ? f : f + u'\\'; };
    // The folders are created as given; makeDir maps them to native paths whether or not a
    // trailing separator is present.
    for (const QString& f : {folders.sys, folders.db, folders.sub, folders.rez})
        root.makeDir(f);
    // Normalises the folder, e.g. "C:\\Prog" becomes "C:\\Prog\\", so "k7.exe" and the workgroup
    // file land inside it.
    const QString sys = withSeparator(folders.sys);
    programFile(root, sys + QStringLiteral("k7.exe"), major, minor, build, revision);
    productWorkgroup(root, sys);
    DbBuilder::createFromSchema(withSeparator(folders.db) + QStringLiteral("k7.mdb"),
                                QStringLiteral("productdb"), schema);
    // The INI names the folders exactly as passed, unnormalised, with CRLF line ends, and is
    // written as Latin-1.
    const QString ini = QStringLiteral("[System]\r\nYPATH=%1\r\nDPATH=%2\r\nSPATH=%3\r\nRPATH=%4\r\n")
                            .arg(folders.sys, folders.db, folders.sub, folders.rez);
    // A backslash is added before the file name, so `iniFolder` is given without a trailing one;
    // the default yields "C:\\Windows\\K7.INI".
    root.writeFile(iniFolder + QStringLiteral("\\K7.INI"), ini.toLatin1());
}

void installLumoraPro(const TestRoot& root, quint16 major, quint16 minor, const QString& language) {
    const QString base = QStringLiteral("C:\\LumoraPro\\");
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\Lumora_Pro\\General");
    // Value names paired with subfolders of `base`; the empty entry makes YPATH the base folder
    // itself.
    const struct {
        const char* value;
        const char* folder;
    } folders[] = {{"YPATH", ""},
                   {"DPATH", "Daten\\"},
                   {"KPATH", "Tests\\"},
                   {"RPATH", "Rezepte\\"},
                   {"CTPATH", "CT\\"}};
    for (const auto& f : folders) {
        const QString folder = base + QString::fromLatin1(f.folder);
        root.makeDir(folder);
        // Each value is the folder with its trailing separator, e.g. DPATH gets
        // "C:\\LumoraPro\\Daten\\".
        writeValue(HKLM, key, QString::fromLatin1(f.value), 1, folder);
    }
    // An empty language leaves the value out entirely rather than writing an empty string.
    if (!language.isEmpty())
        writeValue(HKLM, key, QStringLiteral("Language"), 1, language);
    // The program file gets version major.minor.0.0.
    programFile(root, base + QStringLiteral("k7315.exe"), major, minor);
    productWorkgroup(root, base);
    // The product database always uses schema 103, whatever version the program file carries.
    DbBuilder::createFromSchema(base + QStringLiteral("Daten\\k7Data.mdb"), QStringLiteral("productdb"), 103);
}

} // namespace ProductsBuilder
