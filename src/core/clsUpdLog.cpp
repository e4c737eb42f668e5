#include "core/clsUpdLog.h"

#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "core/clsZip.h"
#include "core/modCommon.h"
#include "platform/Cp1252.h"
#include "platform/MachineRoot.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kProgramKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

QString parentFolder(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    if (cut < 0)
        return QString();
    // The root of a drive keeps its backslash.
    return (cut == 2 && path[1] == u':') ? path.left(3) : path.left(cut);
}

QString fileName(const QString& path) {
    return path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
}

} // namespace

clsUpdLog::clsUpdLog(std::shared_ptr<const IClock> clock) : m_clock(std::move(clock)) {
    const clsRegistry reg;
    m_logDBfile = reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("installdb"));
    QString file =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("installog"));
    if (file == reg.notFoundVal() || !modCommon::folderExists(parentFolder(file))) {
        file = AppInfo::programFolder() + u'\\' + AppInfo::title() + QStringLiteral(".log");
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("installog"), 1, file);
    }
    m_logFile = file;

    write(QString(68, u'='));
    write(QStringLiteral("clsUpdlog.Class_Initialize()"));
    write(AppInfo::title() + u' ' +
          QStringLiteral("%1.%2.%3")
              .arg(AppInfo::versionMajor)
              .arg(AppInfo::versionMinor)
              .arg(AppInfo::versionRevision));
    write(QStringLiteral("logDBfile=\"") + m_logDBfile + QStringLiteral("\", logFile=\"") + m_logFile + u'"');
}

clsUpdLog::~clsUpdLog() {
    write(QStringLiteral("clsUpdlog.Class_Terminate()"));
}

void clsUpdLog::log(const QString& txt, bool datetime, bool newline) {
    write(txt, datetime, newline);
}

bool clsUpdLog::write(const QString& txt, bool datetime, bool newline) {
    try {
        const QString native = MachineRoot::toNative(m_logFile);
        const QFileInfo info(native);
        if (info.isFile() && info.size() > sizeLimit)
            rotate();

        QByteArray bytes;
        if (datetime)
            bytes += m_clock->now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + " - ";
        bytes += Cp1252::fromUnicode(txt);
        if (newline)
            bytes += "\r\n";
        QFile file(MachineRoot::toNative(m_logFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const bool written = file.write(bytes) == bytes.size();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}

// Moves the log file into its archive. When the archive cannot be opened or the insert fails, the
// file stays and the next call tries again.
void clsUpdLog::rotate() {
    const QString archivePath = m_logFile + QStringLiteral(".zip");
    clsZip archive;
    const bool open =
        modCommon::fileExists(archivePath) ? archive.openZip(archivePath) : archive.create(archivePath);
    if (!open)
        return;
    if (archive.insert(m_logFile, entryName(archive)))
        modCommon::deleteFile(m_logFile);
}

// Date and time of the move in the German forms the program was made for (ddMMyyyy, HHmmss), then
// the log's name; a second move within the same second gets a counter instead of replacing the
// first.
QString clsUpdLog::entryName(clsZip& archive) const {
    const QDateTime now = m_clock->now();
    const QString stamp = now.toString(QStringLiteral("ddMMyyyy_HHmmss_"));
    const QString name = fileName(m_logFile);
    QString entry = stamp + name;
    for (int n = 2; archive.contains(entry); ++n)
        entry = stamp + QString::number(n) + u'_' + name;
    return entry;
}
