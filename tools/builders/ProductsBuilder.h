#pragma once

#include <QString>
#include <QVariant>

class TestRoot;

// Installs the program and the maker's smaller products into a test machine root: registry keys,
// program folders and program files carrying a version.
namespace ProductsBuilder {

// Writes a value into the registry of the machine being built (as clsRegistry::WriteRegistry does);
// a value the registry does not take throws, as every other step of a build that fails does.
void writeValue(qint32 hive, const QString& key, const QString& name, qint32 valType, const QVariant& value);

// The program's own key with "exename" (the program file, a link to the running executable) and
// "sysdb" (a workgroup file with the program's account, whose account file it writes too), as
// whoever sets up the machine leaves them.
// `program` is the executable the link names; by default the running one.
void installProgram(const TestRoot& root, const QString& program = QString());

// A program file at a Windows path, with the given version; answers its native path.
QString programFile(const TestRoot& root, const QString& windowsPath, quint16 major, quint16 minor,
                    quint16 build = 0, quint16 revision = 0);

// Fontel with its program file C:\Programme\Fontel\Fontel.exe of the given version.
void installFontel(const TestRoot& root, quint16 major, quint16 minor, quint16 build = 0,
                   quint16 revision = 0);

// Orbel3 with its program file C:\Programme\Orbel3\Orbel3.exe of version 3.0.0.0, named by the value
// `exeValueName`, and one further value "datapath".
void installOrbel3(const TestRoot& root, const QString& exeValueName = QStringLiteral("exename"));

// The folders of an installed Lumora Classic, each with its trailing separator.
struct LumoraFolders {
    QString sys = QStringLiteral("C:\\Lumora\\");
    QString db = QStringLiteral("C:\\Lumora\\Daten\\");
    QString sub = QStringLiteral("C:\\Lumora\\Substanzen\\");
    QString rez = QStringLiteral("C:\\Lumora\\Rezepte\\");
};

// A product's own workgroup file "system.mdw" in its program folder, with the program's account
// (installProgram writes that first).
void productWorkgroup(const TestRoot& root, const QString& programFolder);

// Lumora Classic: "K7.INI" in `iniFolder` naming the folders (as given, so a test can leave a
// separator out), the folders, the program file "k7.exe" of the given version, the product's
// workgroup file and "k7.mdb" of the given schema in the database folder.
void installLumora(const TestRoot& root, int schema, quint16 major, quint16 minor, quint16 build = 0,
                   quint16 revision = 0, const LumoraFolders& folders = {},
                   const QString& iniFolder = QStringLiteral("C:\\Windows"));

// Lumora Pro: its key under HKEY_LOCAL_MACHINE with the folders C:\LumoraPro\..., the language
// `language` (no value when empty), the program file "k7315.exe", the workgroup file and
// "k7Data.mdb" of schema 103.
void installLumoraPro(const TestRoot& root, quint16 major, quint16 minor,
                      const QString& language = QStringLiteral("1"));

} // namespace ProductsBuilder
