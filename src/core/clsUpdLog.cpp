#include "core/clsUpdLog.h"

#include "core/AppInfo.h"
#include "core/DbAccount.h"
#include "core/FieldText.h"
#include "core/IProductList.h"
#include "core/SettingsWrites.h"
#include "core/clsDatabase.h"
#include "core/clsRegistry.h"
#include "core/clsZip.h"
#include "core/modCommon.h"
#include "db/TextBytes.h"
#include "db/Value.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <sys/stat.h>

namespace {

const QString kProgramKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

// Log files whose last line a write of this process left open (written without its line end), for
// the rest of the line to follow. When the rest never comes (a full disk took the first part only),
// the next dated line closes the open one first, so that it does not glue on.
QSet<QString>& openLines() {
    static QSet<QString> files;
    return files;
}

clsUpdLog::FailureReport& failureReport() {
    static clsUpdLog::FailureReport report;
    return report;
}

// The size of the field `updname`, in UTF-16 units as a field counts.
constexpr qsizetype kUpdNameSize = 100;

// An update's name as a record holds it, read as its characters: a record of an earlier run may hold
// a byte of the pack's name that was no UTF-8 as it was, which Windows read as its Windows-1252
// character. Null stays Null.
Value recordedName(const Value& held) {
    return held.isText() ? Value(Cp1252::ansiText(held.toText())) : held;
}

// Whether a record's name is the name of the update `name`: by characters, without regard to case, as
// the database compares names.
bool sameUpdate(const Value& held, const QString& name) {
    const Value recorded = recordedName(held);
    return recorded.isText() && TextBytes::compareNoCase(recorded.toText(), name) == 0;
}

} // namespace

clsUpdLog::clsUpdLog(std::shared_ptr<const IClock> clock) : m_clock(std::move(clock)) {
    const clsRegistry reg;
    const QString setting = QStringLiteral("installdb");
    int unread = 0;
    m_logDBfile = reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, setting, nullptr, &unread);
    // The user is told what to fix: the settings file where it could not be read, else the setting, by
    // its key and value name. A value that holds the not-found text is not told from a missing one.
    const QString settingName = QStringLiteral("HKEY_LOCAL_MACHINE\\") + kProgramKey + u'\\' + setting;
    if (unread && unread != ENOENT) {
        m_noLogDBpath = {unread, RegistryStore::defaultPath()};
    } else if (m_logDBfile == reg.notFoundVal()) {
        m_noLogDBpath = {Cause::kSettingMissing, settingName};
    } else if (const auto type = reg.valueType(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, setting);
               !type || (*type != RegValue::Sz && *type != RegValue::ExpandSz)) {
        m_noLogDBpath = {Cause::kSettingNoPath, settingName};
    }
    QString file =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("installog"));
    if (file == reg.notFoundVal() || !modCommon::folderExists(WinPath::parentFolder(file))) {
        file = AppInfo::programFolder() + u'\\' + AppInfo::title() + QStringLiteral(".log");
        // Not stored: the log is written to this file all the same, and the next start picks it again.
        (void)SettingsWrites::joined()->write(clsRegistry::HKEY_LOCAL_MACHINE, kProgramKey,
                                              QStringLiteral("installog"), 1, file);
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

void clsUpdLog::setFailureReport(FailureReport report) {
    failureReport() = std::move(report);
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
        if (datetime && openLines().contains(native) && QFileInfo(native).size() > 0)
            bytes += "\r\n";
        if (datetime)
            bytes += m_clock->now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + " - ";
        bytes += Cp1252::fromUnicode(shown(txt));
        if (newline)
            bytes += "\r\n";
        // Whole or not at all: a line cut by a full disk would stay cut, and the next one glued to it.
        if (const int error = DiskWrite::appendWhole(native, bytes)) {
            // A copy: the report may set another one while it runs.
            if (const FailureReport report = failureReport())
                report({error, m_logFile});
            return false;
        }
        if (newline)
            openLines().remove(native);
        else
            openLines().insert(native);
        return true;
    } catch (...) {
        return false;
    }
}

QString clsUpdLog::shown(const QString& line) {
    static const char kHex[] = "0123456789ABCDEF";
    const QString text = Cp1252::ansiText(line);
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\x") + QChar(kHex[u >> 4]) + QChar(kHex[u & 0xF]);
        else
            out += c;
    }
    return out;
}

