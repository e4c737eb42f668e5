#pragma once

#include "db/Column.h"
#include "db/Value.h"
#include "platform/FileFailure.h"
#include "platform/RuntimeError.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite database with the layer's text collation and a cache of prepared statements.
// A connection and the row sets it hands out share it, so a row set stays readable and writable
// for as long as the connection keeps it open.
class SqliteHandle {
public:
    // The collation that compares and sorts text without regard to case (Unicode-aware), for
    // statements that name it with COLLATE. The schemas declare their text columns with SQLite's own
    // NOCASE (ASCII letters only), so that every SQLite tool can read and check the files; files
    // made before declare this one and still open here.
    static constexpr const char* collation = "UNOCASE";

    enum class Access { ReadWrite, ReadOnly };

    // Opens an existing database file (never creates one) and reads from it once, so that a file
    // that is no database fails here; so does an empty file opened ReadOnly or one this user may not
    // write (ReadWrite and writable, it is the start of a new database). Raises DatabaseError. Every
    // file is treated as one that may come from outside: the schema cannot be changed by ordinary
    // statements (SQLite's defensive mode), and its views, triggers and column defaults may call only
    // functions without side effects (trusted_schema off). SQLite does not hold CHECK constraints to
    // that rule, but they run only on writes, and a file from outside that the program only reads is
    // opened ReadOnly. A file on a CD (where its path really leads, as the write door judges it) is
    // read as from a read-only medium whatever is asked (ReadOnlyMediumVfs): a write into it raises
    // with the system error EROFS, nothing beside it is made or changed, and a `-wal` beside it is
    // read with it. Every failure to open names the file and gives its cause as the fault's system
    // error: a Cause (the file missing, no database, a `-wal` with changes and no `-shm` on a
    // read-only medium, a journal that a reader cannot undo, a damaged `-wal` on a read-only medium,
    // the engine's own failure with its message as the description), the error number of the file's
    // stat (ENOENT, EACCES), EISDIR or Cause::kNoRegularFile (a folder, or a pipe, socket or device,
    // in a file's place), or lastFailure's cause (a lock another connection held past the busy wait, a
    // damaged file, a file it cannot open with the system's error number). The fault's file is the one
    // to mend: the journal of an unfinished write, or a journal, `-wal` or `-shm` that was refused
    // (WritableDriveVfs, ReadOnlyMediumVfs), where that stops the database.
    static std::shared_ptr<SqliteHandle> open(const QString& nativePath, Access access = Access::ReadWrite);
    // Whether the file holds no byte. SQLite takes such a file for a database without tables, which
    // only a write makes a real one; to the program it is no database (Cause::kNotADatabase), as it is
    // none for Jet either.
    static bool isEmptyFile(const QString& nativePath);
    // Tests put another file in the place of the one `open` checked here: called with its path after
    // the checks, before SQLite opens it. Empty: nothing is called.
    static void setOpeningHook(std::function<void(const QString& nativePath)> hook);
    // Tests count the waits for another connection's lock: called with the database's path each time
    // such a wait begins (once per statement or opening that meets the lock, however long it lasts).
    // Empty: nothing is called.
    static void setBusyWaitHook(std::function<void(const QString& nativePath)> hook);
    // The cause in the program's terms of an engine's (extended) result code, for a fault's system
    // error; `systemError` is the system's error number of the call that failed, where the engine
    // tells it (sqlite3_system_errno). A lock another connection held past the busy wait (SQLITE_BUSY)
    // is Cause::kHeldByAnother, a lock of another statement of this connection (SQLITE_LOCKED)
    // Cause::kLockedInProgram, a full disk (SQLITE_FULL) ENOSPC, a write this user may not make
    // (SQLITE_PERM, SQLITE_READONLY) EACCES (lastFailure tells a read-only medium apart), the journal of an
    // unfinished write that a reader cannot undo Cause::kUnfinishedJournal, a file that cannot be
    // opened or read or written (SQLITE_CANTOPEN, SQLITE_IOERR) the system's error number (EISDIR for
    // a folder, EIO for an I/O error without one), a damaged file (SQLITE_CORRUPT)
    // Cause::kDamagedDatabase, no database (SQLITE_NOTADB) Cause::kNotADatabase, no memory ENOMEM, a
    // file larger than the system takes (SQLITE_NOLFS) EFBIG; 0 for any other (the engine's own
    // failure, its message the only description).
    static int causeOf(int resultCode, int systemError = 0);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    void close();
    sqlite3* db() const { return m_db; }
    // The database file's native path, as opened.
    const QString& nativePath() const { return m_nativePath; }
    QString errorText() const;
    // Raises the engine's last failure (ObjectClosed when closed) as faultOf lastFailure and its message.
    [[noreturn]] void fail();
    // The cause of the engine's last failure here and what it concerns, by its native path. A write
    // refused by a read-only medium (a CD, or a read-only mount under the file or its folder, where
    // SQLite makes the journal) or by the write door (WritableDriveVfs::keptFromWrites) is EROFS; else the
    // cause is causeOf the engine's result code and the system's error number (a write this user may not
    // make: EACCES). It concerns the database, or its folder where the folder refused what a write needs
    // beside the file (its journal), or the journal, `-wal` or `-shm` that WritableDriveVfs refused. The
    // faults raised here carry it by its Windows path (RuntimeError::file).
    FileFailure lastFailure() const;
    // A DatabaseError of `failure`, described in the program's words as the file it concerns (its
    // Windows path) and Cause::text; the engine's own message `engineText` only where no cause fits
    // (cause 0), and after the system's text of an error number that has no text of its own.
    static RuntimeError faultOf(const FileFailure& failure, const QString& engineText);
    // Called before anything is read or written: raises ObjectClosed when closed, and the failure
    // that ended the program's transaction when the engine has rolled it back (below).
    void ensureOpen() const;

