#include "db/SqliteHandle.h"

#include "db/ReadOnlyMediumVfs.h"
#include "db/TableBlob.h"
#include "db/TextBytes.h"
#include "db/WritableDriveVfs.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"
#include "platform/TestSeam.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCacheLimit = 200;

int foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Text order without regard to case: ASCII directly, anything else through Unicode case folding.
int compareNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        if (a[i] >= 0x80 || b[i] >= 0x80) {
            const QString sa = TextBytes::toText(QByteArrayView(a, n1));
            const QString sb = TextBytes::toText(QByteArrayView(b, n2));
            const int r = TextBytes::compareNoCase(sa, sb);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        const int ca = foldAscii(a[i]);
        const int cb = foldAscii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

bool onlyBlanks(const char* tail) {
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && !isspace(static_cast<unsigned char>(*tail)))
            return false;
    }
    return true;
}

// Tests put another file in the place of the one checked here.
TestSeam<std::function<void(const QString&)>>& openingHook() {
    static TestSeam<std::function<void(const QString&)>> hook;
    return hook;
}

// Tests count the waits for a lock.
TestSeam<std::function<void(const QString&)>>& busyWaitHook() {
    static TestSeam<std::function<void(const QString&)>> hook;
    return hook;
}

// UTF-16 in this machine's byte order.
constexpr unsigned char kUtf16Native = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? SQLITE_UTF16LE : SQLITE_UTF16BE;

// The bound of a wait for another connection's lock, and the pause between its tries.
constexpr int kBusyBoundMs = 5000;
constexpr int kBusyPauseMs = 20;

} // namespace

void SqliteHandle::setOpeningHook(std::function<void(const QString& nativePath)> hook) {
    openingHook().set(std::move(hook));
}

void SqliteHandle::setBusyWaitHook(std::function<void(const QString& nativePath)> hook) {
    busyWaitHook().set(std::move(hook));
}

// SQLite keeps one busy handler per connection, and its own (sqlite3_busy_timeout, which PRAGMA
// busy_timeout reads, so that it reads 0 here) tells nobody that a wait begins; this one does, for the
// tests that count the waits or end the lock when one begins. It tries again every kBusyPauseMs until
// the bound has passed, then answers 0 (give up). The window does not answer meanwhile: the handler runs
// inside a statement of its connection, which nothing may use until the handler has returned (SQLite's
// rule), and window code run from here could use it.
int SqliteHandle::waitWhileBusy(void* handle, int tries) {
    if (tries * kBusyPauseMs >= kBusyBoundMs)
        return 0;
    if (tries == 0) {
        if (const auto hook = busyWaitHook().get())
            hook(static_cast<const SqliteHandle*>(handle)->m_nativePath);
    }
    sqlite3_sleep(kBusyPauseMs);
    return 1;
}

int SqliteHandle::causeOf(int resultCode, int systemError) {
    switch (resultCode & 0xff) {
    case SQLITE_BUSY: // another connection's lock outlasted the wait
        return Cause::kHeldByAnother;
    case SQLITE_LOCKED: // another statement of this connection holds the table
        return Cause::kLockedInProgram;
    case SQLITE_FULL:
        return ENOSPC;
    case SQLITE_PERM:
        return EACCES;
    case SQLITE_READONLY:
        if (resultCode == SQLITE_READONLY_ROLLBACK)
            return Cause::kUnfinishedJournal;
        return EACCES; // a read-only medium is told apart by lastFailure alone
    case SQLITE_CANTOPEN:
        if (resultCode == SQLITE_CANTOPEN_ISDIR)
            return EISDIR;
        return systemError;
    case SQLITE_IOERR:
        if (resultCode == SQLITE_IOERR_NOMEM)
            return ENOMEM;
        return systemError ? systemError : EIO;
    case SQLITE_NOMEM:
        return ENOMEM;
    case SQLITE_CORRUPT:
        return Cause::kDamagedDatabase;
    case SQLITE_NOTADB:
        return Cause::kNotADatabase;
    case SQLITE_NOLFS:
        return EFBIG;
    default:
        return 0;
    }
}

