#pragma once

#include <QChar>
#include <QList>
#include <QString>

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

    static QList<Drive> list();
    // Makes the relative folders of TALVO_CDROM absolute, against the current folder, for the rest
    // of the run: start-up calls it once, so that each drive keeps the one folder it was named by.
    static void makeFoldersAbsolute();
    // The folder of a CD drive letter (either case); none for a letter that is no CD drive.
    static std::optional<QString> folderOf(QChar letter);
};
