/*
 * Returns fixed Windows paths for the special folders; nothing is looked up, so every call gives
 * the same text.
 */
#include "platform/SpecialFolders.h"

namespace SpecialFolders {

QString windowsFolder() {
    return QStringLiteral("C:\\Windows");
}

QString systemFolder() {
    return QStringLiteral("C:\\Windows\\System32");
}

QString temporaryFolder() {
    return QStringLiteral("C:\\Windows\\Temp");
}

} // namespace SpecialFolders
