/*
 * Picks which path a failed whole-file write reports: its parent folder for folder-side causes,
 * otherwise the file itself.
 */
#include "platform/FileFailure.h"

#include "platform/WinPath.h"

#include <cerrno>

FileFailure FileFailure::ofWholeWrite(int cause, const QString& file) {
    switch (cause) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case ENOENT:
    case ENOTDIR:
        // A file with no parent folder falls through and is named itself.
        if (const QString folder = WinPath::parentFolder(file); !folder.isEmpty())
            return {cause, folder};
        break;
    default:
        break;
    }
    return {cause, file};
}
