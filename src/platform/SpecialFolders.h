#pragma once

#include <QString>

// The Windows special folders, as Windows paths inside the machine root.
namespace SpecialFolders {
QString windowsFolder();   // C:\Windows
QString systemFolder();    // C:\Windows\System32
QString temporaryFolder(); // C:\Windows\Temp
} // namespace SpecialFolders
