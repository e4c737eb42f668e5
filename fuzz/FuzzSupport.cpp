/*
 * Scratch files of all targets share one temporary folder per process, and any failed check ends
 * in fail, which prints an escaped report and aborts.
 */
#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

QString scratchFolder() {
    // Made on first call and kept; QTemporaryDir removes it when destroyed at process exit.
    static QTemporaryDir folder;
    if (!folder.isValid())
        fail("scratch folder", folder.errorString());
    return folder.path();
}

QString writeScratch(const QString& name, const QByteArray& content) {
    const QString path = scratchFolder() + u'/' + name;
    QFile file(path);
    // Truncate drops a longer earlier input; a short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fail("scratch file", path);
    return path;
}

void fail(const char* what, const QString& detail) {
    // Control characters and surrogates shown as escapes, so that the report shows every unit.
    QString shown;
    for (const QChar c : detail) {
        if ((c.unicode() < 0x20 && c != u'\n') || c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n%s\n", what, shown.toUtf8().constData());
    // Flushed before abort, whose SIGABRT libFuzzer records as a crash with its input.
    std::fflush(stderr);
    std::abort();
}

} // namespace FuzzSupport
