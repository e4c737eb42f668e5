#pragma once

#include "platform/DiskWrite.h"

#include <QString>

// The leftovers of the program's own temporary files: a write killed half-way leaves its new file
// beside the file it was to replace, under a name marked as the program's (PathNames::temporaryName).
namespace TemporaryFiles {

// Removes, through the write door, each file beside `nativeTarget` named as the program names its
// temporary files for that file, and nothing else: a user's file there stays whatever its name. For a
// caller that knows no write of that file is under way: the registry's writer holds the file's lock; a
// database's compaction holds none, its caller being the database's only user meanwhile. `writer`
// tells who removes them (the registry's writer is one of the root's own).
void removeLeftoversOf(const QString& nativeTarget,
                       DiskWrite::Writer writer = DiskWrite::Writer::OnTheDrives);

} // namespace TemporaryFiles
