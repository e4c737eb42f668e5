#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The root's own files, which only the root's own writers write (DiskWrite::Writer::Root): the settings
// file and its lock, the instance's lock file, Qt's state, and the account file in the program folder.
// A writer on the drives never writes into them, whichever name reaches them: by a path beside the
// drives, through a link or as a second name (a hard link) on a drive.
namespace RootsOwnFiles {

// The account file, by its Windows path.
QString accountFile();

// Whether a writer on the drives must leave alone the file it opened as `name` in a folder the write
// door let it write in (`opened`: what fstat told of it), judged by its identity (device and inode):
// one of the root's own files, or a file of a CD that a drive holds under a second name (a hard link
// into a CD's folder on the same disk). A file with one name has no other name than `name`, in a folder
// beside no root's own file but the account file, so only that is looked at then.
bool keptFromTheDrives(const struct stat& opened, const QByteArray& name);

} // namespace RootsOwnFiles
