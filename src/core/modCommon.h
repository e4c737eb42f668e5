#pragma once

#include "platform/FileFailure.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ITempFolderProvider;

// File, folder, process and network routines the whole program shares. Paths are Windows paths of
// the machine root (an absolute POSIX path passes through).
namespace modCommon {

bool fileExists(const QString& path);
bool folderExists(const QString& path);

// The path with a mapped drive letter replaced by its network name; every other path unchanged.
QString getUNCPath(const QString& path);

// A file "names a program" when its name ends in exe (any case, no dot needed) or it is an
// executable file.
bool namesProgram(const QString& file);

// The file itself when it names a program, else the program associated with files of its name: the
// whole Exec line of its application's desktop entry (wrappers such as "env" or "flatpak run"
// included), which runFile runs with the parameters in place of its field code; empty when there is
// none or its program is not there. Needs the temporary folder for a file that does not exist; without
// a provider that is run-time fault 91.
QString findAssociatedExe(const QString& file);
// The system's temporary folder (the system object's "tmpdir"); run-time fault 91 while no
// provider is set.
QString tempFolder();
// Who answers the temporary folder; held weakly, so a released provider counts as none.
void setTempFolderProvider(const std::shared_ptr<ITempFolderProvider>& provider);

// Starts `file` with `params` (split by the Windows command-line rules), or with useAssoc the
// application associated with `file`, giving it `params` and `file`. `file` is a program's path or
// name, or an Exec line as findAssociatedExe answers it; an empty `file` leaves `params` as the whole
// command line, whose first part names the program. Windows paths among the arguments are translated;
// showCmd is not used. A file that the system does not start as a program (the command line's one
// file where `file` is empty) is opened with its default application. Answers the process id, 0 when
// nothing was started; then `failure` (when given) names the program or file (its Windows path where
// it has one) and the system's cause (Cause::kNoAssociatedProgram for a file no program opens).
qint64 runFile(const QString& file, const QString& params, qint32 showCmd, bool useAssoc,
               FileFailure* failure = nullptr);
// As runFile, but owns the process and returns when it has ended, letting the event loop run
// meanwhile. False when nothing could be started, with `failure` as runFile tells it.
bool runFileAndWait(const QString& file, const QString& params, qint32 showCmd, bool useAssoc,
                    FileFailure* failure = nullptr);
// Gives a file its owner's execute bit, so that the system starts it as a program as Windows starts
// any file that ends in exe; on the file the write door opened. Answers 0, or the system's cause.
int makeRunnable(const QString& path);

// Both are files (hidden and system files count as missing) of the same length and, when asked,
// the same bytes.
bool filesEqual(const QString& path1, const QString& path2, bool compareContent);
// Whether anything stands at the path's name: a file, a folder, a pipe, a device, a link (also one
// that leads nowhere). A name where nothing stands is free for a new file of the program's.
bool isNameTaken(const QString& path);
// The name for a file of the program's that it puts in place whole (a pack's data taken out, a pack
// copy): `path` where nothing stands or a regular file stands (an earlier one of its
// own, which the new file replaces), else the first of "<stem>_2<ext>", "<stem>_3<ext>", ... so free.
// A link (to a file or leading nowhere), a pipe, a device or a folder keeps its name. `claimed` (when
// given) refuses further names, as taken by another user of the same kind of file.
QString nameForAWholeFile(const QString& path, const std::function<bool(const QString&)>& claimed = {});
// The first of folder\name0.suffix, folder\name1.suffix, ... where nothing stands (isNameTaken). An empty
// suffix becomes "tmp." and name's extension and is handed back. Overflow fault when 0 to 32767 are taken.
// Where the whole would be too long a name for the file system, name is cut at its end to fit.
QString getFreeFileName(const QString& folder, const QString& name, QString& suffix);
// Keeps only the archive attribute; true when the file is no longer read-only.
bool clearFileAttributes(const QString& path);
// Deletes a file even when it is read-only; true when it is gone or was never there. Where it stays,
// `error` (when given) tells the system's cause: EROFS where no files may be written, 0 where none
// was given.
bool deleteFile(const QString& path, int* error = nullptr);
// Whether the system can attempt an internet connection: to `server` (the URL of the server the
// program means to reach; none when not known) where the system cannot tell, tried for at most
// `boundMs` (InternetAvailability).
bool internetAvailable(const QString& agent, const QUrl& server = QUrl(), int boundMs = 0);

} // namespace modCommon