namespace {

// Why this process may not write the database file at `nativePath`, or make its journal in the file's
// folder: the system's error number (EACCES, EROFS on a read-only mount, also where the user's rights
// would refuse as well) and whether the folder refused; no error when it may.
struct WriteRefusal {
    int error = 0;
    bool byFolder = false;
};
WriteRefusal writeRefusal(const QString& nativePath) {
    if (::faccessat(AT_FDCWD, QFile::encodeName(nativePath).constData(), W_OK, AT_EACCESS) != 0)
        return {Cause::ofRefusedWrite(errno, nativePath), false};
    const QString folder = QFileInfo(nativePath).absolutePath();
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return {Cause::ofRefusedWrite(errno, folder), true};
    return {};
}

} // namespace

FileFailure SqliteHandle::lastFailure() const {
    if (!m_db)
        return {};
    const int code = sqlite3_extended_errcode(m_db);
    int systemError = sqlite3_system_errno(m_db);
    // The engine takes the system's error number as it stands when the statement has ended, which the
    // calls that undo the statement may have reset by then; the database file keeps the one its failed
    // read or write met (a file past the system's size limit: EFBIG).
    if (!systemError && (code & 0xff) == SQLITE_IOERR) {
        int fileError = 0;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_LAST_ERRNO, &fileError) == SQLITE_OK)
            systemError = fileError;
    }
    const char* opened = sqlite3_db_filename(m_db, "main");
    const QString file = opened && *opened ? QFile::decodeName(opened) : m_nativePath;
    const auto refusedBy = [this](const WriteRefusal& refusal) {
        return FileFailure{refusal.error,
                           refusal.byFolder ? QFileInfo(m_nativePath).absolutePath() : m_nativePath};
    };
    if ((code & 0xff) == SQLITE_READONLY && code != SQLITE_READONLY_ROLLBACK) {
        if (m_onReadOnlyMedium || m_keptFromWrites)
            return {EROFS, m_nativePath};
        // SQLite opens a file it may not write read only, and says so at the first write.
        if (const WriteRefusal refusal = writeRefusal(file); refusal.error != 0)
            return refusedBy(refusal);
    }
    const int cause = causeOf(code, systemError);
    // A file beside the database that was refused (a journal that is a link or has a second name) is
    // the file to mend, not the database.
    if (const QString suffix = WritableDriveVfs::refusedBeside(opened, cause); !suffix.isEmpty())
        return {cause, m_nativePath + suffix};
    // A journal that the folder does not take fails as an opening the system refused: the folder is
    // what refused, not the file.
    if ((cause == EACCES || cause == EROFS) && !m_onReadOnlyMedium) {
        if (const WriteRefusal refusal = writeRefusal(file); refusal.error == cause)
            return refusedBy(refusal);
    }
    return {cause, m_nativePath};
}

