/*
 * Serves the program's numbered texts and compiled-in clips. The string table is loaded once, on
 * first use, from the German and then the English resource file through parseTable. resText looks
 * a number up and passes its text to expandSettings, which fills %name% placeholders through the
 * reader given to setSettingReader. The language and the reader live in function-local statics
 * that every caller shares. unpackClips writes clips from videoResource into the program folder.
 */
#include "core/modRes.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/modCommon.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"

#include <QFile>

#include <cerrno>
#include <utility>

// Q_INIT_RESOURCE must stand outside any namespace. Calling it keeps the compiled-in string table
// in every program that links this static library.
static void initStringResources() {
    // Registers the strings resource so that its files can be opened under the :/strings/ paths.
    Q_INIT_RESOURCE(strings);
}

static void initClipResources() {
    Q_INIT_RESOURCE(clips);
}

namespace modRes {

namespace {

qint16& currentLanguage() {
    static qint16 lng = 1;
    return lng;
}

SettingReader& settingReader() {
    static SettingReader reader;
    return reader;
}

QString unescape(QStringView text, bool& ok) {
    QString out;
    out.reserve(text.size());
    ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has a null QChar after it, which matches no escape, so ok
        // turns false.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            ok = false;
        // The escape's second character is skipped even when it is unknown, so an unknown escape
        // drops both of its characters from the result.
        ++i;
    }
    return out;
}

// Non-overlapping occurrences, as QString::replace finds them.
qsizetype occurrences(const QString& text, const QString& what) {
    qsizetype count = 0;
    // Searching again from the end of each match counts "%a%" only once in "%a%a%", just as
    // replace finds it.
    for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + what.size()))
        ++count;
    return count;
}

QHash<int, QString> loadTable() {
    initStringResources();
    QHash<int, QString> all;
    // English is read after German and insert replaces an earlier entry, so a number that is in
    // both files keeps its English text; a file that cannot be opened is skipped.
    for (const char* path : {":/strings/de.txt", ":/strings/en.txt"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const ParsedTable parsed = parseTable(QString::fromUtf8(file.readAll()));
        for (auto it = parsed.texts.cbegin(); it != parsed.texts.cend(); ++it)
            all.insert(it.key(), it.value());
    }
    return all;
}

const QHash<int, QString>& table() {
    // The table is built on the first call, and the static keeps it for the rest of the program's
    // run.
    static const QHash<int, QString> texts = loadTable();
    return texts;
}

} // namespace

ParsedTable parseTable(const QString& fileText) {
    ParsedTable result;
    const QStringList lines = fileText.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto problem = [&](const char* what) {
            result.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(QLatin1String(what));
        };
        const qsizetype tab = line.indexOf(u'\t');
        bool numberOk = false;
        // A line without a tab leaves numberOk false, so it is reported in the same way as a line
        // with a bad number.
        const int number = tab < 0 ? 0 : line.left(tab).toInt(&numberOk);
        if (!numberOk) {
            problem("no number before a tab");
            continue;
        }
        const QStringView quoted = line.mid(tab + 1);
        // The size check stops a lone quote from counting as both the opening and the closing
        // quote.
        if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"')) {
            problem("text not in double quotes");
            continue;
        }
        bool escapesOk = false;
        const QString text = unescape(quoted.mid(1, quoted.size() - 2), escapesOk);
        if (!escapesOk) {
            problem("unknown escape");
            continue;
        }
        if (result.texts.contains(number)) {
            problem("number given twice");
            continue;
        }
        result.texts.insert(number, text);
    }
    return result;
}

qint16 language() {
    return currentLanguage();
}

void setLanguage(qint16 language) {
    currentLanguage() = language;
}

QString langText(int n) {
    // For language 2 and n 15 this looks up 20015; a missing text and an expansion that never ends
    // both give an empty text.
    return resText(qint32(language()) * 10000 + n).value_or(QString());
}

