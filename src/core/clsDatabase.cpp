#include "core/clsDatabase.h"

#include "core/AppInfo.h"
#include "core/DbAccount.h"
#include "core/modCommon.h"
#include "core/modRes.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"
#include "platform/TemporaryFiles.h"

#include <QFile>

#include <filesystem>

namespace {

// 0x80040E25: the row set must be requeried before its index can change.
constexpr int kRowsNotReleased = static_cast<int>(0x80040E25u);

constexpr int kTableDirect = 512;
constexpr int kCmdTable = 2;

} // namespace

clsDatabase::clsDatabase() = default;

clsDatabase::~clsDatabase() {
    m_lastRecordset.reset();
    if (m_cn)
        m_cn->close();
}

bool clsDatabase::open_db(const QString& dbname, const QString& User, const QString& PW,
                          const QString& systemdb, qint16 Mode) {
    m_dbname = dbname;
    m_dbuser = User;
    m_accountPassword = PW;
    m_workgroupFile = systemdb;
    m_openFault.reset();
    m_failedFile.clear();
    try {
        m_cn = std::make_shared<Connection>();
        m_cn->open(dbname, User, PW, systemdb,
                   (Mode & 3) == adModeRead ? SqliteHandle::Access::ReadOnly
                                            : SqliteHandle::Access::ReadWrite);
        // The connection text holds no password, so it may appear in logs.
        m_connectString = m_cn->connectionString();
        return true;
    } catch (const RuntimeError& e) {
        TrappedFault::note(e);
        m_openFault = e;
        m_failedFile = m_cn ? m_cn->failedFile() : dbname;
        // The program's account file that cannot be read gives an empty account, which the workgroup
        // file refuses: that file and its cause are why.
        if (e.systemError() == Cause::kAccountRefused && User.isEmpty()) {
            if (const int cause = DbAccount::accountFileCause()) {
                m_openFault = RuntimeError(RuntimeError::DatabaseError,
                                           QStringLiteral("Cannot read the account file."), cause);
                m_failedFile = AppInfo::accountFile();
            }
        }
        return false;
    }
}

QString clsDatabase::openFailure() const {
    return m_openFault ? QStringLiteral("open_db() ") + faultText(m_failedFile, *m_openFault) : QString();
}

QString clsDatabase::faultText(const QString& file, const RuntimeError& fault) {
    const int cause = fault.systemError();
    QString text;
    // A fault without a cause number is the engine's, or the layer's own with a message of its kind.
    if (cause == Cause::kEngine || cause == 0)
        text = modRes::langText(5938) + u' ' + fault.description();
    else
        text = Cause::text(cause);
    return QStringLiteral("\"%1\": %2").arg(file, text);
}

bool clsDatabase::openLike(const clsDatabase& other, qint16 Mode) {
    return open_db(other.m_dbname, other.m_dbuser, other.m_accountPassword, other.m_workgroupFile, Mode);
}

template <typename F> RowSetPtr clsDatabase::withRetry(F&& open) {
    m_lastRecordset.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!m_cn)
                throw RuntimeError(RuntimeError::ObjectNotSet);
            m_lastRecordset = open(*m_cn);
            return m_lastRecordset;
        } catch (const RuntimeError& e) {
            TrappedFault::note(e);
            // Reconnecting would drop an open transaction and let later writes commit on their own.
            if (attempt > 0 || !m_cn || m_cn->inTransaction())
                break;
            Reopen();
        }
    }
    return nullptr;
}

RowSetPtr clsDatabase::recordset_db(const QString& strRecordSource, qint32 lCursorType, qint32 lLockType,
                                    qint32 lOptions, qint32 lCursorSide, const QString& sRecordSetCategory) {
    Q_UNUSED(lCursorType); // rows are always read in full: every cursor type can move both ways
    Q_UNUSED(lLockType);
    Q_UNUSED(lCursorSide);
    Q_UNUSED(sRecordSetCategory);
    const bool table = lOptions == kTableDirect || lOptions == kCmdTable;
    return withRetry(
        [&](Connection& c) { return table ? c.openTable(strRecordSource) : c.execute(strRecordSource); });
}

RowSetPtr clsDatabase::recordset_db(const QString& strRecordSource, const Params& params) {
    return withRetry([&](Connection& c) { return c.execute(strRecordSource, params); });
}

