/*
 * Lays databases that the program must fail to open, each broken in one way from the BrokenLayout
 * list and paired with the cause expected. brokenCases gives the table, and layBroken builds one
 * layout at a target path from a working source. It copies through a scratch file beside the
 * target so the source is never touched.
 */
#include "support/BrokenDatabases.h"

#include "builders/PendingWal.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include <QFile>

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

bool makePipe(const QString& path) {
    // mkfifo fails on an existing path, so any file there goes first.
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Copies the database and switches the copy to WAL mode. The final check requires that closing
// left no -wal file, so a pipe can take its place.
bool copyInWalMode(const QString& source, const QString& target) {
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return false;
    sqlite3* db = nullptr;
    const bool wal = sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE,
                                     nullptr) == SQLITE_OK &&
                     sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_close_v2 accepts a null handle, so this runs even when the open failed.
    sqlite3_close_v2(db);
    return wal && !QFile::exists(target + "-wal");
}

} // namespace

const std::vector<BrokenCase>& brokenCases() {
    // Built once on first call and shared by every caller.
    static const std::vector<BrokenCase> cases = {
        {BrokenLayout::WalWithoutShm, "a -wal with changes and no -shm", Cause::kWalWithoutShm},
        {BrokenLayout::UnfinishedJournal, "the journal of an unfinished write", Cause::kUnfinishedJournal},
        {BrokenLayout::DamagedWal, "a damaged -wal", Cause::kDamagedWal},
        {BrokenLayout::Pipe, "a pipe", Cause::kNoRegularFile},
        {BrokenLayout::PipeAsWal, "a pipe as its -wal", Cause::kNoRegularFile},
        {BrokenLayout::NotADatabase, "no database", Cause::kNotADatabase},
    };
    return cases;
}

bool layBroken(BrokenLayout layout, const QString& source, const QString& target) {
    // The source is copied to this scratch file first, and the pending-WAL and journal helpers
    // read from the scratch copy instead of the source.
    const QString scratch = target + QStringLiteral(".quelle");
    switch (layout) {
    case BrokenLayout::WalWithoutShm:
    case BrokenLayout::DamagedWal: {
        QFile::remove(scratch);
        if (!QFile::copy(source, scratch))
            return false;
        copyWithPendingWal(scratch, target,
                           QStringLiteral("CREATE TABLE pending (x); INSERT INTO pending VALUES (1);"),
                           layout == BrokenLayout::DamagedWal);
        // Clears the scratch copy and any -wal or -shm beside it, so only the target and its own
        // files remain.
        for (const QString& ending : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(scratch + ending);
        if (layout == BrokenLayout::WalWithoutShm)
            return true;
        // A `-wal` whose header no longer starts with its magic number.
        QFile wal(target + QStringLiteral("-wal"));
        // Opened without truncation, so only the first four bytes of the -wal become zeros and the
        // frames after them stay.
        return wal.open(QIODevice::ReadWrite) && wal.write(QByteArray(4, '\0')) == 4;
    }
    case BrokenLayout::UnfinishedJournal: {
        QFile::remove(scratch);
        if (!QFile::copy(source, scratch))
            return false;
        copyWithUnfinishedJournal(scratch, target);
        // Success needs the journal beside the target, since without it the layout would open
        // normally.
        return QFile::remove(scratch) && QFile::exists(target + QStringLiteral("-journal"));
    }
    case BrokenLayout::Pipe:
        return makePipe(target);
    case BrokenLayout::PipeAsWal:
        return copyInWalMode(source, target) && makePipe(target + QStringLiteral("-wal"));
    case BrokenLayout::NotADatabase: {
        QFile file(target);
        // A full 4096-byte run of one letter, so the file has a size a database could have but no
        // valid header.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray(4096, 'x')) == 4096;
    }
    }
    // Reached only for a value outside the enum.
    return false;
}
