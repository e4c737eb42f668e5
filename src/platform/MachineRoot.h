#pragma once

#include <QString>

// The Windows machine the program sees is one folder on Linux, the machine root. Drive X: is the
// folder drive_x inside it. The program's own code keeps Windows paths; file-system calls translate
// them here.
class MachineRoot {
public:
    // The root folder: the one set by setRootDir, else $TALVO_ROOT, else ~/.local/share/talvo-update.
    static QString rootDir();
    // Overrides the root for this process (tests, start-up); an empty text returns to the default.
    static void setRootDir(const QString& dir);

    // The folder that stands for drive `letter`: a CD drive's folder (CdDrives), else
    // <root>/drive_<letter> (created by whoever builds the root).
    static QString driveDir(QChar letter);

    // Native path of a Windows path: "X:\a\b" becomes <root>/drive_x/a/b, backslashes become
    // slashes and every existing component is matched without regard to case, as Windows would.
    // ".." never climbs above the drive. A network path "\\server\share\a" is the folder of the
    // drive mapped to it (HKEY_CURRENT_USER\Network\<letter>, RemotePath); one that no drive maps
    // lies in <root>/unc. An absolute POSIX path passes through unchanged.
    static QString toNative(const QString& path);

    // Windows path of a native path inside the root (<root>/drive_x/a -> X:\a); other paths unchanged.
    static QString toWindows(const QString& nativePath);
};