std::shared_ptr<SqliteHandle> SqliteHandle::open(const QString& nativePath, Access access) {
    const auto refused = [&nativePath](int cause, const char* text) {
        return RuntimeError(RuntimeError::DatabaseError, QString::fromLatin1(text).arg(nativePath), cause,
                            MachineRoot::toWindows(nativePath));
    };
    switch (const int cause = Cause::ofPath(nativePath)) {
    case 0:
        break;
    case Cause::kMissing:
        throw refused(cause, "Could not find file '%1'.");
    default:
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("'%1': %2").arg(nativePath, Cause::text(cause)), cause,
                           MachineRoot::toWindows(nativePath));
    }
    std::shared_ptr<SqliteHandle> h(new SqliteHandle);
    h->m_nativePath = nativePath;
    // A database on a CD, wherever its path leads there from, is read as from a read-only medium: a
    // write into it fails as one onto a read-only drive, and nothing beside it is made or changed.
    h->m_onReadOnlyMedium = DiskWrite::mayWrite(nativePath) == EROFS;
    const int flags =
        (access == Access::ReadOnly || h->m_onReadOnlyMedium ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
        SQLITE_OPEN_NOMUTEX;
    if (const auto hook = openingHook().get())
        hook(nativePath);
    ReadOnlyMediumVfs::clearRefusal();
    int rc = sqlite3_open_v2(QFile::encodeName(nativePath).constData(), &h->m_db, flags,
                             h->m_onReadOnlyMedium ? ReadOnlyMediumVfs::name() : WritableDriveVfs::name());
    h->m_keptFromWrites = h->m_db && WritableDriveVfs::keptFromWrites(sqlite3_db_filename(h->m_db, "main"));
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(h->m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(h->m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc != SQLITE_OK) {
        const RuntimeError fault = h->openingFault(nativePath);
        h->close();
        throw fault;
    }
    // An empty file opened for reading only (so asked, on a CD, or one this user may not write) can
    // never become a database.
    if (sqlite3_db_readonly(h->m_db, "main") == 1 && isEmptyFile(nativePath)) {
        h->close();
        throw refused(Cause::kNotADatabase, "Unrecognized database format '%1'.");
    }
    sqlite3_extended_result_codes(h->m_db, 1);
    sqlite3_busy_handler(h->m_db, &SqliteHandle::waitWhileBusy, h.get());
    sqlite3_create_collation(h->m_db, collation, SQLITE_UTF8, nullptr, compareNoCase);
    try {
        // SQLite opens lazily: reading the schema proves the file is a database.
        Statement probe(*h, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.step();
        h->readEncoding();
    } catch (const RuntimeError&) {
        const RuntimeError fault = h->openingFault(nativePath);
        h->close();
        throw fault;
    }
    return h;
}

bool SqliteHandle::isEmptyFile(const QString& nativePath) {
    return QFileInfo(nativePath).size() == 0;
}

void SqliteHandle::readEncoding() {
    const auto ask = [this](const char* pragma) {
        QByteArray answer;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, pragma, -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW)
            fail();
        return answer;
    };
    m_utf16 = ask("PRAGMA encoding").startsWith("UTF-16");
    m_encodingSettled = ask("PRAGMA page_count").toLongLong() > 0;
}

// Why the database did not open, from what the engine and the read-only medium's VFS answered.
RuntimeError SqliteHandle::openingFault(const QString& nativePath) const {
    const auto fault = [&nativePath](int cause, const QString& text) {
        return RuntimeError(RuntimeError::DatabaseError, text, cause, MachineRoot::toWindows(nativePath));
    };
    const ReadOnlyMediumVfs::Refusal refusal =
        m_onReadOnlyMedium ? ReadOnlyMediumVfs::lastRefusal() : ReadOnlyMediumVfs::Refusal();
    if (refusal.cause == Cause::kWalWithoutShm)
        return fault(refusal.cause,
                     QStringLiteral("The database '%1' on a read-only medium cannot be read whole: its file "
                                    "'%1-wal' holds changes, but there is no '%1-shm' beside it.")
                         .arg(nativePath));
    if (refusal.cause == Cause::kMissing)
        return fault(refusal.cause, QStringLiteral("Could not find file '%1'.").arg(refusal.file));
    if (refusal.cause != 0) {
        // The file refused is named, by the database's path where it lies beside the database.
        const char* opened = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
        const QString sqliteName = opened && *opened ? QFile::decodeName(opened) : nativePath;
        const QString refused = refusal.file.startsWith(sqliteName)
                                    ? nativePath + refusal.file.mid(sqliteName.size())
                                    : nativePath;
        return RuntimeError(RuntimeError::DatabaseError,
                            QStringLiteral("The database '%1' on a read-only medium cannot be read: its file "
                                           "'%2' cannot be opened (%3).")
                                .arg(nativePath, refusal.file, Cause::text(refusal.cause)),
                            refusal.cause, MachineRoot::toWindows(refused));
    }
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
    // The journal is the file to mend (or to remove), not the database.
    if (code == SQLITE_READONLY_ROLLBACK)
        return RuntimeError(
            RuntimeError::DatabaseError,
            QStringLiteral("The database '%1' cannot be read: beside it lies the journal of a "
                           "write that did not end, which a reader that may not write cannot "
                           "undo.")
                .arg(nativePath),
            Cause::kUnfinishedJournal, MachineRoot::toWindows(nativePath + "-journal"));
    if (m_onReadOnlyMedium && (code & 0xff) == SQLITE_PROTOCOL)
        return fault(Cause::kDamagedWal,
                     QStringLiteral("The database '%1' on a read-only medium cannot be read: its file "
                                    "'%1-wal' is damaged.")
                         .arg(nativePath));
    const FileFailure failure = lastFailure();
    if (failure.cause == Cause::kNotADatabase)
        return fault(failure.cause, QStringLiteral("Unrecognized database format '%1'.").arg(nativePath));
    if (failure.cause)
        return faultOf(failure, errorText());
    return fault(Cause::kEngine, errorText());
}

RuntimeError SqliteHandle::faultOf(const FileFailure& failure, const QString& engineText) {
    if (failure.cause == 0)
        return RuntimeError(RuntimeError::DatabaseError, engineText);
    const QString file = MachineRoot::toWindows(failure.file);
    QString text = QStringLiteral("\"%1\": %2").arg(file, Cause::text(failure.cause));
    // An error number of the system that the program has no words of its own for: what the engine
    // made of it may tell more.
    if (failure.cause < Cause::kFirstOwn && Cause::textId(failure.cause) == 0)
        text += QStringLiteral(" (%1)").arg(engineText);
    return RuntimeError(RuntimeError::DatabaseError, text, failure.cause, file);
}

SqliteHandle::~SqliteHandle() {
    close();
}

void SqliteHandle::close() {
    for (const std::shared_ptr<Prepared>& p : std::as_const(m_cache))
        sqlite3_finalize(p->stmt);
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QString SqliteHandle::errorText() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                : RuntimeError::standardDescription(RuntimeError::ObjectClosed);
}

void SqliteHandle::fail() {
    if (!m_db)
        throw RuntimeError(RuntimeError::ObjectClosed);
    const RuntimeError fault = faultOf(lastFailure(), errorText());
    if (m_lostBy.isEmpty() && transactionLost()) {
        m_lostBy = fault.description();
        m_lostCause = fault.systemError();
        m_lostFile = fault.file();
    }
    throw fault;
}

void SqliteHandle::setTransactionBegun(bool begun) {
    m_transactionBegun = begun;
    m_lostBy.clear();
    m_lostCause = 0;
    m_lostFile.clear();
}

bool SqliteHandle::transactionLost() const {
    return m_transactionBegun && m_db && sqlite3_get_autocommit(m_db) != 0;
}

void SqliteHandle::ensureOpen() const {
    if (!m_db)
        throw RuntimeError(RuntimeError::ObjectClosed);
    if (transactionLost())
        throw RuntimeError(RuntimeError::DatabaseError,
                           m_lostBy.isEmpty() ? QStringLiteral("The transaction was rolled back.") : m_lostBy,
                           m_lostCause,
                           m_lostBy.isEmpty() ? MachineRoot::toWindows(m_nativePath) : m_lostFile);
}

// A cached statement is in use while a Statement holds it or it is running.
sqlite3_stmt* SqliteHandle::prepare(const QString& sql, std::shared_ptr<Prepared>& cached) {
    ensureOpen();
    cached.reset();
    const auto known = m_cache.constFind(sql);
    const bool inUse =
        known != m_cache.cend() && (known.value().use_count() > 1 || sqlite3_stmt_busy(known.value()->stmt));
    if (known != m_cache.cend() && !inUse) {
        cached = known.value();
        return cached->stmt;
    }
    if (!m_encodingSettled)
        readEncoding();
    // The names a statement holds were read through TextBytes, and are written back so.
    const QByteArray utf8 = TextBytes::toBytes(sql);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, &tail) != SQLITE_OK)
        fail();
    if (!stmt)
        throw RuntimeError(RuntimeError::DatabaseError, QStringLiteral("Empty statement."));
    if (!onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Characters found after end of SQL statement."));
    }
    if (inUse)
        return stmt; // a copy of the caller's own
    if (m_cache.size() >= kCacheLimit) {
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it.value().use_count() > 1 || sqlite3_stmt_busy(it.value()->stmt)) {
                ++it;
            } else {
                sqlite3_finalize(it.value()->stmt);
                it = m_cache.erase(it);
            }
        }
    }
    cached = std::make_shared<Prepared>();
    cached->stmt = stmt;
    m_cache.insert(sql, cached);
    return stmt;
}

