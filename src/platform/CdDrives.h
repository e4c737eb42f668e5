#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;

// The machine's CD drives: the folders listed in TALVO_CDROM (separated by ":"), then the mount
// points of iso9660 and udf file systems (sorted), given the drive letters D:, E:, ... in that
// order. A drive is ready when its folder exists.
//
// It is also the one place that judges what lies on a CD, which is read-only everywhere: a path by
// where it really leads (RealPath), a folder or file the program opened by what was opened.
class CdDrives {
public:
    struct Drive {
        QChar letter;
        QString folder; // native
    };

    // A folder's identity, whatever name reaches it: its device and inode numbers.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // A mount as the kernel's table /proc/self/mountinfo lists it.
    struct Mount {
        QByteArray device; // "major:minor"
        QString root;      // the folder of its file system that is mounted
        QString point;     // where it is mounted
        QByteArray type;   // the file system's type
    };

    // The drives as known at one moment, with what tells their folders apart from every other
    // folder. It is read once and read again only when the mounts change, TALVO_CDROM changes, or a
    // drive's name leads to another folder than it did (a missing one appeared, a link pointed at
    // another disc, a folder put in the place of one renamed away), so asking costs a few system
    // calls.
    struct Known {
        quint64 generation = 0; // another for every reading
        QList<Drive> drives;
        // For each drive, in the same order: its folder's real path (RealPath), and the identities
        // of its folder and of every folder where a part of the CD is mounted again (a bind mount),
        // none while its folder is missing.
        QStringList realFolders;
        QList<QList<Identity>> identities;
        QList<Mount> mounts; // the kernel's mounts as this reading found them

        // The drive (its index) that the folder of this identity is, or the root of a part of; -1
        // for none.
        int driveWithFolder(const Identity& folder) const;
        // A drive's folder by its real path while it exists; empty while it is missing.
        QString realFolder(qsizetype drive) const;
    };
    static std::shared_ptr<const Known> known();

    // Holds the drives as known when it is made for the questions about paths that this thread asks
    // while it lives (list, folderOf, staysOn, reachesACd), so that the questions of one judgement of
    // a path (which drive it lies on, then whether it stays on that CD or a write there reaches one)
    // are answered from one reading and the mounts are asked once for them. The write door is not
    // held by it: it reads the drives after it opened its folder (openWritableFolder).
    class OneReading {
    public:
        OneReading();
        ~OneReading();
        OneReading(const OneReading&) = delete;
        OneReading& operator=(const OneReading&) = delete;

    private:
        std::shared_ptr<const Known> m_held; // none where an outer one holds the reading
    };
    static QList<Drive> list();
    // Makes the relative folders of TALVO_CDROM absolute, against the current folder, for the rest
    // of the run: start-up calls it once, so that each drive keeps the one folder it was named by.
    static void makeFoldersAbsolute();
    // The folder of a CD drive letter (either case); none for a letter that is no CD drive.
    static std::optional<QString> folderOf(QChar letter);

    // The mounts of a table in the form of /proc/self/mountinfo; lines it cannot read are left out.
    static QList<Mount> parseMountTable(const QByteArray& table);

    // ---- what lies on a CD

    // Whether a native path, with every link followed (RealPath), still lies in the CD drive folder
    // `cdFolder`: below its real path, or in a folder that is the CD's by its identity (the CD, or a
    // part of it, mounted again elsewhere). A part that does not exist counts as spelled, but a link
    // that leads nowhere leads out. A CD may carry links that lead off it; what they lead to is no
    // file of the CD. It reads the file system only, so any thread may call it.
    static bool staysOn(const QString& cdFolder, const QString& nativePath);
    // Whether a write to a native path would reach a CD, where the kernel takes it: every link
    // followed, also one whose target is missing (writing through it makes that target), missing
    // parts as spelled, judged against every CD as staysOn judges against one. True too where the
    // path cannot be followed at all (a loop of links).
    static bool reachesACd(const QString& nativePath);

