#pragma once

#include <QByteArray>
#include <QString>

// Whole-file replacement that no reader and no crash sees half done, for files this program
// writes in one piece.
namespace AtomicFile {

// Writes `data` as the file `nativePath`: into a new temporary file beside it that is created with
// the owner's access only and given `mode` before any byte goes in, synced, then renamed over the
// target, and the folder synced. On failure the target is as it was, the temporary file is gone
// and `error` (when given) says which step failed.
bool write(const QString& nativePath, const QByteArray& data, unsigned mode, QString* error = nullptr);

} // namespace AtomicFile