int SqliteHandle::resultColumnCount(const QString& sql) {
    std::shared_ptr<Prepared> cached;
    sqlite3_stmt* stmt = prepare(sql, cached);
    const int n = sqlite3_column_count(stmt);
    if (!cached)
        sqlite3_finalize(stmt);
    return n;
}

SqliteHandle::Statement::Statement(SqliteHandle& handle, const QString& sql, const Params& params)
    : m_handle(handle), m_params(params), m_stmt(handle.prepare(sql, m_prepared)) {
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != params.size()) {
        if (!m_prepared)
            sqlite3_finalize(m_stmt);
        throw RuntimeError(
            RuntimeError::DatabaseError,
            QStringLiteral("%1 parameters expected, %2 given.").arg(expected).arg(params.size()));
    }
    for (int i = 0; i < m_params.size(); ++i)
        handle.bind(m_stmt, i + 1, m_params[i]);
}

SqliteHandle::Statement::~Statement() {
    if (!m_prepared) {
        sqlite3_finalize(m_stmt);
    } else {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

std::shared_ptr<const SqliteHandle::ResultColumns> SqliteHandle::Statement::resultColumns() {
    const int prepareCount = sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (m_prepared && m_prepared->columns && m_prepared->prepareCount == prepareCount)
        return m_prepared->columns;
    auto described = std::make_shared<ResultColumns>();
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        const QString name = TextBytes::toText(sqlite3_column_name(m_stmt, i));
        const char* decl = sqlite3_column_decltype(m_stmt, i);
        described->declared.push_back(decl != nullptr);
        if (!decl) {
            described->columns.push_back(Column::fromStorage(name, SQLITE_TEXT));
            continue;
        }
        int notNull = 0;
        int primaryKey = 0;
        const char* table = sqlite3_column_table_name(m_stmt, i);
        const char* origin = sqlite3_column_origin_name(m_stmt, i);
        if (table && origin)
            sqlite3_table_column_metadata(m_handle.db(), sqlite3_column_database_name(m_stmt, i), table,
                                          origin, nullptr, nullptr, &notNull, &primaryKey, nullptr);
        Column c = Column::fromDeclaration(name, QString::fromUtf8(decl), notNull, primaryKey);
        c.attributes &= ~Column::Updatable;
        described->columns.push_back(std::move(c));
    }
    described->positions = positionsOf(described->columns);
    if (m_prepared) {
        m_prepared->columns = described;
        m_prepared->prepareCount = prepareCount;
    }
    return described;
}

QHash<QString, int> SqliteHandle::positionsOf(const std::vector<Column>& columns) {
    QHash<QString, int> positions;
    for (int i = static_cast<int>(columns.size()) - 1; i >= 0; --i)
        positions.insert(TextBytes::caseFolded(columns[i].name), i);
    return positions;
}

bool SqliteHandle::Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_handle.fail();
}