    // How opening a file for reading went. Unjudged: the file was opened, but the system's record of
    // what it opened (/proc/self/fd) cannot be read, so whether it lies on the CD cannot be told; it
    // is closed again.
    enum class Opening { Opened, NotOpened, OffTheCd, Unjudged };
    // Opens a native path on the CD drive whose folder is `cdFolder` for reading into `file`, to be
    // read from `file` and never by its path again (`file` names no path; a pipe is opened without
    // waiting for a writer). It is the file that was opened that must stay on
    // that CD: one that a link leads off it (also a link put there after an earlier look at the path,
    // or between the opening and the judgement) is closed again, and so is nothing opened where a
    // link there leads nowhere; both answer OffTheCd. Where it answers NotOpened, `error` (if given)
    // gets why: the system's error number (ENOENT for a file that is not there, EACCES for one the
    // user may not read). Any thread may call it.
    static Opening openOnCd(const QString& cdFolder, const QString& nativePath, QFile& file,
                            int* error = nullptr);
    // Tests come in between the opening of a CD's file and its judgement (the hook gets the path just
    // opened, on the thread that opened it), and name another folder for the system's record of open
    // files (empty: /proc/self/fd).
    static void setOpenedOnCdHook(std::function<void(const QString& nativePath)> hook);
    // Tests come in just before the write door opens a folder (openWritableFolder; the hook gets the
    // folder's name as asked, on the thread that asks).
    static void setOpeningFolderHook(std::function<void(const QString& nativeFolder)> hook);
    // Tests count the folders the write door judges anew, by a walk up from them rather than from a
    // kept answer (the hook gets the folder's name as asked).
    static void setJudgingFolderHook(std::function<void(const QString& nativeFolder)> hook);
    static void setOpenFilesRecord(const QString& folder);

    // ---- the write door's folder

    // A folder opened for making, changing and removing its entries (an O_PATH descriptor, for the
    // system's *at calls), or the error number of why it could not be.
    class WritableFolder {
    public:
        WritableFolder() = default;
        WritableFolder(int fd, int error, bool isBesideTheDrives = false)
            : m_fd(fd), m_error(error), m_isBesideTheDrives(isBesideTheDrives) {}
        ~WritableFolder();
        WritableFolder(WritableFolder&& other) noexcept;
        WritableFolder& operator=(WritableFolder&& other) noexcept;
        WritableFolder(const WritableFolder&) = delete;
        WritableFolder& operator=(const WritableFolder&) = delete;

        bool isOpen() const { return m_fd >= 0; }
        int fd() const { return m_fd; }
        int error() const { return m_error; }
        // Whether the folder is the machine root's own folder or lies in one of the root's folders
        // beside the drives (where the root's own files lie: RootsOwnFiles), also where such a folder
        // is mounted again elsewhere, judged in the same walk as the CD answer and kept with it.
        bool isBesideTheDrives() const { return m_isBesideTheDrives; }

    private:
        int m_fd = -1;
        int m_error = 0;
        bool m_isBesideTheDrives = false;
    };
    // Opens the folder `nativeFolder` leads to, as the system resolves it, and judges the folder it
    // opened, not its name looked up again, in one walk up from it by "..", comparing the identities
    // of the folders it reaches:
    // - where it or a folder above it is a CD's (the CDs that reachesACd judges against), it is closed
    //   again and the answer is EROFS;
    // - a folder this user may not enter is closed again with EACCES, as the system refuses every write
    //   into it, whether CDs are known or not (never taken for a CD's for want of a way up);
    // - whether it lies beside the drives of the machine root `rootFolder` (the root itself, or below a
    //   folder of the root that is no drive's drive_x, or below a folder where such a folder or the root
    //   is mounted again) is told with the folder (isBesideTheDrives).
    // The walk needs nothing but the descriptors (no record of open files). The drives are asked after
    // the opening, so that a CD mounted over a folder on the way before it is known. A folder's answer
    // is kept and used again while its real path opens without a link on the way (openat2) to the same
    // folder, its name still leads there, the root is the same and the CD drives are as they were when
    // it was found, with or without a CD, so a write costs a few system calls more than the write
    // itself. Where the system cannot open a path refusing links, nothing is kept: every folder is
    // judged anew, and the notice hook is told so once.
    static WritableFolder openWritableFolder(const QString& nativeFolder, const QString& rootFolder);

    // Where the program says what the write door could not do as it would (start-up sends it to the
    // text log): that folders' answers cannot be kept, for want of openat2. Told at most once a run.
    static void setNoticeHook(std::function<void(const QString& line)> hook);
    // Tests take away the opening that refuses links, as a system without openat2 does (true), or
    // give it back (false).
    static void setLinklessOpeningMissing(bool missing);
};
