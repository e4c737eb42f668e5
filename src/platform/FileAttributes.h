#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// File attributes as Windows knows them. Read-only is the file's write permission; hidden, system
// and archive live in the extended attribute user.DOSATTRIB in Samba's text form ("0x20"), where the
// file system has extended attributes. Where it has none, those three read as clear.
class FileAttributes {
public:
    enum : quint32 { ReadOnly = 0x1, Hidden = 0x2, System = 0x4, Directory = 0x10, Archive = 0x20 };

    // The attributes of a native path; none when the path does not exist.
    static std::optional<quint32> read(const QString& nativePath);
    // Sets read-only, hidden, system and archive as given (other bits are ignored), on the file the
    // write door opens for the path (a link at the end followed), so a file on a CD keeps them.
    // Answers false when the path is missing or something asked for could not be stored.
    static bool write(const QString& nativePath, quint32 attributes);
    // Tests come in between the door's opening of the file and the setting of its attributes (the hook
    // gets the path just opened).
    static void setOpenedHook(std::function<void(const QString& nativePath)> hook);
};
