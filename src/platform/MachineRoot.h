#pragma once

#include "platform/CdDrives.h"

#include <QFile>
#include <QList>
#include <QString>

// The Windows machine the program sees is one folder on Linux, the machine root. Drive X: is the
// folder drive_x inside it. The program's own code keeps Windows paths; file-system calls translate
// them here.
class MachineRoot {
public:
    // The root folder (absolute): the one set by setRootDir, else $TALVO_ROOT, else
    // ~/.local/share/talvo-update.
    static QString rootDir();
    // Overrides the root for this process (tests, start-up); an empty text returns to the default.
    static void setRootDir(const QString& dir);

    // The folder that stands for drive `letter`: a CD drive's folder (CdDrives), else
    // <root>/drive_<letter> (created by whoever builds the root).
    static QString driveDir(QChar letter);

    // The program folder, C:\Programme\TalvoUpdate: the folder the program runs in, so relative
    // paths start there.
    static QString programFolder();

    // Native path of a path of the machine, which never lies outside the root or a CD drive's
    // folder:
    // - "X:\a\b" becomes <root>/drive_x/a/b (a CD drive's folder for a CD drive's letter);
    //   backslashes and slashes both separate, and every existing component is matched without
    //   regard to case, as Windows matches it (NameCase).
    // - A network path "\\server\share\a" is the folder of the drive mapped to it
    //   (HKEY_CURRENT_USER\Network\<letter>, RemotePath); one that no drive maps lies in <root>/unc.
    // - A rooted path "\a" lies on the current drive, C:; a relative path "a\b" lies below the
    //   program folder.
    // - ".." never climbs above a drive's folder (nor above <root>/unc).
    // - Windows' prefixes "\\?\" and "\\.\" before a drive path ("\\?\D:\a"), and "\\?\UNC\"
    //   before a network path, name what the path without them names.
    // - A native path (starting with "/") that lies inside the root or a CD drive's folder, as the
    //   program gets them back from dialogs and temporary folders, is kept (cleaned of "." and
    //   ".."). Any other text starting with "/" is a Windows path like any other: "/usr/x" is the
    //   rooted path "\usr\x" on C:, "//server/share" a network path.
    // Inside is judged on the text, not by following links: a link that whoever builds the root
    // puts into it (the program file) is followed by the file call as usual.
    // A stand-in for a byte that was no UTF-8 in a path that keeps its bytes (one named on the
    // command line, a name from an update database; Cp1252::ansiText) is the character Windows reads
    // that byte as, so the native name holds that character's UTF-8.
    static QString toNative(const QString& path);

    // Native path of a path on the drive whose folder is `driveFolder` (native), given as what
    // follows "X:" ("\a\b"), matched as toNative matches a drive's path. It reads the file system
    // only, nothing the program shares, so any thread may call it.
    static QString onDrive(const QString& driveFolder, const QString& pathOnDrive);

    // Whether a native path lies inside the root or a CD drive's folder, after "." and ".." are
    // applied to its text. The root and the CD drives' folders count by their real paths too.
    static bool isInsideMachine(const QString& nativePath);
    // Whether toNative takes `path` as the native path it is (one inside the root or a CD drive's
    // folder) rather than as a Windows path.
    static bool isNativePath(const QString& path);

    // Whether a native path, as spelled, lies on a CD drive, but with every link followed it leads
    // off that CD or nowhere: no file of the CD.
    static bool leadsOffACd(const QString& nativePath);

    using Opening = CdDrives::Opening;
    // Opens a native path for reading into `file`, to be read from `file` and never by its path
    // again (`file` names no path). Where the path as spelled lies on a CD drive, it is the file that
    // was opened that must stay on that CD (CdDrives::openOnCd). A pipe there keeps nothing waiting:
    // it is opened without waiting for a writer, and whoever reads only files looks at what it got.
    // Where it answers NotOpened, `error` (if given) gets the system's error number of why.
    static Opening openForReading(const QString& nativePath, QFile& file, int* error = nullptr);

    // Windows path of a native path that lies in a drive's folder (<root>/drive_x/a -> X:\a), so
    // that toNative of the answer names the same file. A drive's folder is driveDir of its letter:
    // while D: is a CD drive, <root>/drive_d is no drive's folder. The root and the CD drives'
    // folders count by their real paths too (a root reached through a link). A path on a CD drive
    // counts only while its real path stays on the CD (CdDrives::staysOn), and one whose part below the
    // drive's folder holds a backslash has no Windows name. Such paths, and other paths, the root's
    // folders beside the drives among them, come back unchanged.
    static QString toWindows(const QString& nativePath);
    // Whether a native path lies on one of the machine's drives, so that it has a Windows path.
    static bool isOnDrive(const QString& nativePath);

    // Whether a native path may be written: made, changed or deleted. It must lie on a drive of the
    // machine (isOnDrive), and what a write reaches must lie on no CD (CdDrives::reachesACd). So a
    // CD takes no files by any name, also through a link that the user made on another drive; links
    // to other folders stay followed. Writers ask this for paths that must lie on a drive; the write
    // door (DiskWrite) keeps every write off the CDs whoever asks, and a write that either refuses
    // fails as one onto a read-only drive does (EROFS).
    static bool takesFiles(const QString& nativePath);

    // Makes the folder of a path of the machine, one level, as Windows makes one: a drive's own
    // folder is never made, so a drive that the machine does not have stays missing; nor is a folder
    // made where no files may be written (takesFiles), nor one under a name that Windows could not
    // give it (PathNames::isWindowsName). Answers whether the folder was made.
    static bool makeFolder(const QString& path);

    // The machine's drives whose folders exist, in letter order: the folders drive_x of the root
    // and the CD drives.
    static QList<CdDrives::Drive> drives();
};
