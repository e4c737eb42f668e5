/*
 * Resolves a native path one name at a time from a queue of pending names, as the kernel does: a
 * link's target is pushed in front of the remaining names, so a later ".." climbs from where the
 * link led. Lookups stop at the first missing entry, and the rest is collected as spelled. entryOf
 * and isBelow work on the text alone.
 */
#include "platform/RealPath.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>

namespace RealPath {

namespace {

struct Part {
    QString name;
    // Marks names that came from a link's target, so a missing one shows the walk went through a
    // dangling link.
    bool fromLink; // part of a link's target
};

// Pushed in reverse so the path's first name ends up in front of what was already queued; empty
// names from "//" or a trailing "/" are dropped.
void pushFront(std::deque<Part>& parts, const QString& path, bool fromLink) {
    const QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        parts.push_front({*name, fromLink});
}

// Starts one byte past lstat's size, or at 4096 when the size is 0; a result that fills the buffer
// may be cut short, so the buffer doubles and readlink runs again. Answers empty when readlink
// fails.
QString linkTarget(const QByteArray& link, qint64 size) {
    QByteArray target(size > 0 ? size + 1 : 4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return QString();
        if (n < target.size())
            return QFile::decodeName(target.left(n));
        target.resize(target.size() * 2);
    }
}

} // namespace

QString Reach::path() const {
    if (missing.isEmpty())
        return existing;
    return (existing == u"/" ? existing : existing + u'/') + missing.join(u'/');
}

std::optional<Reach> of(const QString& nativePath) {
    std::deque<Part> parts;
    pushFront(parts, nativePath, false);
    // A relative path gets the current folder's names queued ahead of its own.
    if (!nativePath.startsWith(u'/'))
        pushFront(parts, QDir::currentPath(), false);
    Reach reach;
    QString current; // the existing folder reached so far; empty for "/"
    int links = 0;
    while (!parts.empty()) {
        const Part part = parts.front();
        parts.pop_front();
        if (part.name == u".")
            continue;
        if (part.name == u"..") {
            if (!reach.missing.isEmpty())
                reach.missing.removeLast();
            else
                current.truncate(qMax<qsizetype>(0, current.lastIndexOf(u'/')));
            continue;
        }
        // Once one name is missing, nothing after it is looked up.
        if (!reach.missing.isEmpty()) {
            reach.missing << part.name;
            continue;
        }
        const QString next = current + u'/' + part.name;
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st;
        if (::lstat(encoded.constData(), &st) != 0) {
            reach.missing << part.name;
            reach.throughDanglingLink = reach.throughDanglingLink || part.fromLink;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        if (++links > kMostLinks)
            return std::nullopt;
        const QString target = linkTarget(encoded, st.st_size);
        if (target.isEmpty()) {
            // A link that cannot be read leads nowhere.
            reach.missing << part.name;
            reach.throughDanglingLink = true;
            continue;
        }
        // An absolute target restarts at "/"; a relative one continues from the link's folder,
        // since current was not extended by the link's name.
        if (target.startsWith(u'/'))
            current.clear();
        pushFront(parts, target, true);
    }
    reach.existing = current.isEmpty() ? QStringLiteral("/") : current;
    return reach;
}

std::optional<Entry> entryOf(const QString& nativePath) {
    QString path = nativePath;
    // "/" itself is kept. "/a/b/" gives "b" in "/a", "/b" gives "b" in "/", and "b" gives "b" in
    // ".".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    return Entry{slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash), name};
}

bool isBelow(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    if (folder == u"/")
        return true;
    // The slash check keeps "/ab" from counting as inside "/a".
    return path == folder || (path.startsWith(folder) && path[folder.size()] == u'/');
}

} // namespace RealPath
