/*
 * Finds the application that opens a file under the XDG rules and turns its desktop entry's Exec
 * line into a command. A file name gives a MIME type; lookupType() then walks the mimeapps.list
 * files and the installed mimeinfo.cache files, and installed() resolves each candidate desktop id
 * to an entry. execArguments() undoes the entry's escapes and quoting, and command() and
 * executable() build on its argument vector. Every lookup reads the files again from disk, so
 * nothing is cached between calls.
 */
#include "platform/XdgAssociations.h"

#include "platform/BoundedRead.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// The variable is colon-separated, and empty items are skipped. The fallback is used when the
// variable is unset or empty.
QStringList envDirs(const char* name, const QString& fallback) {
    QStringList dirs;
    const QString value = qEnvironmentVariable(name);
    for (const QString& d : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts))
        dirs.append(QDir::cleanPath(d));
    return dirs;
}

QString envDir(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::cleanPath(value.isEmpty() ? fallback : value);
}

QStringList configDirs() {
    // The user's folder comes first, so its files outrank the system ones.
    QStringList dirs{envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    dirs += envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    return dirs;
}

// The applications folders, most important first.
QStringList applicationDirs() {
    QStringList dirs{envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString& d : dirs)
        d += QStringLiteral("/applications");
    return dirs;
}

// The mimeapps.list files, most important first (user configuration, system configuration, data).
QStringList mimeappsLists() {
    QStringList files;
    // The configuration folders come before the applications folders, each in its own order of
    // importance.
    for (const QString& d : configDirs())
        files.append(d + QStringLiteral("/mimeapps.list"));
    for (const QString& d : applicationDirs())
        files.append(d + QStringLiteral("/mimeapps.list"));
    return files;
}

// Far beyond any desktop entry, mimeapps.list or mimeinfo.cache of a real system.
constexpr qint64 kMaxFileBytes = qint64(16) << 20;

// key=value lines of one [group] of a desktop-style file. A file that cannot be read (a pipe or a
// device in its place, one beyond kMaxFileBytes) counts as missing.
QList<std::pair<QString, QString>> groupEntries(const QString& path, const QString& group) {
    QList<std::pair<QString, QString>> entries;
    // No bytes means missing, unreadable or too large, and the result is then no entries at all.
    const BoundedRead::Contents contents = BoundedRead::read(path, kMaxFileBytes);
    if (!contents.bytes)
        return entries;
    bool inGroup = false;
    const QList<QByteArray> lines = contents.bytes->split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other header ends the group, so a group split over several headers is still
            // collected.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        // eq > 0 skips lines with no key or no '='. Duplicate keys are all kept, in file order.
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && eq > 0)
            entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

QStringList listValue(const QList<std::pair<QString, QString>>& entries, const QString& key) {
    QStringList out;
    for (const auto& [k, v] : entries) {
        // The values of every line with this key are joined, each split at ';', with empty items
        // dropped.
        if (k == key)
            out += v.split(u';', Qt::SkipEmptyParts);
    }
    return out;
}

// The installed desktop entry of a desktop id, unless it is hidden.
std::optional<XdgAssociations::Application> installed(const QString& desktopId) {
    // Only the first folder that has the file counts. A hidden entry there, or one without Exec,
    // hides the id even if a less important folder has a usable entry.
    for (const QString& dir : applicationDirs()) {
        const QString path = dir + u'/' + desktopId;
        if (!QFileInfo(path).isFile())
            continue;
        XdgAssociations::Application app{path, QString()};
        bool hidden = false;
        for (const auto& [k, v] : groupEntries(path, QStringLiteral("Desktop Entry"))) {
            // Only the first Exec line of the group is kept.
            if (k == u"Exec" && app.exec.isEmpty())
                app.exec = v;
            else if (k == u"Hidden" && v == u"true")
                hidden = true;
        }
        if (hidden || app.exec.isEmpty())
            return std::nullopt;
        return app;
    }
    return std::nullopt;
}

std::optional<XdgAssociations::Application> lookupType(const QString& mimeType) {
    QStringList removed;
    // Defaults first, in order of importance.
    for (const QString& list : mimeappsLists()) {
        for (const QString& id :
             listValue(groupEntries(list, QStringLiteral("Default Applications")), mimeType)) {
            // Only removals from more important lists are in effect here, because a list's own
            // removals are added after its defaults are tried.
            if (!removed.contains(id)) {
                if (auto app = installed(id))
                    return app;
            }
        }
        // Removals collected so far also filter every candidate of the second pass.
        removed += listValue(groupEntries(list, QStringLiteral("Removed Associations")), mimeType);
    }
    // Then the associations that were added or that installed applications declare.
    QStringList candidates;
    for (const QString& list : mimeappsLists())
        candidates += listValue(groupEntries(list, QStringLiteral("Added Associations")), mimeType);
    // Each applications folder's mimeinfo.cache adds what its installed entries declare, after all
    // added associations.
    for (const QString& dir : applicationDirs())
        candidates += listValue(
            groupEntries(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache")), mimeType);
    for (const QString& id : candidates) {
        if (!removed.contains(id)) {
            if (auto app = installed(id))
                return app;
        }
    }
    return std::nullopt;
}

// The general string escapes of a desktop entry value.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out.append(value[i]);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        // For example \" stays \", so that execArguments() can read it as an escaped quote inside
        // quotes.
        default: // not a string escape: left for the quoting rules
            out.append(u'\\');
            out.append(next);
        }
    }
    return out;
}