RowSetPtr clsDatabase::recordset_keyed(const QString& table,
                                       const QList<std::pair<QString, Value>>& conditions) {
    return withRetry([&](Connection& c) { return c.openKeyed(table, conditions); });
}

RowSetPtr clsDatabase::recordset_append(const QString& table) {
    return withRetry([&](Connection& c) { return c.openForAdding(table); });
}

RowSetPtr clsDatabase::execute(const QString& strCommandText, int* iRecordsAffected, qint32 lOptions) {
    Q_UNUSED(lOptions);
    return execute(strCommandText, Params(), iRecordsAffected);
}

RowSetPtr clsDatabase::execute(const QString& strCommandText, const Params& params, int* iRecordsAffected) {
    if (!m_cn)
        return nullptr;
    try {
        return m_cn->execute(strCommandText, params, iRecordsAffected);
    } catch (const RuntimeError& e) {
        TrappedFault::note(e);
        return nullptr;
    }
}

void clsDatabase::begintrans() {
    if (!m_cn)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    m_cn->beginTrans();
}

void clsDatabase::committrans() {
    if (!m_cn)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    m_cn->commitTrans();
}

void clsDatabase::rollbacktrans() {
    if (!m_cn)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    m_cn->rollbackTrans();
}

void clsDatabase::SetIndex(RowSet* rs_ind, const QString& strIndex) {
    if (!rs_ind)
        return;
    try {
        rs_ind->setIndex(strIndex);
    } catch (const RuntimeError& e) {
        TrappedFault::note(e);
        if (e.number() == kRowsNotReleased) {
            try {
                rs_ind->requery();
            } catch (const RuntimeError&) {
            }
        }
    }
}

void clsDatabase::seek_rs(RowSet* rs_seek, const Params& varKeyValues, qint16 iSeekOption) {
    if (!rs_seek)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    if (!rs_seek->eof())
        rs_seek->seek(varKeyValues, iSeekOption);
    if (rs_seek->eof()) {
        rs_seek->requery();
        if (!rs_seek->eof())
            rs_seek->seek(varKeyValues, iSeekOption);
    }
}

bool clsDatabase::reconnect(Connection& connection) {
    try {
        connection.reopen();
        return connection.state() == Connection::Open;
    } catch (const RuntimeError&) {
        return false;
    }
}

bool clsDatabase::Reopen() {
    if (!m_cn)
        return false;
    return reconnect(*m_cn);
}

QString clsDatabase::notNull(const Value& val) {
    if (val.isNull() || val.isEmpty())
        return QString();
    return val.toText();
}

bool clsDatabase::compactDB() {
    if (!m_cn)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    const QString db = MachineRoot::toNative(m_dbname);
    const QString bak = db + QStringLiteral(".bak");
    // The compact copy's name is one where nothing stands, a link that leads nowhere neither: the
    // database library makes the file by its name and would follow one.
    QString tmp = DiskWrite::besideName(db);
    for (int attempt = 0; attempt < 100 && modCommon::isNameTaken(tmp); ++attempt)
        tmp = DiskWrite::besideName(db);
    // The database library and the rename write by path: the door is asked first, so a database on
    // a CD is neither compacted nor given a backup there.
    if (const int error = DiskWrite::mayWrite(db))
        throw RuntimeError(RuntimeError::DatabaseError, QStringLiteral("Cannot replace '%1'.").arg(m_dbname),
                           error);
    // A compact copy that a compaction killed half-way left goes, and nothing else of that folder. No
    // lock keeps another compaction of the same file out: whoever compacts a database is its only user.
    TemporaryFiles::removeLeftoversOf(db);
    DiskWrite::remove(bak);
    if (m_cn->state() != Connection::Open)
        m_cn->reopen();
    // The compact copy is written beside the file; the file itself stays until the copy is whole.
    m_cn->execute(QStringLiteral("VACUUM INTO ?"), {tmp});
    m_cn->close();
    if (DiskWrite::copyWhole(db, bak) != 0)
        throw RuntimeError(RuntimeError::DatabaseError, QStringLiteral("Cannot copy '%1'.").arg(m_dbname));
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(tmp).toStdString(), QFile::encodeName(db).toStdString(), ec);
    if (ec) {
        DiskWrite::remove(tmp);
        throw RuntimeError(RuntimeError::DatabaseError, QStringLiteral("Cannot replace '%1'.").arg(m_dbname));
    }
    return true;
}
