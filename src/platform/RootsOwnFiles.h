#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>

// The root's own files, which only the root's own writers write (DiskWrite::Writer::Root): the list is
// ownFiles(). A writer on the drives never writes into them, whichever name reaches them: by a path
// beside the drives, through a link, as a second name (a hard link) on a drive, or mounted again there.
namespace RootsOwnFiles {

// The account file, by its Windows path.
QString accountFile();

// The root's own files by their native paths: the settings file registry.reg and its lock
// registry.reg.lock, the instance's lock file TalvoUpdate.lock and Qt's state qt/QtProject.conf beside
// the drives, and the account file in the program folder.
QStringList ownFiles();

// Whether a writer on the drives must leave alone the file it opened as `name` (held open by `fd`) in
// a folder the write door let it write in (`opened`: what fstat told of it), judged by its identity
// (device and inode): one of the root's own files, or a file of a CD that a drive holds under another
// name (a hard link into a CD's folder on the same disk, or a file mounted again). A file with one name
// that is mounted nowhere else has no other name than `name`, in a folder beside no root's own file but
// the account file, so only that is looked at then. Whether a CD holds a file is answered from the
// CD's files read once for each reading of the drives, never by a walk of the CD per write.
bool isRootsOwnOrACdsFile(int fd, const struct stat& opened, const QByteArray& name);

// Tests count the readings of a CD's files (the hook gets the CD's folder as it is read, and the
// reading of the drives it is read for).
void setReadingCdHook(std::function<void(const QString& cdFolder, quint64 generation)> hook);

} // namespace RootsOwnFiles
