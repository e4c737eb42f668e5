#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The machine's CD drives: the folders listed in TALVO_CDROM (separated by ":"), then the mount
// points of iso9660 and udf file systems (sorted), given the drive letters D:, E:, ... in that
// order. A drive is ready when its folder exists.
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

    // The drives as known at one moment, with what tells their folders apart from every other
    // folder. It is read once and read again only when the mounts change, TALVO_CDROM changes, or a
    // drive's folder that was missing has appeared, so asking costs next to nothing.
    struct Known {
        quint64 generation = 0; // another for every reading
        QList<Drive> drives;
        // For each drive, in the same order: its folder's real path (RealPath), and the identities
        // of its folder and of every folder where a part of the CD is mounted again (a bind mount),
        // none while its folder is missing.
        QStringList realFolders;
        QList<QList<Identity>> identities;

        // The drive (its index) that the folder of this identity is, or the root of a part of; -1
        // for none.
        int driveWithFolder(const Identity& folder) const;
    };
    static std::shared_ptr<const Known> known();

    // Holds the drives as known when it is made for every question that this thread asks while it
    // lives, so that the questions of one write (whether its path takes files, then the door's)
    // are answered from one reading and the mounts are asked once for them.
    class OneReading {
    public:
        OneReading();
        ~OneReading();
        OneReading(const OneReading&) = delete;
        OneReading& operator=(const OneReading&) = delete;

    private:
        std::shared_ptr<const Known> m_held; // none where an outer one holds the reading
    };
    // The identity of the folder or file a path leads to; none where there is nothing.
    static std::optional<Identity> identityOf(const QString& path);

    static QList<Drive> list();
    // Makes the relative folders of TALVO_CDROM absolute, against the current folder, for the rest
    // of the run: start-up calls it once, so that each drive keeps the one folder it was named by.
    static void makeFoldersAbsolute();
    // The folder of a CD drive letter (either case); none for a letter that is no CD drive.
    static std::optional<QString> folderOf(QChar letter);

    // A mount as the kernel's table /proc/self/mountinfo lists it.
    struct Mount {
        QByteArray device; // "major:minor"
        QString root;      // the folder of its file system that is mounted
        QString point;     // where it is mounted
        QByteArray type;   // the file system's type
    };
    // The mounts of a table in the form of /proc/self/mountinfo; lines it cannot read are left out.
    static QList<Mount> parseMountTable(const QByteArray& table);
};