int SqliteHandle::Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

int SqliteHandle::run(const QString& sql, const Params& params) {
    Statement s(*this, sql, params);
    while (s.step()) {
    }
    return sqlite3_changes(m_db);
}

void SqliteHandle::bind(sqlite3_stmt* stmt, int index, const Value& v) const {
    switch (v.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case Value::Type::Boolean:
        sqlite3_bind_int(stmt, index, v.toBool() ? -1 : 0);
        break;
    case Value::Type::Int16:
    case Value::Type::Int32:
    case Value::Type::Int64:
        sqlite3_bind_int64(stmt, index, v.toInt64());
        break;
    case Value::Type::Single:
    case Value::Type::Double:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case Value::Type::Date:
    case Value::Type::Text: {
        const QString date = v.isText() ? QString() : v.toText();
        if (m_utf16) {
            // SQLite takes a UTF-16 text's first unit for a byte-order mark where it is one (U+FEFF,
            // or U+FFFE, read as one of the other order) and drops it: a mark of this machine's order
            // goes first, for SQLite to drop, so that the text's own first unit stays.
            const QString text =
                QChar(QChar::ByteOrderMark) +
                TextBytes::toUtf16(v.isText() ? QStringView(*v.textData()) : QStringView(date));
            sqlite3_bind_text64(stmt, index, reinterpret_cast<const char*>(text.utf16()),
                                static_cast<sqlite3_uint64>(text.size()) * 2, SQLITE_TRANSIENT, kUtf16Native);
            break;
        }
        // In UTF-8 with the bytes the text was read with; SQLite takes the buffer and frees it.
        qsizetype size = 0;
        char* bytes =
            TextBytes::toSqliteBytes(v.isText() ? QStringView(*v.textData()) : QStringView(date), size);
        if (!bytes)
            throw std::bad_alloc();
        sqlite3_bind_text64(stmt, index, bytes, static_cast<sqlite3_uint64>(size), sqlite3_free, SQLITE_UTF8);
        break;
    }
    case Value::Type::Bytes: {
        if (const QByteArray* b = v.bytesData()) {
            sqlite3_bind_blob64(stmt, index, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                                SQLITE_STATIC);
            break;
        }
        const QByteArray read = v.toBytes(); // bytes read when used: read now, copied by SQLite
        sqlite3_bind_blob64(stmt, index, read.constData(), static_cast<sqlite3_uint64>(read.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    }
}

Value SqliteHandle::readRaw(sqlite3_stmt* stmt, int index) const {
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_NULL:
        return Value::null();
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, index);
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt, index);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, index));
    }
    default: {
        // A UTF-16 database's text as it holds it: SQLite's conversion to UTF-8 would join a lone
        // surrogate with the unit after it.
        if (m_utf16) {
            const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt, index));
            return TextBytes::toUtf16(QStringView(units, sqlite3_column_bytes16(stmt, index) / 2));
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return TextBytes::toText(QByteArrayView(p, sqlite3_column_bytes(stmt, index)));
    }
    }
}

