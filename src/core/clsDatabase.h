#pragma once

#include "db/Connection.h"
#include "db/RowSet.h"
#include "db/Value.h"
#include "platform/FileFailure.h"
#include "platform/RuntimeError.h"

#include <QString>

#include <memory>
#include <optional>

// One connection to one database secured by a workgroup file, and the handful of operations
// through which every database of the program is read and written. `open_db`, `recordset_db` and
// `execute` never raise: a failure answers false or no row set. Values that come from outside the
// program are bound to "?" placeholders (the `Params` overloads), never joined into the text.
class clsDatabase {
public:
    clsDatabase();
    ~clsDatabase();
    clsDatabase(const clsDatabase&) = delete;
    clsDatabase& operator=(const clsDatabase&) = delete;

    const QString& dbname() const { return m_dbname; }
    const QString& dbuser() const { return m_dbuser; }

    // Compacts the database file into a copy and replaces the file only when the copy is complete;
    // "<dbname>.bak" keeps the file as it was. The connection stays closed (Reopen to go on). For the
    // database's only user: nothing keeps another user out meanwhile. Failures raise.
    bool compactDB();

    // ADO's connection mode for reading only; any other Mode opens for reading and writing.
    static constexpr qint16 adModeRead = 1;

    bool open_db(const QString& dbname, const QString& User, const QString& PW, const QString& systemdb,
                 qint16 Mode = 0);
    // Opens the database of another wrapper, with its account and workgroup file, in a mode of its own.
    bool openLike(const clsDatabase& other, qint16 Mode);
    // Why the last open_db failed, for the text log: "open_db() ", then the file it failed at (the
    // database or the workgroup file) and its cause (faultText); empty when it opened.
    QString openFailure() const;
    // That failure for a message's cause line: its cause number (RuntimeError::systemError; 0 where it
    // has none) and the file it concerns (the database, the workgroup file it is opened with, or the
    // program's account file that could not be read); nothing when it opened.
    FileFailure openFileFailure() const {
        return m_openFault ? FileFailure{m_openFault->systemError(), m_failedFile} : FileFailure();
    }

    // For the text log: the file a database fault concerns and the fault's cause in the program's
    // language, as `"<file>": <cause>`: the text of its cause number (Cause::text), or, where
    // the engine's own failure is the cause (or the fault has no cause number), text 5938 with the
    // fault's description.
    static QString faultText(const QString& file, const RuntimeError& fault);

    // A table opened directly (options 512) or the rows of a statement. One failure is followed by
    // a reconnect and a second try, except inside a transaction; then none.
    RowSetPtr recordset_db(const QString& strRecordSource, qint32 lCursorType = -1, qint32 lLockType = -1,
                           qint32 lOptions = 8, qint32 lCursorSide = 2,
                           const QString& sRecordSetCategory = QStringLiteral("Default"));
    RowSetPtr recordset_db(const QString& strRecordSource, const Params& params);
    // The rows of `table` whose columns equal the given values (plus those added through it),
    // writable; the same retry and none rules as recordset_db.
    RowSetPtr recordset_keyed(const QString& table, const QList<std::pair<QString, Value>>& conditions);
    // A table for adding rows only, whose rows are neither read nor kept; the same retry and none
    // rules as recordset_db.
    RowSetPtr recordset_append(const QString& table);

    // Runs one statement; none on failure. `iRecordsAffected` receives the number of changed rows.
    RowSetPtr execute(const QString& strCommandText, int* iRecordsAffected = nullptr, qint32 lOptions = -1);
    RowSetPtr execute(const QString& strCommandText, const Params& params, int* iRecordsAffected = nullptr);

    // Failures raise.
    void begintrans();
    void committrans();
    void rollbacktrans();

    // Sets the row set's index; failures are ignored.
    void SetIndex(RowSet* rs_ind, const QString& strIndex);
    void SetIndex(const RowSetPtr& rs_ind, const QString& strIndex) { SetIndex(rs_ind.get(), strIndex); }
    // Seeks on the row set's index, requerying once when the row set is (or ends up) at its end.
    // Failures raise.
    void seek_rs(RowSet* rs_seek, const Params& varKeyValues, qint16 iSeekOption);
    void seek_rs(const RowSetPtr& rs_seek, const Params& varKeyValues, qint16 iSeekOption) {
        seek_rs(rs_seek.get(), varKeyValues, iSeekOption);
    }

    bool Reopen();
    // "" for Null (and Empty), else the value as text.
    static QString notNull(const Value& val);

    const ConnectionPtr& cn() const { return m_cn; }
    const RowSetPtr& lastRecordset() const { return m_lastRecordset; }

private:
    bool reconnect(Connection& connection);
    template <typename F> RowSetPtr withRetry(F&& open);

    ConnectionPtr m_cn;
    QString m_dbname;
    QString m_dbuser;
    QString m_accountPassword;
    QString m_workgroupFile;
    QString m_connectString;
    RowSetPtr m_lastRecordset;
    std::optional<RuntimeError> m_openFault; // why the last open_db failed
    QString m_failedFile;                    // the file it failed at
};
