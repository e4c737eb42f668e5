/*
 * Records changes under a folder through one non-blocking inotify descriptor. The constructor puts
 * one watch on the folder and on each folder below it that exists at that moment, remembering each
 * watch's path. changes() drains the queued events into "name: what" lines, naming the kinds
 * through whatOf.
 */
#include "support/FolderWatch.h"

#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Every kind of change the watch asks for; whatOf also names IN_Q_OVERFLOW, which the kernel sends
// unasked when its queue fills.
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                              IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

QString whatOf(uint32_t mask) {
    QStringList what;
    const struct {
        uint32_t bit;
        const char* text;
    } kinds[] = {
        {IN_CREATE, "made"},
        {IN_DELETE, "removed"},
        {IN_MOVED_FROM, "renamed away"},
        {IN_MOVED_TO, "renamed here"},
        {IN_MODIFY, "written"},
        {IN_ATTRIB, "attributes set"},
        {IN_CLOSE_WRITE, "closed after opened for writing"},
        {IN_DELETE_SELF, "folder removed"},
        {IN_MOVE_SELF, "folder renamed"},
        {IN_Q_OVERFLOW, "too many changes"},
    };
    for (const auto& kind : kinds) {
        if (mask & kind.bit)
            what << QString::fromLatin1(kind.text);
    }
    return what.join(QStringLiteral(", "));
}

} // namespace

FolderWatch::FolderWatch(const QString& folder) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_whyNot = QStringLiteral("no inotify: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    QStringList folders{folder};
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString& f : folders) {
        // IN_DONT_FOLLOW watches a symbolic link itself rather than its target; one folder that
        // cannot be watched ends the whole watch.
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(f).constData(), kChanges | IN_DONT_FOLLOW);
        if (wd < 0) {
            m_whyNot =
                QStringLiteral("no watch on %1: %2").arg(f, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_folders.insert(wd, f);
    }
}

FolderWatch::~FolderWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList FolderWatch::changes() {
    QStringList seen;
    // Aligned so that events can be read in place; the descriptor is non-blocking, so read returns
    // -1 once the queue is drained and the loop ends.
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n;
    while (m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An event about an entry carries its bare name, not its path; an event about a
            // watched folder itself carries none and takes the folder's path.
            const QString name = event->len ? QFile::decodeName(event->name) : m_folders.value(event->wd);
            if (!(event->mask & IN_IGNORED))
                seen << name + QStringLiteral(": ") + whatOf(event->mask);
            // Each event is its header plus `len` name bytes, padding included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return seen;
}