// Moves the log file into its archive. When the archive cannot be opened or the insert fails, the
// file stays, the log keeps growing and the next call tries again. Where the cause is known (a folder, a
// pipe or a link at the archive's name, which is never written through; the archive's folder refusing
// it; the ZIP library missing), the log says so once.
void clsUpdLog::rotate() {
    const QString archivePath = m_logFile + QStringLiteral(".zip");
    const QString native = MachineRoot::toNative(archivePath);
    int cause = 0;
    struct stat st;
    if (::lstat(QFile::encodeName(native).constData(), &st) == 0)
        cause = Cause::ofKind(st.st_mode);
    if (cause == 0) {
        clsZip archive;
        const bool open =
            modCommon::fileExists(archivePath) ? archive.openZip(archivePath) : archive.create(archivePath);
        if (open && archive.insert(m_logFile, entryName(archive))) {
            modCommon::deleteFile(m_logFile);
            return;
        }
        cause = archive.openError() ? archive.openError() : DiskWrite::mayWrite(native);
    }
    if (cause == 0 || m_toldUnarchived)
        return;
    m_toldUnarchived = true;
    QString line =
        QStringLiteral("\"%1\" not moved into \"%2\": %3").arg(m_logFile, archivePath, Cause::text(cause));
    if (cause == Cause::kNoZipLibrary)
        line += QStringLiteral(" (%1)").arg(clsZip::libraryFailure());
    write(line);
}

// Date and time of the move in the German forms the program was made for (ddMMyyyy, HHmmss), then
// the log's name; a second move within the same second gets a counter instead of replacing the
// first.
QString clsUpdLog::entryName(clsZip& archive) const {
    const QDateTime now = m_clock->now();
    const QString stamp = now.toString(QStringLiteral("ddMMyyyy_HHmmss_"));
    const QString name = WinPath::fileName(m_logFile);
    QString entry = stamp + name;
    for (int n = 2; archive.contains(entry); ++n)
        entry = stamp + QString::number(n) + u'_' + name;
    return entry;
}

// --- install-log database ----------------------------------------------------------------------

bool clsUpdLog::openInstallLog(clsDatabase& db, const QString& failedLine) {
    // Without a path from the settings (their not-found text, or a value that is no text) there is no
    // file to open: the settings are what failed, and the line and the cause say so.
    if (m_noLogDBpath.failed()) {
        if (!failedLine.isEmpty())
            write(failedLine);
        m_failure = m_noLogDBpath;
        write(QStringLiteral("open_db(): installdb nicht lesbar: ") + Cause::text(m_noLogDBpath.cause));
        return false;
    }
    if (db.open_db(m_logDBfile, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath(), 0))
        return true;
    if (!failedLine.isEmpty())
        write(failedLine);
    m_failure = db.openFileFailure();
    write(db.openFailure());
    return false;
}

bool clsUpdLog::logInstallState(const QString& anwendung, qint16 version, const QString& updname,
                                qint16 updversion, qint16 updlng, qint32 State) {
    const QString failed =
        QStringLiteral("clsUpdLog.logInstallState(\"%1\",%2,\"%3\",%4,%5,%6) fehlgeschlagen: ")
            .arg(anwendung)
            .arg(version)
            .arg(updname)
            .arg(updversion)
            .arg(updlng)
            .arg(State);
    m_failure = {};
    clsDatabase db;
    if (!openInstallLog(db, failed + QStringLiteral("db.open_db(\"%1\" ... ,\"%2\") fehlgeschlagen")
                                         .arg(m_logDBfile, DbAccount::sysdbPath())))
        return false;
    // A name longer than the field is recorded cut, as the update's own category is named: before a
    // character that would not fit whole, the same cut for every record of that pack.
    const QString name = FieldText::cutToSize(updname, kUpdNameSize);
    TrappedFault::clear();
    try {
        const qint32 id = getAnwendungID(db, anwendung, version);
        const RowSetPtr rs =
            db.recordset_keyed(QStringLiteral("installed"), {{QStringLiteral("anwendung_id"), id},
                                                             {QStringLiteral("version"), updversion},
                                                             {QStringLiteral("lng"), updlng}});
        if (!rs)
            throw RuntimeError(RuntimeError::ObjectNotSet);
        const auto record = [&] {
            rs->field(u"datumuhrzeit") = m_clock->now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            rs->field(u"anwendung_id") = id;
            rs->field(u"updname") = name;
            rs->field(u"version") = updversion;
            rs->field(u"lng") = updlng;
            rs->field(u"Status") = State;
            rs->update();
        };
        // The first row of this update takes the record, with the name as characters; any other row of
        // it (earlier runs kept a pack's byte and its character apart) goes, so one row stays.
        bool recorded = false;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            if (!sameUpdate(rs->value(u"updname"), name))
                continue;
            if (recorded) {
                rs->deleteRows();
                continue;
            }
            record();
            recorded = true;
        }
        if (!recorded) {
            rs->addNew();
            record();
        }
        return true;
    } catch (const RuntimeError& e) {
        // The record is not there: the line names it and the database's cause (a none answer raises
        // object-not-set; the fault that made it none is the cause).
        const std::optional<RuntimeError>& trapped = TrappedFault::last();
        const RuntimeError& cause = e.number() == RuntimeError::ObjectNotSet && trapped ? *trapped : e;
        write(failed + QStringLiteral("#%1: %2").arg(cause.number()).arg(cause.description()));
        m_failure = failureOf(cause);
        write(QStringLiteral("logInstallState() ") + clsDatabase::faultText(m_failure.file, cause));
        return false;
    }
}