void setSettingReader(SettingReader reader) {
    settingReader() = std::move(reader);
}

std::optional<QString> tableText(int id) {
    const auto& texts = table();
    const auto it = texts.constFind(id);
    if (it == texts.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> resText(int id) {
    const std::optional<QString> text = tableText(id);
    if (!text)
        return std::nullopt;
    return expandSettings(*text);
}

std::optional<QString> expandSettings(const QString& s) {
    const SettingReader& reader = settingReader();
    // Without a reader, no placeholder can be filled, so the text is returned as it is.
    if (!reader)
        return s;
    QString text = s;
    for (int pass = 0; pass <= maxExpandPasses; ++pass) {
        // The first two '%' of the text always form the placeholder.
        const qsizetype open = text.indexOf(u'%');
        if (open < 0)
            return text;
        const qsizetype close = text.indexOf(u'%', open + 1);
        // A lone % or "%%" ends the expansion and returns the text as it stands, so "%%" is never
        // filled.
        if (close < 0 || close == open + 1)
            return text;
        // After maxExpandPasses fillings, this pass only checks the text; if a placeholder is
        // still left, there is no value.
        if (pass == maxExpandPasses)
            break;
        const QString placeholder = text.mid(open, close - open + 1);
        const QString value = reader(text.mid(open + 1, close - open - 1));
        // Check the length before building the new text: a long value put in many times would
        // otherwise grow far beyond the cap in a single pass.
        const qsizetype grown =
            text.size() + occurrences(text, placeholder) * (value.size() - placeholder.size());
        // For example, a 10-character text holding "%a%" three times, with a 30000-character
        // value, would grow to 10 + 3 × 29997 = 90001 characters, which is above the cap, so it
        // fails; a value no longer than its placeholder always passes.
        if (grown > maxExpandLength && grown > text.size())
            return std::nullopt;
        // Every occurrence is replaced at once, so each name is read from the settings only once
        // per pass.
        text.replace(placeholder, value);
    }
    return std::nullopt;
}

QByteArray videoResource(int id) {
    initClipResources();
    const char* path = id == 101 ? ":/clips/findfile.gif" : id == 102 ? ":/clips/filemove.gif" : nullptr;
    if (!path)
        return {};
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString causeLine(const FileFailure& failure, const QString& namedAbove) {
    // A file named on the command line keeps its bytes; a byte that was no UTF-8 shows as its
    // Windows-1252 character.
    const QString file = Cp1252::ansiText(failure.file);
    // Both sides go through the same conversion and are compared without regard to case, so a file
    // that differs from namedAbove only in case is not named again.
    if (!file.isEmpty() && file.compare(Cp1252::ansiText(namedAbove), Qt::CaseInsensitive) != 0)
        return langText(5920) + QStringLiteral(" \"") + file + QStringLiteral("\": ") +
               Cause::text(failure.cause);
    return langText(5920) + u' ' + Cause::text(failure.cause);
}

void unpackClips(ILogObject* log) {
    // A null log is allowed; in that case nothing is logged.
    const auto say = [log](const QString& text) {
        if (log)
            log->log(text);
    };
    struct Clip {
        const char* file;
        int id;
        const char* logText;
    };
    for (const Clip& clip : {Clip{"\\ff.tmp", 101, "avi-file findfile ausgepackt nach: "},
                             Clip{"\\fm.tmp", 102, "avi-file filemove ausgepackt nach: "}}) {
        const QString path = AppInfo::programFolder() + QLatin1String(clip.file);
        // A file that already exists is kept as it is, whatever it holds, and nothing is logged
        // for it.
        if (modCommon::fileExists(path))
            continue;
        // Whole or not at all, so that a file cut by a full disk is not taken for a clip at the next
        // start but written again.
        if (DiskWrite::writeWhole(MachineRoot::toNative(path), videoResource(clip.id)) != 0)
            continue;
        say(QLatin1String(clip.logText) + path);
    }
}

} // namespace modRes
