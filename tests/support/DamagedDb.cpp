/*
 * Damages a working SQLite file in place in several ways, for tests that must meet unreadable
 * databases. cases lists named damages, and overTable builds one aimed at a single table. Both
 * work through pageSize and rootPage, which open the file read-only before it is damaged, and
 * through overwritePages.
 */
#include "support/DamagedDb.h"

#include "db/SqliteHandle.h"

#include <QFile>

#include <stdexcept>

namespace {

// Throws instead of answering empty, so a case that cannot damage its file stops the test instead
// of testing an intact one.
QByteArray readAll(const QString& native) {
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + native.toStdString());
    return f.readAll();
}

void writeAll(const QString& native, const QByteArray& bytes) {
    QFile f(native);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + native.toStdString());
}

} // namespace

int DamagedDb::pageSize(const QString& native) {
    auto h = SqliteHandle::open(native, SqliteHandle::Access::ReadOnly);
    SqliteHandle::Statement s(*h, QStringLiteral("PRAGMA page_size"));
    s.step();
    return static_cast<int>(h->readRaw(s.get(), 0).toInt64());
}

int DamagedDb::rootPage(const QString& native, const QString& table) {
    auto h = SqliteHandle::open(native, SqliteHandle::Access::ReadOnly);
    SqliteHandle::Statement s(*h, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"),
                              {table});
    if (!s.step())
        throw std::runtime_error("no table " + table.toStdString());
    return static_cast<int>(h->readRaw(s.get(), 0).toInt64());
}

// Pages count from 1: with first 2 and a page size of 4096, writing starts at byte 4096. A
// negative count runs to the end of the file, and otherwise the range stops at the file's end.
void DamagedDb::overwritePages(const QString& native, int first, int count) {
    const int size = pageSize(native);
    QByteArray bytes = readAll(native);
    const qsizetype from = qsizetype(first - 1) * size;
    const qsizetype to = count < 0 ? bytes.size() : std::min(bytes.size(), from + qsizetype(count) * size);
    for (qsizetype i = from; i < to; ++i)
        bytes[i] = static_cast<char>((i * 37 + 0xA5) & 0xFF);
    writeAll(native, bytes);
}

QList<DamagedDb> DamagedDb::cases() {
    return {
        {"text", [](const QString& n) { writeAll(n, QByteArray("keine Datenbank\r\n").repeated(500)); }},
        {"empty file", [](const QString& n) { writeAll(n, QByteArray()); }},
        {"cut header", [](const QString& n) { writeAll(n, readAll(n).left(60)); }},
        {"cut after the first page", [](const QString& n) { writeAll(n, readAll(n).left(pageSize(n))); }},
        {"garbage after the first page", [](const QString& n) { overwritePages(n, 2, -1); }},
    };
}

// The table name is captured by value, and its root page is looked up in the file being damaged at
// the moment the damage runs.
DamagedDb DamagedDb::overTable(const QString& table) {
    return {"garbage over one table",
            [table](const QString& n) { overwritePages(n, rootPage(n, table), 1); }};
}