qint32 clsUpdLog::getAnwendungID(clsDatabase& db, const QString& anwendung, qint16 version) {
    const RowSetPtr rs = db.recordset_db(QStringLiteral("anwendung"), 1, 3, 512, 2);
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    rs->setFilter(QStringLiteral("name = ? AND version = ?"), {anwendung, version});
    if (!rs->eof())
        return rs->value(u"anwendung_id").toInt32();
    const RowSetPtr max = db.execute(QStringLiteral("SELECT max(anwendung_id) AS maxid FROM anwendung"));
    if (!max)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    // An empty table has no maximum: its first row is number 1. Past the largest number there is
    // none to give.
    const Value maxid = max->eof() ? Value::null() : max->value(u"maxid");
    const qint32 id = maxid.isNull() ? 1 : sum32(maxid.toInt32(), 1);
    rs->addNew();
    rs->field(u"anwendung_id") = id;
    rs->field(u"name") = anwendung;
    rs->field(u"version") = version;
    rs->update();
    rs->close();
    return id;
}

void clsUpdLog::readFailed(const QString& reading, const RuntimeError& fault) {
    // A none answer raises object-not-set; the fault that made it none is the cause.
    const std::optional<RuntimeError>& trapped = TrappedFault::last();
    const RuntimeError& cause = fault.number() == RuntimeError::ObjectNotSet && trapped ? *trapped : fault;
    m_failure = failureOf(cause);
    write(reading + QStringLiteral("() ") + clsDatabase::faultText(m_failure.file, cause));
}

FileFailure clsUpdLog::failureOf(const RuntimeError& fault) const {
    return {fault.systemError() ? fault.systemError() : Cause::kEngine,
            fault.file().isEmpty() ? m_logDBfile : fault.file()};
}

QString clsUpdLog::getUpdState(IProductList& qproduct) {
    m_failure = {};
    clsDatabase db;
    if (!openInstallLog(db))
        return QString();
    Params params;
    const QString inList = IProductList::sqlInList(qproduct.availableInterfaces(), params);
    if (inList.isEmpty())
        return QString();
    TrappedFault::clear();
    const RowSetPtr rs = db.recordset_db(
        QStringLiteral(
            "SELECT %1 AS anwendung, installed.updname, installed.version, installed.lng, installed.status "
            "FROM installed, anwendung "
            "WHERE installed.anwendung_id = anwendung.anwendung_id AND "
            "%1 IN (%2) "
            "AND installed.status = -1 "
            "ORDER BY anwendung.name ASC, anwendung.version ASC")
            .arg(IProductList::identifierSql(), inList),
        params);
    if (!rs) {
        readFailed(QStringLiteral("getUpdState"), RuntimeError(RuntimeError::ObjectNotSet));
        return QString();
    }
    QString text;
    QString previous;
    bool first = true;
    // Each update once: records that earlier runs kept apart (a pack's byte as it was, and its
    // character) are one update.
    QSet<QString> given;
    try {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString identifier = clsDatabase::notNull(rs->value(u"anwendung"));
            const QString update = clsDatabase::notNull(recordedName(rs->value(u"updname"))) + u'/' +
                                   clsDatabase::notNull(rs->value(u"version")) + u'/' +
                                   clsDatabase::notNull(rs->value(u"lng"));
            const QString key = identifier + u'\n' + TextBytes::caseFolded(update);
            if (given.contains(key))
                continue;
            given.insert(key);
            if (first || identifier != previous) {
                if (!text.isEmpty())
                    text += u';';
                text += identifier + QStringLiteral("::");
            } else {
                text += u',';
            }
            text += update;
            previous = identifier;
            first = false;
        }
    } catch (const RuntimeError& e) {
        readFailed(QStringLiteral("getUpdState"), e);
        return QString();
    }
    return text;
}

