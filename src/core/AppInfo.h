#pragma once

#include "platform/MachineRoot.h"
#include "platform/RootsOwnFiles.h"

#include <QString>

// Who the program is: its title (the built-in one until start-up sets the display title),
// program folder, program name and version.
class AppInfo {
public:
    static constexpr int versionMajor = 5;
    static constexpr int versionMinor = 6;
    static constexpr int versionBuild = 0;
    static constexpr int versionRevision = 0;

    static QString builtinTitle() { return QStringLiteral("Novatrix"); }
    static QString title();
    static void setTitle(const QString& title); // an empty text returns to the built-in title

    static QString programFolder() { return MachineRoot::programFolder(); }
    static QString programName() { return QStringLiteral("TalvoUpdate"); }
    static QString programFile() { return programFolder() + u'\\' + programName() + QStringLiteral(".exe"); }
    // The program's workgroup account (user name, password), written by whoever builds the machine.
    static QString accountFile() { return RootsOwnFiles::accountFile(); }
    static QString version(); // "5.6.0.0"
    // Major, minor and revision as the windows show them: "5.6.0".
    static QString displayVersion();
};
