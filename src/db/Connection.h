#pragma once

#include "db/RowSet.h"
#include "db/SqliteHandle.h"
#include "db/Value.h"

#include <QString>

#include <memory>
#include <utility>

// A connection to one database file, opened with an account of a workgroup file. Statements run
// one at a time; queries answer row sets whose rows are read at once, so nothing stays open across
// a COMMIT or ROLLBACK. Row sets share the connection's handle and stay usable while it is open.
// On a connection opened read-only, a long binary field whose table row the result names is read
// only when it is used (TableBlob), so that a query over large stored files holds none of them.
class Connection {
public:
    enum State { Closed = 0, Open = 1 };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database file (Windows or native path). Raises DatabaseError when the
    // workgroup file is missing, the account does not match it, or the database file is missing or
    // no database, with its cause as the fault's system error (Cause, SqliteHandle::open).
    // The password is kept for `reopen` only; it is never part of any text. A file the program only
    // reads (one that came from outside) is opened read-only.
    void open(const QString& database, const QString& user, const QString& password,
              const QString& workgroupFile, SqliteHandle::Access access = SqliteHandle::Access::ReadWrite);
    // Closes and opens again with the arguments of the last `open`.
    void reopen();
    void close();
    int state() const;
    bool isOpen() const { return state() == Open; }

    // The connection's description for logs: database, user and workgroup file, no password.
    QString connectionString() const;
    const QString& database() const { return m_database; }
    const QString& user() const { return m_user; }
    const QString& workgroupFile() const { return m_workgroup; }
    // The file that the last `open` failed at: the workgroup file or the database, as it was given, or
    // a file beside the database that failed (its journal, `-wal` or `-shm`), by its Windows path;
    // empty when it opened.
    const QString& failedFile() const { return m_failedFile; }

    // Transactions; failures raise. A transaction begun here is still counted as open when the
    // connection is lost, until it is committed or rolled back.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }
    // How many transactions this connection has committed; a caller compares two readings to learn
    // whether anything committed in between.
    quint64 commitCount() const { return m_commits; }

    // Runs exactly one statement, its "?" placeholders bound to `params` in order. A query answers
    // its rows; any other statement a closed row set, with the number of changed rows in
    // `affected`. Raises DatabaseError on failure (the text stays in lastError).
    RowSetPtr execute(const QString& sql, const Params& params = {}, int* affected = nullptr);
    const QString& lastError() const { return m_lastError; }

    // All rows of a table in table order, written back by rowid; Seek works on its indexes.
    RowSetPtr openTable(const QString& table);
    // A table for adding rows only: its rows are neither read nor kept (see RowSet::forAdding).
    RowSetPtr openForAdding(const QString& table);
    // The rows of a table whose columns equal the given values, and the rows added through it.
    RowSetPtr openKeyed(const QString& table, const QList<std::pair<QString, Value>>& conditions);

    std::shared_ptr<SqliteHandle> handle() const { return m_handle; }

private:
    template <typename F> auto guarded(F&& f) -> decltype(f());

    std::shared_ptr<SqliteHandle> m_handle;
    QString m_database;
    QString m_user;
    QString m_password;
    QString m_workgroup;
    QString m_lastError;
    QString m_failedFile;
    SqliteHandle::Access m_access = SqliteHandle::Access::ReadWrite;
    bool m_inTransaction = false;
    quint64 m_commits = 0;
};

using ConnectionPtr = std::shared_ptr<Connection>;
