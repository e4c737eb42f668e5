#include "install/clsUnPackGeneric.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/IProductList.h"
#include "core/clsDatabase.h"
#include "core/clsRegistry.h"
#include "core/clsZip.h"
#include "core/modCommon.h"
#include "core/modDBextractFiles.h"
#include "db/TextBytes.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/PathNames.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Names (native paths, compared as Windows compares names) that live readers use for their pack
// copies and extracted databases, so that two packs of the same file name do not share one.
QSet<QString>& claimedNames() {
    static QSet<QString> names;
    return names;
}

QString claimKey(const QString& windowsPath) {
    return NameCase::key(QDir::cleanPath(MachineRoot::toNative(windowsPath)));
}

// The first of `path`, then "<stem>_2<ext>", "<stem>_3<ext>", ... that no live reader uses and where
// nothing but an earlier file of the program's stands (modCommon::nameForAWholeFile).
QString claimFree(const QString& path, QStringList& claims) {
    const QString candidate = modCommon::nameForAWholeFile(
        path, [](const QString& name) { return claimedNames().contains(claimKey(name)); });
    claimedNames().insert(claimKey(candidate));
    claims.append(claimKey(candidate));
    return candidate;
}

// The name an item's stored file is written under in the temporary folder: the last component of
// its file name from the pack. A name that could leave the folder ("..", "C:x", empty) or that
// Windows could not give a new file ("a?b", "CON") gets a fallback name; one with control
// characters is refused (empty answer).
QString tempFileName(const QString& dateiname) {
    if (PathNames::hasControlCharacter(dateiname))
        return QString();
    const QString name = WinPath::fileName(dateiname);
    return PathNames::isWindowsName(name) ? name : QStringLiteral("datei.tmp");
}

RowSetPtr onFirstRow(const RowSetPtr& rs) {
    if (!rs || rs->eof())
        return nullptr;
    rs->moveFirst();
    return rs;
}

} // namespace

clsUnPackGeneric::clsUnPackGeneric(std::weak_ptr<ILogObject> logObject)
    : m_log(std::move(logObject)), m_packZip(std::make_unique<clsZip>()),
      m_packDb(std::make_unique<clsDatabase>()) {
    const clsRegistry reg;
    const QString stored =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                         QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"), QStringLiteral("updpack"));
    m_packFolder =
        packFolderFor(stored == reg.notFoundVal() ? QString() : stored, true,
                      [this](const QString& line) { log(QStringLiteral("clsUnPackGeneric: ") + line); }) +
        u'\\';
}