RowSetPtr clsUpdLog::getUpdates(IProductList& qproduct) {
    m_failure = {};
    clsDatabase db;
    if (!openInstallLog(db))
        return nullptr;
    Params params;
    const QString inList = IProductList::sqlInList(qproduct.availableInterfaces(), params);
    if (inList.isEmpty())
        return nullptr;
    TrappedFault::clear();
    const RowSetPtr result =
        db.execute(QStringLiteral("SELECT anwendung.name AS name, anwendung.version AS anwendung_version, "
                                  "installed.datumuhrzeit AS datumuhrzeit, installed.updname AS updname, "
                                  "installed.version AS installed_version, installed.lng AS lng "
                                  "FROM installed, anwendung "
                                  "WHERE installed.anwendung_id = anwendung.anwendung_id AND "
                                  "%1 IN (%2) "
                                  "AND installed.status = -1 "
                                  "ORDER BY installed.datumuhrzeit, anwendung.name, anwendung.version")
                       .arg(IProductList::identifierSql(), inList),
                   params);
    if (!result) {
        readFailed(QStringLiteral("getUpdates"), RuntimeError(RuntimeError::ObjectNotSet));
        return nullptr;
    }
    try {
        auto rs = std::make_shared<RowSet>();
        rs->appendField(QStringLiteral("anwendungname"), Column::VarChar, 50, Column::KeyColumn);
        rs->appendField(QStringLiteral("anwendungversion"), Column::BigInt, 0, Column::MayBeNull);
        rs->appendField(QStringLiteral("datum"), Column::Date, 0, Column::MayBeNull);
        rs->appendField(QStringLiteral("updname"), Column::VarChar, 100, Column::MayBeNull);
        rs->appendField(QStringLiteral("updversion"), Column::BigInt, 0, Column::MayBeNull);
        rs->appendField(QStringLiteral("updlng"), Column::BigInt, 0, Column::MayBeNull);
        rs->open();
        // Each field of the answer in the order of the fields above, found once for all rows.
        const int from[] = {result->fieldIndex(u"name"),
                            result->fieldIndex(u"anwendung_version"),
                            result->fieldIndex(u"datumuhrzeit"),
                            result->fieldIndex(u"updname"),
                            result->fieldIndex(u"installed_version"),
                            result->fieldIndex(u"lng")};
        // Each update once, by its latest record: records that earlier runs kept apart (a pack's byte
        // as it was, and its character) are one update.
        constexpr int kDate = 2;
        constexpr int kName = 3;
        const auto keyOf = [&] {
            QString key;
            for (int i = 0; i < int(std::size(from)); ++i) {
                if (i != kDate)
                    key += clsDatabase::notNull(recordedName(result->value(from[i]))) + u'\n';
            }
            return TextBytes::caseFolded(key);
        };
        QHash<QString, qint64> latest;
        qint64 row = 0;
        for (result->moveFirst(); !result->eof(); result->moveNext())
            latest.insert(keyOf(), row++);
        row = 0;
        for (result->moveFirst(); !result->eof(); result->moveNext()) {
            if (latest.value(keyOf()) != row++)
                continue;
            rs->addNew();
            for (int i = 0; i < int(std::size(from)); ++i)
                rs->field(i) = i == kName ? recordedName(result->value(from[i])) : result->value(from[i]);
            rs->update();
        }
        if (rs->recordCount() > 0)
            rs->moveFirst();
        return rs;
    } catch (const RuntimeError& e) {
        readFailed(QStringLiteral("getUpdates"), e);
        return nullptr;
    }
}