    // Whether the program has a transaction open here (its owner tells, at BEGIN and at its end).
    // After a failure such as a full disk or an I/O error the engine may roll that transaction
    // back by itself; from then until the program ends it too, everything done here fails with the
    // failure that ended it, since a statement run now would be committed on its own, outside the
    // transaction it was meant for.
    void setTransactionBegun(bool begun);
    // Begun by the program and rolled back by the engine.
    bool transactionLost() const;

    // A query's result columns as their declarations describe them, and their positions by
    // case-folded name (the first of equal names). Worked out once per statement text and kept with
    // the prepared statement until the schema changes.
    struct ResultColumns {
        std::vector<Column> columns; // a column without a declaration (an expression) reads as text
        std::vector<bool> declared;  // false: an expression, typed by the values it gives
        QHash<QString, int> positions;
    };
    static QHash<QString, int> positionsOf(const std::vector<Column>& columns);

private:
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::shared_ptr<const ResultColumns> columns;
        int prepareCount = 0; // how often SQLite had prepared it again when the columns were described
    };

public:
    // A statement ready to run: bound to `params`, reset and unbound again when it goes out of scope.
    // Exactly one statement; anything but blanks and semicolons after it is refused.
    class Statement {
    public:
        Statement(SqliteHandle& handle, const QString& sql, const Params& params = {});
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const { return m_stmt; }
        // true while a row is ready; false when done; raises on failure.
        bool step();
        int columnCount() const;
        // The result columns, once the statement has been stepped: SQLite prepares a statement
        // again at its first step after the schema changed, and then it is described afresh.
        std::shared_ptr<const ResultColumns> resultColumns();

    private:
        SqliteHandle& m_handle;
        Params m_params; // bound without copies: kept alive while the statement runs
        // The cached statement; null when the cached one is in use and this one is of its own,
        // finalized at the end.
        std::shared_ptr<Prepared> m_prepared;
        sqlite3_stmt* m_stmt = nullptr;
    };

    // The number of result columns of a statement (0: it answers no rows), prepared as `Statement`
    // prepares it but neither bound nor run.
    int resultColumnCount(const QString& sql);

    // Runs one statement that returns no rows; answers the number of rows it changed.
    int run(const QString& sql, const Params& params = {});

    // Binds a value to a statement of this database; bytes are not copied, so `v` must outlive the
    // statement's run. A text is bound in UTF-8 with the bytes it was read with (TextBytes), or into
    // a UTF-16 database in UTF-16, so that SQLite converts nothing (its conversion from UTF-8 makes
    // U+FFFE and U+FFFF U+FFFD and reads a byte that is no UTF-8 as another character); a byte that
    // is no UTF-8 has no UTF-16 form there and becomes U+FFFD. A date is bound as its text.
    void bind(sqlite3_stmt* stmt, int index, const Value& v) const;
    // The value of a result column of a statement of this database, read as a field of the given
    // column's type; a text as SQLite holds it (TextBytes; from a UTF-16 database as its UTF-16,
    // TextBytes::toUtf16), and a blob or number in a text column as what it is.
    Value read(sqlite3_stmt* stmt, int index, const Column& column) const;
    // The value of a result column of a statement of this database by its storage class alone.
    Value readRaw(sqlite3_stmt* stmt, int index) const;
    static QString quoteName(const QString& name);

private:
    SqliteHandle() = default;
    RuntimeError openingFault(const QString& nativePath) const;
    // The cached statement of this text, or (when it is in use further up the stack) a new one of
    // the caller's own, answered with a null `Prepared`.
    sqlite3_stmt* prepare(const QString& sql, std::shared_ptr<Prepared>& cached);

    // How long another connection's lock is waited for: tried again after a fixed pause until a bound
    // has passed.
    static int waitWhileBusy(void* handle, int tries);

    // Reads the database's text encoding; settled once the file has its first page (until then a
    // statement may still choose it).
    void readEncoding();

    sqlite3* m_db = nullptr;
    QString m_nativePath;
    bool m_utf16 = false;           // the database holds its texts in UTF-16
    bool m_encodingSettled = false; // and can no longer change that
    QHash<QString, std::shared_ptr<Prepared>> m_cache;
    bool m_onReadOnlyMedium = false; // read as from a read-only medium for lying on a CD
    bool m_keptFromWrites = false;   // read only, as a file of the root's own or a CD's (WritableDriveVfs)
    bool m_transactionBegun = false;
    QString m_lostBy;    // the engine's message of the failure that ended the transaction
    int m_lostCause = 0; // and its cause
    QString m_lostFile;  // and the file or folder it concerns
};