QString clsUnPackGeneric::packFolderFor(const QString& stored, bool mayCreate,
                                        const std::function<void(const QString&)>& log) {
    const QString fallback = AppInfo::programFolder();
    if (stored.isEmpty())
        return fallback;
    const QString native = MachineRoot::toNative(stored);
    const QString windows = MachineRoot::toWindows(native);
    QString reason;
    if (!MachineRoot::takesFiles(native))
        reason = MachineRoot::isOnDrive(native) ? QStringLiteral("is on a CD drive, which takes no files")
                                                : QStringLiteral("is on no drive of the machine");
    else if (!QFileInfo(native).isDir() && !(mayCreate && MachineRoot::makeFolder(native)))
        reason = mayCreate ? QStringLiteral("cannot be created") : QStringLiteral("does not exist");
    if (!reason.isEmpty()) {
        // The folder as it was tried: its Windows path, or the native path of one on no drive.
        if (log)
            log(QStringLiteral("update-pack folder \"") + windows + QStringLiteral("\" ") + reason +
                QStringLiteral(", using ") + fallback);
        return fallback;
    }
    QString folder = windows;
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

clsUnPackGeneric::~clsUnPackGeneric() {
    terminate();
    for (const QString& key : m_claims)
        claimedNames().remove(key);
}

void clsUnPackGeneric::log(const QString& text) const {
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(text);
}

void clsUnPackGeneric::setFileName(const QString& nname) {
    if (m_fileName.isEmpty())
        m_fileName = nname;
}

bool clsUnPackGeneric::isOpened() const {
    return m_packDb && !m_packDbPath.isEmpty();
}

bool clsUnPackGeneric::isCompressed() {
    if (!m_packZip)
        return false;
    return m_packZip->openZip(m_fileName) && m_packZip->closeZip();
}

FileFailure clsUnPackGeneric::namingThePack(FileFailure failure) const {
    if (failure.file == m_packDbPath)
        failure.file = m_fileName;
    return failure;
}

bool clsUnPackGeneric::failedToOpen(const QString& file, int cause, const QString& detail) {
    m_openFailure = {cause, file};
    log(QStringLiteral("clsUnPackGeneric.openP(): \"%1\" nicht geöffnet: %2").arg(file, Cause::text(cause)) +
        (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')'));
    return false;
}

void clsUnPackGeneric::failed(FailedStep step, const FileFailure& failure, const QString& what) {
    m_writeFailure = {step, failure};
    log(QStringLiteral("clsUnPackGeneric.openP(): ") + what + QStringLiteral(" failed: ") +
        Cause::text(failure.cause));
}

bool clsUnPackGeneric::copyIntoPackFolder() {
    // The pack is read from the file that is opened here, judged as it was opened: a pack on a CD
    // that a link leads off it, or a link there that leads nowhere, is no pack of the CD, also when
    // the link was put there after the CD was searched.
    QFile source;
    const QString opened = MachineRoot::toNative(m_fileName);
    int notOpened = 0;
    switch (MachineRoot::openForReading(opened, source, &notOpened)) {
    case MachineRoot::Opening::Opened:
        break;
    case MachineRoot::Opening::OffTheCd:
        leaveOffTheCd();
        return false;
    case MachineRoot::Opening::Unjudged:
        // Left out as one off the CD is, with its own line: whether it is the CD's cannot be told.
        if (!m_offTheCd)
            log(QStringLiteral("clsUnPackGeneric: \"") + m_fileName +
                QStringLiteral(
                    "\" left out: the opened file cannot be judged, /proc/self/fd cannot be read"));
        m_offTheCd = true;
        return false;
    case MachineRoot::Opening::NotOpened:
        return failedToOpen(m_fileName, notOpened);
    }
    const QFileInfo folder(MachineRoot::toNative(m_packFolder));
    // The same folder however it is spelled (case, "..", separators, links): opened in place.
    if (QFileInfo(opened).canonicalPath() == folder.canonicalFilePath())
        return true;
    const QString target = claimFree(m_packFolder + QFileInfo(opened).fileName(), m_claims);
    // Copied beside the target and renamed over it: the source is never deleted, and an old copy is
    // replaced only by a complete new one. The copy takes the source's permissions, as a file copy
    // does (without set-ID bits), and is writable.
    const auto copyFailed = [&](int error, DiskWrite::Side side = DiskWrite::Side::Target) {
        failed(FailedStep::Copy,
               side == DiskWrite::Side::Source ? FileFailure{error, m_fileName}
                                               : FileFailure::ofWholeWrite(error, target),
               QStringLiteral("copy of \"%1\" into \"%2\"").arg(m_fileName, m_packFolder));
        return false;
    };
    const QString native = MachineRoot::toNative(target);
    // A new copy gets the pack's name only where Windows could give a new file that name.
    if (!PathNames::isWindowsName(WinPath::fileName(target)) && !QFileInfo::exists(native))
        return copyFailed(EINVAL);
    DiskWrite::Side side = DiskWrite::Side::Target;
    if (const int error = DiskWrite::copyWhole(source.handle(), native, DiskWrite::Copy::Writable, &side))
        return copyFailed(error, side);
    m_fileName = target;
    return true;
}

void clsUnPackGeneric::leaveOffTheCd() {
    if (!m_offTheCd)
        log(QStringLiteral("clsUnPackGeneric: \"") + m_fileName +
            QStringLiteral("\" leads off the CD, left out"));
    m_offTheCd = true;
}

bool clsUnPackGeneric::leadsOffTheCd() {
    if (!m_offTheCd && !m_fileName.isEmpty() && MachineRoot::leadsOffACd(MachineRoot::toNative(m_fileName)))
        leaveOffTheCd();
    return m_offTheCd;
}

bool clsUnPackGeneric::openP(const QString& dateiname, const QString& dbuser, const QString& dbpass,
                             const QString& systemdb) {
    if (m_fileName.isEmpty() && dateiname.isEmpty())
        return false;
    if (!dateiname.isEmpty())
        m_fileName = dateiname;
    m_writeFailure = {};
    m_openFailure = {};
    if (!m_packDb)
        return false;
    try {
        if (!modCommon::fileExists(m_fileName))
            return failedToOpen(m_fileName, Cause::ofPath(MachineRoot::toNative(m_fileName)));
        if (!copyIntoPackFolder())
            return false;
        if (isCompressed()) {
            if (!m_packZip->openZip(m_fileName))
                return false;
            // The pack's name with ".tmp", the name cut where the whole would be too long a name.
            m_packDbPath = claimFree(
                WinPath::join(modCommon::tempFolder(),
                              PathNames::cutToFit(WinPath::fileName(m_fileName), 4) + QStringLiteral(".tmp")),
                m_claims);
            modCommon::deleteFile(m_packDbPath);
            // A file that cannot be written is told apart from a pack that holds no update, and an
            // archive without the entry from the entry's file that is then missing.
            if (!m_packZip->extract(QStringLiteral("updpack"), m_packDbPath)) {
                if (m_packZip->writeError()) {
                    // Where the folder is not to blame, the pack is named.
                    failed(FailedStep::Extract,
                           namingThePack(FileFailure::ofWholeWrite(m_packZip->writeError(), m_packDbPath)),
                           QStringLiteral("extracting \"updpack\" of \"%1\" to \"%2\"")
                               .arg(m_fileName, m_packDbPath));
                    return false;
                }
                if (!m_packZip->contains(QStringLiteral("updpack")))
                    return failedToOpen(m_fileName, Cause::kNoPackEntry);
            }
        } else if (const int cause = m_packZip ? m_packZip->openError() : 0) {
            // An archive that cannot be read without the ZIP library is not taken for a damaged pack.
            return failedToOpen(m_fileName, cause, clsZip::libraryFailure());
        } else {
            m_packDbPath = m_fileName;
        }
        // A pack comes from outside, and its database is only read.
        if (m_packDb->open_db(m_packDbPath, dbuser, dbpass, systemdb, clsDatabase::adModeRead))
            return true;
        // The file that failed is named, so that a workgroup file that does not open is not taken
        // for a pack without an update.
        m_openFailure = namingThePack(m_packDb->openFileFailure());
        if (!m_openFailure.failed())
            m_openFailure.cause = Cause::kEngine;
        log(QStringLiteral("clsUnPackGeneric.openP(): ") + m_packDb->openFailure());
        return false;
    } catch (const RuntimeError&) {
        return false;
    }
}

namespace {

// The run-time fault of a file that cannot be deleted.
constexpr int kPathFileAccessError = 75;

} // namespace

void clsUnPackGeneric::closeP() {
    m_packDb.reset();
    if (m_packDbPath == m_fileName)
        return;
    if (m_packZip)
        m_packZip->closeZip();
    if (m_packDbPath.isEmpty())
        return;
    // Unlike terminate, closing tells its caller when the extracted copy cannot be deleted.
    const QFileInfo extracted(MachineRoot::toNative(m_packDbPath));
    if ((extracted.exists() || extracted.isSymLink()) && DiskWrite::remove(extracted.filePath()) != 0)
        throw RuntimeError(kPathFileAccessError, QStringLiteral("Path/File access error"));
}

void clsUnPackGeneric::terminate() {
    m_packDb.reset();
    m_packZip.reset();
    for (const QString& file : m_tempFiles) {
        if (modCommon::fileExists(file))
            modCommon::deleteFile(file);
    }
    m_tempFiles.clear();
    if (!m_packDbPath.isEmpty() && m_packDbPath != m_fileName && modCommon::fileExists(m_packDbPath))
        modCommon::deleteFile(m_packDbPath);
}

RowSetPtr clsUnPackGeneric::run(Query query, const QString& sql, const Params& params, bool throughRecordset,
                                const QString& anwendungen, bool withFile) {
    if (!isOpened())
        return nullptr;
    RowSetPtr rs = throughRecordset ? m_packDb->recordset_db(sql, params) : m_packDb->execute(sql, params);
    if (!rs)
        rs = legacy(query, anwendungen, withFile);
    // The pack's texts as Windows reads them, for everything the program does with them: a byte
    // that is no UTF-8 (a pack made in the ANSI code page) is its Windows-1252 character.
    if (rs)
        rs->readTextsAs(&Cp1252::ansiText);
    return rs;
}

RowSetPtr clsUnPackGeneric::readInfo(qint32 info_id) {
    QString sql =
        QStringLiteral("SELECT info_id, name, beschreibung, updversion, sprachcode, version FROM info");
    Params params;
    if (info_id >= 1) {
        sql += QStringLiteral(" WHERE info_id=?");
        params << info_id;
    }
    return onFirstRow(run(Query::Info, sql, params, false));
}

RowSetPtr clsUnPackGeneric::info(qint32 info_id) {
    return readInfo(info_id);
}

QString clsUnPackGeneric::name(qint32 info_id) {
    try {
        const RowSetPtr rs = readInfo(info_id);
        return rs ? clsDatabase::notNull(rs->value(u"name")) : QString();
    } catch (const RuntimeError&) {
        return QString();
    }
}

RowSetPtr clsUnPackGeneric::anwendung(qint32 updatedaten_id, const QString& filterInterface) {
    QString sql = QStringLiteral("SELECT name, version FROM anwendung INNER JOIN updatedaten_anwendung ON "
                                 "anwendung.anwendung_id = updatedaten_anwendung.anwendung_id");
    Params params;
    if (updatedaten_id > 0) {
        sql += QStringLiteral(" WHERE updatedaten_anwendung.updatedaten_id=?");
        params << updatedaten_id;
    }
    if (!filterInterface.isEmpty()) {
        const QString inList = IProductList::sqlInList(filterInterface, params);
        if (inList.isEmpty())
            return nullptr; // an empty IN list makes no statement
        sql += (updatedaten_id < 1 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
               IProductList::identifierSql() + QStringLiteral(" IN (") + inList + u')';
    }
    return onFirstRow(run(Query::Anwendung, sql, params, false));
}

RowSetPtr clsUnPackGeneric::aktion(qint32 updatedaten_id) {
    // In the order the install engine runs them.
    return onFirstRow(
        run(Query::Aktion,
            QStringLiteral("SELECT DISTINCT aktion FROM view_updatedaten_aktion_parameter WHERE "
                           "updatedaten_id = ? ORDER BY aktion"),
            {updatedaten_id}, false));
}

RowSetPtr clsUnPackGeneric::parameter(qint32 updatedaten_id, const QString& aktion) {
    if (!isOpened())
        return nullptr;
    // The action is named as Windows reads the pack; its rows are found by the names the pack holds
    // that read so (a name holding a byte that is no UTF-8 is held by that byte).
    Params params{updatedaten_id};
    QStringList held;
    const QString item = QStringLiteral(" FROM view_updatedaten_aktion_parameter WHERE updatedaten_id = ?");
    if (const RowSetPtr names = m_packDb->execute(QStringLiteral("SELECT DISTINCT aktion") + item, params)) {
        for (; !names->eof(); names->moveNext()) {
            const Value name = names->value(0);
            if (name.isText() && TextBytes::compareNoCase(Cp1252::ansiText(name.toText()), aktion) == 0) {
                params << name;
                held << QStringLiteral("?");
            }
        }
    }
    if (held.isEmpty()) {
        params << aktion;
        held << QStringLiteral("?");
    }
    const RowSetPtr rs = run(Query::Parameter,
                             QStringLiteral("SELECT parameter, wert") + item +
                                 QStringLiteral(" AND aktion IN (") + held.join(QStringLiteral(", ")) + u')',
                             params, false);
    if (!rs)
        return nullptr;
    // Moving to the first row of an empty result is a fault that reaches the caller.
    if (rs->eof())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    rs->moveFirst();
    return rs;
}

RowSetPtr clsUnPackGeneric::inhalt(qint32 updatedaten_id, const QString& anwendungen, bool withFile) {
    QString sql =
        QStringLiteral("SELECT updatedaten.updatedaten_id, updatedaten.name, updatedaten.dateiname, ");
    sql += withFile
               ? QStringLiteral(
                     "updatedaten.datei, updatedaten.typ, updatedaten.entpacken, updatedaten.beschreibung ")
               : QStringLiteral("updatedaten.typ, updatedaten.entpacken, updatedaten.beschreibung ");
    sql += QStringLiteral("FROM updatedaten");
    Params params;
    if (!anwendungen.isEmpty()) {
        const QString inList = IProductList::sqlInList(anwendungen, params);
        if (inList.isEmpty() || updatedaten_id > 0)
            return nullptr; // no valid statement
        sql +=
            QStringLiteral(" INNER JOIN updatedaten_anwendung ON updatedaten.updatedaten_id = "
                           "updatedaten_anwendung.updatedaten_id WHERE updatedaten_anwendung.anwendung_id IN "
                           "(SELECT anwendung.anwendung_id FROM anwendung WHERE ") +
            IProductList::identifierSql() + QStringLiteral(" IN (") + inList + QStringLiteral("))");
    }
    if (updatedaten_id > 0) {
        sql += QStringLiteral(" WHERE updatedaten.updatedaten_id=?");
        params << updatedaten_id;
    }
    return onFirstRow(run(Query::Inhalt, sql, params, true, anwendungen, withFile));
}

QString clsUnPackGeneric::inhaltFile(qint32 updatedaten_id, QString& tmppath) {
    m_itemTarget.clear();
    if (tmppath.isEmpty())
        tmppath = AppInfo::programFolder();
    const RowSetPtr rs = inhalt(updatedaten_id, QString(), true);
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    const QString name = tempFileName(clsDatabase::notNull(rs->value(u"dateiname")));
    if (name.isEmpty())
        return QString();
    QString suffix;
    const QString target = modCommon::getFreeFileName(tmppath, name, suffix);
    m_itemTarget = target;
    // Made new: a name where anything stands was passed over, and whatever is put there since (a link
    // too) fails the write rather than take the item's bytes.
    if (modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target,
                                              DiskWrite::File::Mode::CreateNew) &&
        modCommon::fileExists(target)) {
        addTempFile(target);
        return target;
    }
    // A file that was not written whole is not left behind.
    modCommon::deleteFile(target);
    return QString();
}

RowSetPtr clsUnPackGeneric::legacy(Query query, const QString& anwendungen, bool withFile) {
    const RowSetPtr od = m_packDb->execute(
        query == Query::Info ? QStringLiteral("SELECT * FROM ordinationsdaten")
                             : QStringLiteral("SELECT DB, updnr, readme FROM ordinationsdaten"));
    if (!od || od->eof())
        return nullptr;
    od->moveFirst();
    const Value db = od->value(u"DB");
    if (db.isNull() || !db.isNumber() || (db.toDouble() != -228 && db.toDouble() != -227))
        return nullptr;
    if (query == Query::Inhalt && !anwendungen.isEmpty() &&
        !anwendungen.contains(QStringLiteral("lumora80")) &&
        !anwendungen.contains(QStringLiteral("lumora81")))
        return nullptr;
    const QString updnr = clsDatabase::notNull(od->value(u"updnr"));
    const QString readme = clsDatabase::notNull(od->value(u"readme"));
    const Value dbValue = db;
    od->close();

    auto rs = std::make_shared<RowSet>();
    const auto addRow = [&](const QList<std::pair<const char16_t*, Value>>& values) {
        rs->addNew();
        for (const auto& [field, value] : values)
            rs->field(field) = value;
        rs->update();
    };
    switch (query) {
    case Query::Info:
        rs->appendField(QStringLiteral("info_id"), Column::BigInt, 0, Column::KeyColumn);
        rs->appendField(QStringLiteral("name"), Column::VarChar, 50);
        rs->appendField(QStringLiteral("beschreibung"), Column::VarChar, 65535);
        rs->appendField(QStringLiteral("updversion"), Column::BigInt);
        rs->appendField(QStringLiteral("sprachcode"), Column::BigInt);
        rs->appendField(QStringLiteral("version"), Column::BigInt);
        rs->open();
        addRow({{u"info_id", qint64(1)},
                {u"name", updnr},
                {u"beschreibung", readme},
                {u"updversion", qint64(0)},
                {u"sprachcode", qint64(0)},
                {u"version", dbValue}});
        break;
    case Query::Anwendung:
        rs->appendField(QStringLiteral("name"), Column::VarChar, 50);
        rs->appendField(QStringLiteral("version"), Column::BigInt);
        rs->open();
        addRow({{u"name", QStringLiteral("lumora")}, {u"version", qint64(80)}});
        addRow({{u"name", QStringLiteral("lumora")}, {u"version", qint64(81)}});
        break;
    case Query::Aktion:
        rs->appendField(QStringLiteral("aktion"), Column::VarChar, 50);
        rs->open();
        addRow({{u"aktion", QStringLiteral("dbimp")}});
        break;
    case Query::Parameter:
        rs->appendField(QStringLiteral("parameter"), Column::VarChar, 50);
        rs->appendField(QStringLiteral("wert"), Column::VarChar, 50);
        rs->open();
        addRow({{u"parameter", QStringLiteral("overwritedb")}, {u"wert", QStringLiteral("true")}});
        addRow({{u"parameter", QStringLiteral("overwritefile")}, {u"wert", QStringLiteral("true")}});
        break;
    case Query::Inhalt:
        rs->appendField(QStringLiteral("updatedaten_id"), Column::BigInt, 0, Column::KeyColumn);
        rs->appendField(QStringLiteral("name"), Column::VarChar, 50);
        rs->appendField(QStringLiteral("dateiname"), Column::VarChar, 50);
        if (withFile)
            rs->appendField(QStringLiteral("datei"), Column::LongVarBinary, 0, Column::Long);
        rs->appendField(QStringLiteral("typ"), Column::VarChar, 20);
        rs->appendField(QStringLiteral("entpacken"), Column::Boolean);
        rs->appendField(QStringLiteral("beschreibung"), Column::VarChar, 65535);
        rs->open();
        rs->addNew();
        rs->field(u"updatedaten_id") = qint64(1);
        rs->field(u"name") = updnr;
        rs->field(u"dateiname") = updnr + QStringLiteral(".k7d");
        rs->field(u"typ") = QStringLiteral("0");
        rs->field(u"entpacken") = false;
        rs->field(u"beschreibung") = readme;
        if (withFile && modCommon::fileExists(m_packDbPath))
            modDBextractFiles::appendFileToField(rs->field(u"datei"), m_packDbPath);
        rs->update();
        break;
    }
    rs->moveFirst();
    return rs;
}
