#pragma once

#include <QString>

// Windows path texts, taken apart and joined the way the file-system object does it
// (backslash or slash as separator; the text is not touched otherwise).
namespace WinPath {
// "C:\a\b.exe" -> "C:\a"; "C:\b.exe" -> "C:\"; "b.exe" -> "".
QString parentFolder(const QString& path);
// "C:\a\b.exe" -> "b.exe".
QString fileName(const QString& path);
// "C:\Windows" + "notepad.exe" -> "C:\Windows\notepad.exe" (one separator between).
QString join(const QString& folder, const QString& name);
} // namespace WinPath