Value SqliteHandle::read(sqlite3_stmt* stmt, int index, const Column& column) const {
    const int storage = sqlite3_column_type(stmt, index);
    if (storage == SQLITE_NULL)
        return Value::null();
    if (column.blobSource && storage == SQLITE_BLOB)
        return TableBlob::fromResult(stmt, index, column);
    const bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    switch (column.type) {
    case Column::Boolean:
        // Any number but 0 is true, a real such as 0.5 too (its whole part would be 0).
        if (storage == SQLITE_INTEGER)
            return sqlite3_column_int64(stmt, index) != 0;
        if (storage == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, index) != 0;
        break;
    case Column::TinyInt:
    case Column::UnsignedTinyInt:
    case Column::SmallInt:
    case Column::Integer:
    case Column::BigInt:
        if (storage == SQLITE_INTEGER) {
            const qint64 n = sqlite3_column_int64(stmt, index);
            if (column.type == Column::BigInt)
                return n;
            if (column.type == Column::Integer && n >= INT32_MIN && n <= INT32_MAX)
                return static_cast<qint32>(n);
            if (n >= INT16_MIN && n <= INT16_MAX && column.type != Column::Integer)
                return static_cast<qint16>(n);
            return n;
        }
        break;
    case Column::Single:
        if (number) {
            // SQLite keeps eight bytes: a real that no Single holds exactly stays as it is.
            const double d = sqlite3_column_double(stmt, index);
            if (storage == SQLITE_FLOAT && !Column::singleHolds(d))
                return d;
            return static_cast<float>(d);
        }
        break;
    case Column::Double:
    case Column::Currency:
        if (number)
            return sqlite3_column_double(stmt, index);
        break;
    case Column::Date: {
        const Value raw = readRaw(stmt, index);
        if (raw.isText()) {
            const QDateTime d = Value::parseDate(raw.toText());
            if (d.isValid())
                return d;
        } else if (raw.isNumber()) {
            return raw.toDate();
        }
        return raw;
    }
    default:
        if (column.isBinary() && storage != SQLITE_BLOB) {
            const void* p = sqlite3_column_blob(stmt, index);
            return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, index));
        }
        // A text column gives what it holds as it holds it: a blob stays bytes, a number a number.
        break;
    }
    return readRaw(stmt, index);
}

QString SqliteHandle::quoteName(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}
