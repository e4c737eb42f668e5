#pragma once

#include <QString>

#include <functional>

// Checks of file and path names that come from outside (packs, update databases) before they are
// joined to a folder of the machine. Windows would accept more ("..", a drive or a share inside a
// joined name reach anywhere); a name from outside may only name something below the folder it is
// joined to. Both separators count, as they do for Windows. Also the cut of a name that must fit
// the file system's limit with something added to it.
namespace PathNames {

// One component of a path that names an entry of the folder it is joined to: not empty, no
// separator ("\" or "/"), no ":" (a drive or a stream), no control character (below U+0020), and
// not made of dots and blanks alone ("." and ".." name the folder itself or its parent, and
// Windows reads "..." or ". ." the same way), and no device name ("CON", "aux.txt": see
// isWindowsName), which names the device instead.
bool isSafeFileName(const QString& name);

// A relative path that stays below the folder it is joined to: "docs\readme.txt" is one, while
// "..\x", "docs\..\..\x", "C:\x", "C:x", "\\server\share\x", "\x" and an empty text are not. Each
// component must be a safe file name, so none may be empty ("docs\", "docs\\x").
bool isSafeRelativePath(const QString& path);

// Whether a relative path is refused by isSafeRelativePath only for a device name in it ("aux.txt",
// "docs\CON\readme.txt"): it does not leave the folder, but names no entry of it either.
bool namesADevice(const QString& path);

// Whether the text holds a control character (below U+0020, NUL included).
bool hasControlCharacter(const QString& text);

// A name that Windows can give a new file or folder: not empty, none of <>:"/\|?* nor a control
// character, not ending in a blank or a dot (Windows drops those, so the name would name another
// entry), and no device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, and COM or LPT with ¹, ²
// or ³, which Windows takes for digits, also as a pack's stand-in for that byte; in any case, also with
// an extension: the name would name the device). The one rule for every name the program makes;
// existing entries are matched as they are.
bool isWindowsName(const QString& name);

// `name` cut at its end, as far as needed for it and `addedBytes` more bytes to fit the file
// system's limit on a name (it counts the bytes of the encoded name); a character is never cut in
// two. A name that fits already is answered as it is. For the names of temporary files, which add
// to the name of the file they stand for.
QString cutToFit(const QString& name, qsizetype addedBytes);

// The name of a file that the program writes beside the file `name` until it takes that file's place,
// and of the folder it keeps beside `name` for one run (RunFolder):
// ".<name>.<six random letters or digits>.talvo-new", `name` cut (cutToFit) for the whole to fit. The
// leading dot and the fixed ending mark it as the program's own: no user's file carries them by chance,
// and only a name so marked is ever removed as a leftover.
QString temporaryName(const QString& name);
// Tests give the six letters or digits of the temporary names, to meet a name already taken: the hook
// answers them (empty: random ones); none set, they are random.
void setTemporaryLettersHook(std::function<QString()> hook);
// Whether `entry` is a name that temporaryName gives for `name`, whatever its six letters or digits.
bool isTemporaryName(const QString& entry, const QString& name);

} // namespace PathNames
