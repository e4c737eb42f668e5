// A database on a CD from any bytes: the file, its `-wal` and whether a `-shm` lies beside it, read
// as the program reads a product database, an install log or a workgroup file it finds on a CD. Every
// table is read whole, each value with the bytes and type SQLite holds; the run-time fault is a permitted
// answer, and one that keeps the database from opening must give its cause. A write into it must fail, and
// the CD must hold afterwards exactly the files that were put there, unchanged.
//
// The input: one byte of flags (bit 0: a `-shm` beside the file), two bytes (little-endian) for the
// length of the database file, the database file, then the `-wal` (none where nothing is left).
#include "FuzzSupport.h"
#include "db/SqliteHandle.h"
#include "db/TextBytes.h"
#include "platform/RuntimeError.h"
#include "platform/StandIn.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The CD drive: a folder named in TALVO_CDROM before the drives are first read.
const QString& cdFolder() {
    static const QString folder = [] {
        const QString f = FuzzSupport::scratchFolder() + QStringLiteral("/cd");
        QDir().mkpath(f);
        qputenv("TALVO_CDROM", QFile::encodeName(f));
        return f;
    }();
    return folder;
}

// The names and bytes of the files in the CD folder.
QStringList contents(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(
             QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(folder + u'/' + name);
        out << name + u'=' +
                   (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QString());
    }
    return out;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        FuzzSupport::fail("cannot lay the CD's file", path);
}

// A value is read with the bytes and the type SQLite holds: a text gives back its UTF-8 bytes,
// whatever they are, or in a UTF-16 database its UTF-16 (a unit that is no character being U+FFFD),
// and a blob stays bytes.
void readExactly(const SqliteHandle& db, sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    const bool utf16 =
        type == SQLITE_TEXT && sqlite3_value_encoding(sqlite3_column_value(stmt, column)) != SQLITE_UTF8;
    const Value v = db.readRaw(stmt, column);
    if (utf16) {
        const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
        const QStringView held(units, sqlite3_column_bytes16(stmt, column) / 2);
        const QString text = v.isText() ? v.toText() : QString();
        bool standIns = false;
        for (qsizetype i = 0; i < text.size(); ++i)
            standIns = standIns || StandIn::byteAt(text, i) >= 0;
        FUZZ_CHECK(v.isText() && text == TextBytes::toUtf16(held) && !standIns,
                   QStringLiteral("a UTF-16 text read changed: ") + held.toString());
    } else if (type == SQLITE_TEXT) {
        const QByteArray held(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                              sqlite3_column_bytes(stmt, column));
        FUZZ_CHECK(v.isText() && TextBytes::toBytes(v.toText()) == held,
                   QStringLiteral("a text read changed its bytes: ") + QString::fromLatin1(held.toHex()));
    } else if (type == SQLITE_BLOB) {
        const QByteArray held(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                              sqlite3_column_bytes(stmt, column));
        FUZZ_CHECK(v.type() == Value::Type::Bytes && v.toBytes() == held,
                   QStringLiteral("a blob read changed: ") + QString::fromLatin1(held.toHex()));
    }
}

void readWhole(SqliteHandle& db) {
    QStringList tables;
    {
        SqliteHandle::Statement s(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (s.step())
            tables << db.readRaw(s.get(), 0).toText();
    }
    for (const QString& table : tables) {
        try {
            SqliteHandle::Statement s(db, QStringLiteral("SELECT * FROM ") + SqliteHandle::quoteName(table));
            while (s.step()) {
                for (int i = 0; i < s.columnCount(); ++i)
                    readExactly(db, s.get(), i);
            }
        } catch (const RuntimeError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const QString cd = cdFolder();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const bool withShm = input[0] & 1;
    const qsizetype length = std::min<qsizetype>(
        static_cast<uchar>(input[1]) | (static_cast<uchar>(input[2]) << 8), input.size() - 3);
    const QString path = cd + QStringLiteral("/daten.mdb");
    for (const QString& name : QDir(cd).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(cd + u'/' + name);
    put(path, input.mid(3, length));
    if (input.size() > 3 + length)
        put(path + QStringLiteral("-wal"), input.mid(3 + length));
    if (withShm)
        put(path + QStringLiteral("-shm"), QByteArray());
    const QStringList before = contents(cd);
    for (const SqliteHandle::Access access :
         {SqliteHandle::Access::ReadOnly, SqliteHandle::Access::ReadWrite}) {
        std::shared_ptr<SqliteHandle> db;
        try {
            db = SqliteHandle::open(path, access);
        } catch (const RuntimeError& e) {
            // A database that does not open says why.
            FUZZ_CHECK(e.systemError() != 0, QStringLiteral("no cause: ") + e.description());
        }
        if (db) {
            try {
                readWhole(*db);
                bool written = true;
                try {
                    db->run(QStringLiteral("CREATE TABLE fuzz_neu (a)"));
                } catch (const RuntimeError&) {
                    written = false;
                }
                FUZZ_CHECK(!written, QStringLiteral("a database on a CD took a write"));
            } catch (const RuntimeError&) {
            }
        }
        FUZZ_CHECK(contents(cd) == before, QStringLiteral("the CD changed"));
    }
    return 0;
}