bool isFileCode(const QString& arg) {
    // Only an argument that is exactly a file code; a code within a longer argument goes through
    // expandCodes().
    return arg == u"%f" || arg == u"%F" || arg == u"%u" || arg == u"%U";
}

// An argument with its field codes expanded ("%%" to "%", a file code to the first file, others
// dropped).
QString expandCodes(const QString& arg, const QStringList& files, bool* usedFile) {
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != u'%' || i + 1 == arg.size()) {
            out.append(arg[i]);
            continue;
        }
        // Past the '%', so "a%%b" gives a%b, and a lone '%' at the end was kept above.
        const QChar code = arg[++i];
        if (code == u'%') {
            out.append(u'%');
        } else if (code == u'f' || code == u'F' || code == u'u' || code == u'U') {
            // With no files this adds nothing but still counts as used, so command() appends no
            // files later.
            out.append(files.value(0));
            *usedFile = true;
        }
    }
    return out;
}

} // namespace

std::optional<XdgAssociations::Application> XdgAssociations::defaultForName(const QString& fileName) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // The type is guessed from the name alone. The default type means nothing was recognised, so
    // it gives no application.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    if (auto app = lookupType(type.name()))
        return app;
    // Parent types are tried in turn, and the first one with an application wins.
    for (const QString& parent : type.allAncestors()) {
        if (auto app = lookupType(parent))
            return app;
    }
    return std::nullopt;
}

std::optional<XdgAssociations::Application> XdgAssociations::defaultForMimeType(const QString& mimeType) {
    return lookupType(mimeType);
}

std::optional<QStringList> XdgAssociations::execArguments(const QString& exec) {
    const QString line = unescapeValue(exec);
    QStringList args;
    QString current;
    bool inArg = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a backslash escapes only ", `, $ and itself; before any other character it
        // stays literal.
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < line.size() && QStringView(u"\"`$\\").contains(line[i + 1])) {
                current.append(line[++i]);
            } else {
                current.append(c);
            }
            continue;
        }
        // Setting inArg makes "" an empty argument.
        if (c == u'"') {
            inQuotes = true;
            inArg = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else {
            current.append(c);
            inArg = true;
        }
    }
    // An unclosed quote makes the whole line unreadable.
    if (inQuotes)
        return std::nullopt;
    if (inArg)
        args.append(current);
    // This guarantees at least one element, which executable() relies on when it takes the first.
    if (args.isEmpty())
        return std::nullopt;
    return args;
}

QStringList XdgAssociations::command(const Application& app, const QStringList& files) {
    const auto args = execArguments(app.exec);
    if (!args)
        return {};
    QStringList out;
    bool usedFile = false;
    for (const QString& arg : *args) {
        // A whole-argument file code becomes one argument per file. For foo %U --x with files a
        // and b, the result is foo a b --x.
        if (isFileCode(arg)) {
            out += files;
            usedFile = true;
            continue;
        }
        const QString expanded = expandCodes(arg, files, &usedFile);
        // An argument that held only dropped codes (for example %i) vanishes, but an empty quoted
        // argument without '%' is kept.
        if (!expanded.isEmpty() || !arg.contains(u'%'))
            out.append(expanded);
    }
    // For example, an Exec line of foo with files a and b gives foo a b.
    if (!usedFile)
        out += files;
    return out;
}

QString XdgAssociations::executable(const Application& app) {
    const auto args = execArguments(app.exec);
    if (!args)
        return QString();
    const QString program = args->first();
    // A path is checked directly; a relative one is resolved against the current folder.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // Without a slash, the program is searched for on PATH.
    return QStandardPaths::findExecutable(program);
}
