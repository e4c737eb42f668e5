#pragma once

#include "platform/CdDrives.h"

#include <QFile>
#include <QList>
#include <QString>

#include <functional>

#include <fcntl.h>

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
    //   regard to case, as Windows would.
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

    // Whether a native path, with every link followed (RealPath), still lies in `folder` with every
    // link followed: below its real path, or in a folder that is `folder` by its identity (the same
    // folder mounted again elsewhere). A part that does not exist counts as spelled, but a link that
    // leads nowhere (its target missing) leads out. A CD may carry links that lead off it; what they
    // lead to is no file of the CD. It reads the file system only, so any thread may call it.
    static bool staysInside(const QString& folder, const QString& nativePath);
    // Whether the file that `opened` holds open lies in `folder` so: the file that was opened,
    // whatever its path names by now, as the system records it (/proc/self/fd). False when the
    // system cannot tell.
    static bool staysInside(const QString& folder, const QFile& opened);

    // Whether a native path, as spelled, lies on a CD drive, but with every link followed it leads
    // off that CD or nowhere: no file of the CD.
    static bool leadsOffACd(const QString& nativePath);

    // How opening a file for reading went. Unjudged: the file was opened, but the system's record of
    // what it opened (/proc/self/fd) cannot be read, so whether it lies on the CD cannot be told; it
    // is closed again.
    enum class Opening { Opened, NotOpened, OffTheCd, Unjudged };
    // Opens a native path for reading into `file`, to be read from `file` and never by its path
    // again. Where the path as spelled lies on a CD drive, it is the file that was opened that must
    // stay on that CD: one that a link leads off it (also a link put there after an earlier look at
    // the path, or put there between the opening and the judgement) is closed again, and so is
    // nothing opened where a link there leads nowhere; both answer OffTheCd.
    static Opening openForReading(const QString& nativePath, QFile& file);
    // The same for a path on the CD drive whose folder is `cdFolder`; any thread may call it.
    static Opening openOnCd(const QString& cdFolder, const QString& nativePath, QFile& file);
    // Tests come in between the opening of a CD's file and its judgement (the hook gets the path just
    // opened, on the thread that opened it), and name another folder for the system's record of open
    // files (empty: /proc/self/fd).
    static void setOpenedOnCdHook(std::function<void(const QString& nativePath)> hook);
    static void setOpenFilesRecord(const QString& folder);

    // Windows path of a native path that lies in a drive's folder (<root>/drive_x/a -> X:\a), so
    // that toNative of the answer names the same file. A drive's folder is driveDir of its letter:
    // while D: is a CD drive, <root>/drive_d is no drive's folder. The root and the CD drives'
    // folders count by their real paths too (a root reached through a link). A path on a CD drive
    // counts only while its real path stays on the CD (staysInside), and one whose part below the
    // drive's folder holds a backslash has no Windows name. Such paths, and other paths, the root's
    // folders beside the drives among them, come back unchanged.
    static QString toWindows(const QString& nativePath);
    // Whether a native path lies on one of the machine's drives, so that it has a Windows path.
    static bool isOnDrive(const QString& nativePath);

    // Whether a native path may be written: made, changed or deleted. It must lie on a drive of the
    // machine (isOnDrive), and what a write reaches must lie on no CD. So a CD takes no
    // files by any name, also through a link that the user made on another drive; links to other
    // folders stay followed. Writers ask this for paths that must lie on a drive; the write door
    // (DiskWrite) keeps every write off the CDs whoever asks, and a write that either refuses fails
    // as one onto a read-only drive does (EROFS).
    static bool takesFiles(const QString& nativePath);

    // A folder opened for making, changing and removing its entries (an O_PATH descriptor, for the
    // system's *at calls), or the error number of why it could not be. Where nothing needs judging
    // (the machine has no CD) no folder is opened: the descriptor is AT_FDCWD, and an entry is named
    // by its whole path.
    class WritableFolder {
    public:
        WritableFolder() = default;
        WritableFolder(int fd, int error) : m_fd(fd), m_error(error) {}
        ~WritableFolder();
        WritableFolder(WritableFolder&& other) noexcept;
        WritableFolder& operator=(WritableFolder&& other) noexcept;
        WritableFolder(const WritableFolder&) = delete;
        WritableFolder& operator=(const WritableFolder&) = delete;

        bool isOpen() const { return m_fd >= 0 || m_fd == AT_FDCWD; }
        int fd() const { return m_fd; }
        int error() const { return m_error; }

    private:
        int m_fd = -1;
        int m_error = 0;
    };
    // The write door's question: opens the folder `nativeFolder` leads to, where it really lies,
    // unless it is on a CD (as takesFiles judges; EROFS then). The answer for a folder is kept and
    // used again while the folder's name still leads to the same folder, its real path still has no
    // link on the way, and the CD drives are as they were, so a write costs a few system calls more
    // than the write itself.
    static WritableFolder openWritableFolder(const QString& nativeFolder);

    // Makes the folder of a path of the machine, one level, as Windows makes one: a drive's own
    // folder is never made, so a drive that the machine does not have stays missing; nor is a folder
    // made where no files may be written (takesFiles), nor one under a name that Windows could not
    // give it (PathNames::isWindowsName). Answers whether the folder was made.
    static bool makeFolder(const QString& path);

    // The machine's drives whose folders exist, in letter order: the folders drive_x of the root
    // and the CD drives.
    static QList<CdDrives::Drive> drives();

private:
    // Whether a write to a native path reaches no CD, where the kernel takes it (RealPath: every
    // link followed, also one whose target is missing, since writing through it makes that target):
    // neither below a CD drive's real folder nor in a folder that is a CD's, or a part of one, by
    // its identity (a CD mounted again elsewhere). It judges the CDs only, not the drives.
    static bool reachesNoCd(const QString& nativePath, const CdDrives::Known& known);
    static WritableFolder openWritableFolder(const QString& nativeFolder, const CdDrives::Known& known);
};
