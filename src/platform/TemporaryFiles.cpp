/*
 * Scans the target's folder for files whose names PathNames::isTemporaryName ties to the target,
 * and removes each through DiskWrite as the given writer. Folders are not listed, so a folder with
 * such a name stays.
 */
#include "platform/TemporaryFiles.h"

#include "platform/DiskWrite.h"
#include "platform/PathNames.h"

#include <QDir>
#include <QFileInfo>

namespace TemporaryFiles {

void removeLeftoversOf(const QString& nativeTarget, DiskWrite::Writer writer) {
    const QFileInfo info(nativeTarget);
    const QString target = info.fileName();
    const QDir dir(info.absolutePath());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (PathNames::isTemporaryName(name, target))
            DiskWrite::remove(dir.filePath(name), writer);
    }
}

} // namespace TemporaryFiles
