/*
 * Produces copies of a SQLite database caught in the middle of writing, for tests. One kind keeps
 * committed changes only in the -wal file; the other keeps the rollback journal of an unfinished
 * transaction. Both work by holding the writer connection open while the files are copied, so the
 * copies capture side files that SQLite would checkpoint or remove on close. The source is left
 * consistent after the final close.
 */
#include "builders/PendingWal.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

// On error the connection is closed before throwing, so callers must not close it again.
void run(sqlite3* db, const QString& statements) {
    char* error = nullptr;
    if (sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return;
    const std::string text = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot lay a pending WAL: " + text);
}

sqlite3* openWriter(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    return db;
}

} // namespace

void copyWithPendingWal(const QString& source, const QString& target, const QString& statements,
                        bool withShm) {
    // WAL mode is kept in the file's header; closing checkpoints whatever came before.
    sqlite3* db = openWriter(source);
    run(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    sqlite3_close_v2(db);
    db = openWriter(source);
    // With wal_autocheckpoint at 0, the statements stay in the -wal file, and the connection stays
    // open so no checkpoint on close can fold them in yet.
    run(db, QStringLiteral("PRAGMA wal_autocheckpoint = 0;") + statements);
    // The empty ending stands for the main database file; -shm is copied only when asked.
    QStringList endings{QString(), QStringLiteral("-wal")};
    if (withShm)
        endings << QStringLiteral("-shm");
    for (const QString& ending : endings) {
        QFile::remove(target + ending);
        if (!QFile::copy(source + ending, target + ending)) {
            sqlite3_close_v2(db);
            throw std::runtime_error("cannot copy " + (source + ending).toStdString());
        }
    }
    // Closing now checkpoints the source, while the target keeps the pending WAL.
    sqlite3_close_v2(db);
}

void copyWithUnfinishedJournal(const QString& source, const QString& target) {
    sqlite3* db = openWriter(source);
    // A cache of one page spills the write into the file, which syncs the journal first.
    run(db, QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 1; BEGIN;"
                           "CREATE TABLE unfinished (x);"
                           "INSERT INTO unfinished WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                           "FROM n WHERE i < 200) SELECT zeroblob(500) FROM n;"));
    // The transaction is still open here, so the copy gets a partly written main file together
    // with its journal.
    for (const QString& ending : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(target + ending);
        if (!QFile::copy(source + ending, target + ending)) {
            sqlite3_close_v2(db);
            throw std::runtime_error("cannot copy " + (source + ending).toStdString());
        }
    }
    // Rolling back restores the source; only the target keeps the unfinished transaction.
    run(db, QStringLiteral("ROLLBACK"));
    sqlite3_close_v2(db);
}
