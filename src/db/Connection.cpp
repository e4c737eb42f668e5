/*
 * Runs the connection's life and statements over one SqliteHandle that it shares with the row sets
 * and table links it creates. open first checks the workgroup file and its account, then opens the
 * database, and keeps in m_failedFile the file it had reached when a fault escaped; reopen repeats
 * the kept arguments. Each call that can fail runs inside guarded, which empties lastError and
 * refills it from a RuntimeError before passing the fault on.
 */
#include "db/Connection.h"

#include "db/SqliteHandle.h"
#include "db/TableLink.h"
#include "db/Workgroup.h"
#include "platform/Cause.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/RuntimeError.h"

#include <sqlite3.h>

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

// Clearing first makes lastError describe only a failure of the latest guarded call. The rethrow
// keeps the fault and its cause for the caller, and exceptions of other types leave lastError
// empty.
template <typename F> auto Connection::guarded(F&& f) -> decltype(f()) {
    try {
        m_lastError.clear();
        return f();
    } catch (const RuntimeError& e) {
        m_lastError = e.description();
        throw;
    }
}

void Connection::open(const QString& database, const QString& user, const QString& password,
                      const QString& workgroupFile, SqliteHandle::Access access) {
    // Closing first means a failed open leaves no earlier handle behind, so state() is Closed
    // afterwards.
    close();
    // The arguments are kept before anything is tried, so reopen repeats even an open that failed.
    m_access = access;
    m_database = database;
    m_user = user;
    m_password = password;
    m_workgroup = workgroupFile;
    m_inTransaction = false;
    // Until the account check passes, a fault is put down to the workgroup file.
    m_failedFile = workgroupFile;
    // A file beside the one opened (its journal, `-wal` or `-shm`) may be the one that failed: it is
    // named as the file opened was given, with its own ending.
    const auto besideFailed = [this](const QString& file, const RuntimeError& fault) {
        // The fault's file must be strictly longer than the given file's Windows form and begin
        // with it, so a fault on the file itself keeps the name already set; otherwise its tail,
        // such as "-wal", is added to the name as given.
        const QString named = MachineRoot::toWindows(MachineRoot::toNative(file));
        if (fault.file().size() > named.size() && NameCase::startsWith(fault.file(), named))
            m_failedFile = file + fault.file().mid(named.size());
    };
    guarded([&] {
        const QString wg = MachineRoot::toNative(workgroupFile);
        // A nonzero cause becomes the fault's system error, telling the caller why the workgroup
        // file could not be used.
        if (const int cause = Cause::ofPath(wg))
            throw RuntimeError(RuntimeError::DatabaseError,
                               QStringLiteral("Cannot start your application. The workgroup information file "
                                              "is missing or opened exclusively by another user."),
                               cause);
        try {
            Workgroup::checkAccount(wg, user, password);
        } catch (const RuntimeError& fault) {
            besideFailed(workgroupFile, fault);
            throw;
        }
        // From here on a fault is put down to the database.
        m_failedFile = database;
        // An empty name is no file: as a relative path it would name the program folder.
        if (database.isEmpty())
            throw RuntimeError(RuntimeError::DatabaseError, QStringLiteral("Could not find file ''."),
                               Cause::kMissing);
        try {
            m_handle = SqliteHandle::open(MachineRoot::toNative(database), access);
        } catch (const RuntimeError& fault) {
            besideFailed(database, fault);
            throw;
        }
        // Only an open that got through every step leaves failedFile empty.
        m_failedFile.clear();
    });
}

void Connection::reopen() {
    // The open that follows calls close again, which does nothing once the handle is reset.
    if (m_handle)
        m_handle->close();
    m_handle.reset();
    open(m_database, m_user, m_password, m_workgroup, m_access);
}

void Connection::close() {
    if (m_handle)
        m_handle->close();
    m_handle.reset();
}

int Connection::state() const {
    // A handle that reports itself closed counts as Closed, even while the connection still holds
    // it.
    return m_handle && m_handle->isOpen() ? Open : Closed;
}

QString Connection::connectionString() const {
    return QStringLiteral("Provider=SQLite;User ID=%1;Data Source=%2;System database=%3")
        .arg(m_user, m_database, m_workgroup);
}

void Connection::beginTrans() {
    guarded([&] {
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        // The flags are set only after BEGIN succeeds, so a failed BEGIN leaves inTransaction
        // false.
        m_handle->run(QStringLiteral("BEGIN"));
        m_handle->setTransactionBegun(true);
        m_inTransaction = true;
    });
}

void Connection::commitTrans() {
    guarded([&] {
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        // A transaction that the engine has rolled back raises the failure that ended it.
        m_handle->run(QStringLiteral("COMMIT"));
        // Reached only after COMMIT succeeded; a failed COMMIT leaves the transaction counted open
        // and commitCount unchanged.
        m_handle->setTransactionBegun(false);
        m_inTransaction = false;
        ++m_commits;
    });
}

void Connection::rollbackTrans() {
    guarded([&] {
        // The flag is cleared before the open check, so a rollback ends the count even on a closed
        // connection.
        const bool begun = m_inTransaction;
        m_inTransaction = false;
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        // The engine may have rolled it back already (a full disk): then there is nothing to end,
        // and a ROLLBACK would fail with a message of its own in place of the failure behind it.
        const bool lost = begun && m_handle->transactionLost();
        m_handle->setTransactionBegun(false);
        if (!lost)
            m_handle->run(QStringLiteral("ROLLBACK"));
    });
}

RowSetPtr Connection::execute(const QString& sql, const Params& params, int* affected) {
    return guarded([&] {
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        // A statement with no result columns runs to its end here. Its changed rows are the growth
        // of the engine's running total across the run: 120 before and 123 after gives 3.
        if (m_handle->resultColumnCount(sql) == 0) {
            SqliteHandle::Statement st(*m_handle, sql, params);
            const qint64 before = sqlite3_total_changes64(m_handle->db());
            while (st.step()) {
            }
            if (affected)
                *affected = static_cast<int>(sqlite3_total_changes64(m_handle->db()) - before);
            return RowSet::closedResult();
        }
        // A query reports -1 changed rows and leaves its reading to the row set.
        if (affected)
            *affected = -1;
        return RowSet::fromQuery(m_handle, sql, params);
    });
}

RowSetPtr Connection::openTable(const QString& table) {
    return openKeyed(table, {});
}

RowSetPtr Connection::openForAdding(const QString& table) {
    return guarded([&] {
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        return RowSet::forAdding(std::make_shared<TableLink>(m_handle, table));
    });
}

RowSetPtr Connection::openKeyed(const QString& table, const QList<std::pair<QString, Value>>& conditions) {
    return guarded([&] {
        if (!isOpen())
            throw RuntimeError(RuntimeError::ObjectClosed);
        // An empty condition list chooses Kind::Table, any other Kind::Keyed; both read through a
        // TableLink on the shared handle.
        return RowSet::fromStore(conditions.isEmpty() ? RowSet::Kind::Table : RowSet::Kind::Keyed,
                                 std::make_shared<TableLink>(m_handle, table, conditions));
    });
}
