#pragma once

#include "platform/FileFailure.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ILogObject;

// The program's numbered texts: the string table compiled in from resources/strings/, and the
// filling of %name% placeholders from the program settings.
namespace modRes {

// The program's language, fixed at start: 1 German, 2 English. Text numbers are language × 10000
// + n; any other language finds no texts.
qint16 language();
void setLanguage(qint16 language);

// The text n in the program's language (resText of language × 10000 + n); an empty text when
// there is none.
QString langText(int n);

// Text 5920 ("Ursache:") and the cause's text (Cause::text: the system's error number, or one of
// the program's own), as a message's or page's last line names the cause; with the file or folder it
// concerns between them, quoted as the text log quotes it, where one is given and it is not
// `namedAbove`, the file the message names on a line of its own already ("Folgendes Update-Pack …:"
// and the pack). Every page and message names the file to fix this way.
QString causeLine(const FileFailure& failure, const QString& namedAbove = QString());

// Reads one program setting by its exact name; an empty text when the setting does not exist.
using SettingReader = std::function<QString(const QString& name)>;

// Set by whoever owns the settings store once it exists; an empty reader removes it again.
void setSettingReader(SettingReader reader);

// The text of table number `id` exactly as stored, without filling placeholders; no value when
// the table has no text of that number.
std::optional<QString> tableText(int id);

// The text of table number `id` with its placeholders filled; no value when the table has no
// text of that number or the filling does not end.
std::optional<QString> resText(int id);

// `s` with its %name% placeholders replaced by settings, pass after pass from the start of the
// text; `s` unchanged while no settings reader is set. No value when the expansion does not end:
// more than maxExpandPasses passes, or a pass that makes the text grow beyond maxExpandLength
// characters.
std::optional<QString> expandSettings(const QString& s);

inline constexpr int maxExpandPasses = 256;
inline constexpr qsizetype maxExpandLength = 64 * 1024;

// The bytes of a compiled-in clip: 101 the find-file animation, 102 the file-move animation (GIF);
// empty for any other number.
QByteArray videoResource(int id);

// Writes the two clips into the program folder as "ff.tmp" (101) and "fm.tmp" (102), each only
// when missing, logging each file written. A file that cannot be written is left missing (never
// half written), so the next start tries again.
void unpackClips(ILogObject* log);

// One language file of the string table read into numbers and texts. Lines that are empty or
// begin with '#' are skipped; every other line must be `number<TAB>"text"`. Malformed lines and
// repeated numbers are listed in `problems` (a repeated number keeps its first text).
struct ParsedTable {
    QHash<int, QString> texts;
    QStringList problems;
};
ParsedTable parseTable(const QString& fileText);

} // namespace modRes
