// The database layer beside raw prepared SQLite statements: reading every row of a table, adding
// rows through a table row set, Seek by primary key, and Filter changes on a large materialised row
// set. The layer's figures include what it loads to answer (the table opened, the rows read) and
// the raw ones what they prepare, so each pair does the same work.
#include "db/Connection.h"
#include "db/RowSet.h"
#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/MachineRoot.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {

// Must equal the 100000 in fillT's recursive insert: seek keys are drawn from 1..kRows, and every
// one of them has to exist.
constexpr int kRows = 100000;
constexpr int kSeeks = 100000;
// Must equal the 200000 in FilterBench's insert, where a = x / 4 and b = x % 4.
constexpr int kFilterRows = 200000;
constexpr int kFilters = 20000;

// A database with the benchmark's tables and a connection to it.
struct Bench {
    QTemporaryDir dir;
    Account account{QStringLiteral("bench"), QStringLiteral("bench-password")};
    Connection cn;

    // The schema is created through a plain sqlite3 handle and closed before the connection opens
    // the file with the workgroup's account.
    Bench() {
        // The databases are files of the machine root, as the program's are.
        MachineRoot::setRootDir(dir.path());
        const QString db = dir.filePath(QStringLiteral("bench.db"));
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(db).constData(), &raw);
        // The index f_ab on (a, b) serves the raw filter query, which asks for both columns.
        sqlite3_exec(raw,
                     "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c DOUBLE, d TEXT(50),"
                     " e TEXT(50), f INTEGER, g DOUBLE, h TEXT(50), i INTEGER);"
                     "CREATE TABLE f (a INTEGER, b INTEGER, name TEXT(50));"
                     "CREATE INDEX f_ab ON f (a, b);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        Workgroup::create(dir.filePath(QStringLiteral("system.mdw")), {account});
        cn.open(db, account.user, account.password, dir.filePath(QStringLiteral("system.mdw")));
    }
    // The raw statements run on the connection's own sqlite3 handle, so both sides share one
    // database and one connection.
    sqlite3* raw() { return cn.handle()->db(); }
    void exec(const char* sql) { sqlite3_exec(raw(), sql, nullptr, nullptr, nullptr); }

    // Deletes, then inserts 100000 rows in one transaction. Column f (index 6) is x, so a full
    // read sums it to 100000 * 100001 / 2 = 5000050000.
    void fillT() {
        exec("DELETE FROM t");
        exec("BEGIN");
        exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
             "INSERT INTO t SELECT x, x % 7, x % 11, x * 0.5, 'text ' || x, 'more', x, x / 3.0, 'h', x FROM "
             "n");
        exec("COMMIT");
    }
};

// The fixed seed gives every run and both sides of a pair the same keys. Keys are drawn with
// repeats from 1..n.
std::vector<qint32> shuffledKeys(int n, int count) {
    std::mt19937 gen(42);
    std::uniform_int_distribution<qint32> pick(1, n);
    std::vector<qint32> keys(count);
    for (qint32& k : keys)
        k = pick(gen);
    return keys;
}

// Clearing the table is untimed. The row set is released before commitTrans, so no row set on t is
// still open when the commit runs.
void BM_AddNew_TableRowSet(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        state.PauseTiming();
        b.exec("DELETE FROM t");
        state.ResumeTiming();
        b.cn.beginTrans();
        RowSetPtr rs = b.cn.openTable(QStringLiteral("t"));
        for (int r = 1; r <= kRows; ++r) {
            rs->addNew();
            rs->field(0) = Value(qint32(r));
            rs->field(1) = Value(qint32(r % 7));
            rs->field(2) = Value(qint32(r % 11));
            rs->field(3) = Value(r * 0.5);
            rs->field(4) = Value(QStringLiteral("text"));
            rs->field(5) = Value(QStringLiteral("more"));
            rs->field(6) = Value(qint32(r));
            rs->field(7) = Value(r / 3.0);
            rs->field(8) = Value(QStringLiteral("h"));
            rs->field(9) = Value(qint32(r));
            rs->update();
        }
        rs.reset();
        b.cn.commitTrans();
    }
}

// The raw counterpart: the same ten values a row, bound as int64, double and UTF-16 text. The
// statement is prepared inside the timed part, as the layer opens its table there.
void BM_AddNew_RawInsert(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        state.PauseTiming();
        b.exec("DELETE FROM t");
        state.ResumeTiming();
        b.exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(b.raw(),
                           "INSERT INTO t (id, a, b, c, d, e, f, g, h, i) VALUES (?,?,?,?,?,?,?,?,?,?)", -1,
                           &st, nullptr);
        const QString text = QStringLiteral("text"), more = QStringLiteral("more"), h = QStringLiteral("h");
        for (int r = 1; r <= kRows; ++r) {
            sqlite3_bind_int64(st, 1, r);
            sqlite3_bind_int64(st, 2, r % 7);
            sqlite3_bind_int64(st, 3, r % 11);
            sqlite3_bind_double(st, 4, r * 0.5);
            // The length is given in bytes, two for each UTF-16 unit: "text" is 4 units, so 8
            // bytes.
            sqlite3_bind_text16(st, 5, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text16(st, 6, more.utf16(), int(more.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 7, r);
            sqlite3_bind_double(st, 8, r / 3.0);
            sqlite3_bind_text16(st, 9, h.utf16(), int(h.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 10, r);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        b.exec("COMMIT");
    }
}

// Reading every row into values: a statement's row set, a table row set, and raw stepping.
template <typename Open> void readAll(benchmark::State& state, Open open) {
    Bench b;
    b.fillT();
    for (auto _ : state) {
        // The row set is opened inside the timed loop, so loading the table counts on the layer's
        // side.
        RowSetPtr rs = open(b.cn);
        qint64 sum = 0;
        const int fields = rs->fieldCount();
        for (; !rs->eof(); rs->moveNext()) {
            for (int c = 0; c < fields; ++c)
                benchmark::DoNotOptimize(rs->value(c));
            // Touching every field of every row forces each value to be produced, and the sum
            // keeps the loop from being optimised away.
            sum += rs->value(6).toInt64();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Read_StatementRowSet(benchmark::State& state) {
    readAll(state, [](Connection& cn) { return cn.execute(QStringLiteral("SELECT * FROM t")); });
}

void BM_Read_TableRowSet(benchmark::State& state) {
    readAll(state, [](Connection& cn) { return cn.openTable(QStringLiteral("t")); });
}

void BM_Read_RawSelect(benchmark::State& state) {
    Bench b;
    b.fillT();
    // Each column goes through the handle's readRaw, so the raw side pays for turning columns into
    // values just as the row set does.
    const SqliteHandle& handle = *b.cn.handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(b.raw(), "SELECT * FROM t", -1, &st, nullptr);
        qint64 sum = 0;
        const int fields = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < fields; ++c)
                benchmark::DoNotOptimize(handle.readRaw(st, c));
            sum += sqlite3_column_int64(st, 6);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}

// The table opened and its index chosen inside the timed part: a writer pays both before its Seeks.
void BM_Seek_TableRowSet(benchmark::State& state) {
    Bench b;
    b.fillT();
    const std::vector<qint32> keys = shuffledKeys(kRows, kSeeks);
    for (auto _ : state) {
        RowSetPtr rs = b.cn.openTable(QStringLiteral("t"));
        // The index is set before any seek, and seek takes the key as a list of one value.
        rs->setIndex(QStringLiteral("PrimaryKey"));
        qint64 sum = 0;
        for (qint32 k : keys) {
            rs->seek({k});
            sum += rs->value(6).toInt64();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Seek_RawSelect(benchmark::State& state) {
    Bench b;
    b.fillT();
    const std::vector<qint32> keys = shuffledKeys(kRows, kSeeks);
    const SqliteHandle& handle = *b.cn.handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        // Prepared once per iteration, then bound, stepped and reset for each key. The reset lets
        // the next bind reuse the statement.
        sqlite3_prepare_v2(b.raw(), "SELECT * FROM t WHERE id = ?", -1, &st, nullptr);
        qint64 sum = 0;
        for (qint32 k : keys) {
            sqlite3_bind_int64(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW) {
                // Read the whole row, as a row set holds it.
                for (int c = 0; c < 10; ++c)
                    benchmark::DoNotOptimize(handle.readRaw(st, c));
                sum += sqlite3_column_int64(st, 6);
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}

// Adds 200000 rows to f on top of Bench's setup. a runs from 0 to 50000: x = 1..3 give a = 0, and
// x = 200000 alone gives a = 50000.
struct FilterBench : Bench {
    FilterBench() {
        exec("BEGIN");
        exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000) "
             "INSERT INTO f SELECT x / 4, x % 4, 'name ' || x FROM n");
        exec("COMMIT");
    }
};

// 20,000 Filter changes on the materialised rows, each followed by a read of the first row; the
// rows are read into the row set inside the timed part.
template <typename SetFilter> void runFilters(benchmark::State& state, SetFilter setFilter) {
    FilterBench b;
    // Keys run from 1 to 49999, where each a has exactly four rows. Example: a = 12 holds x =
    // 48..51 with b = 0..3, so a = 12 AND b = 0 matches exactly one row.
    const std::vector<qint32> keys = shuffledKeys(kFilterRows / 4 - 1, kFilters);
    for (auto _ : state) {
        // Running the query reads every row of f into the row set; the filter changes then work on
        // those rows.
        RowSetPtr rs = b.cn.execute(QStringLiteral("SELECT * FROM f"));
        qint64 found = 0;
        for (qint32 k : keys) {
            setFilter(*rs, k);
            // eof is true when the filter leaves no row, in which case no value is read.
            if (!rs->eof())
                found += rs->value(2).toText().size();
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_Filter_MaterialisedSet(benchmark::State& state) {
    runFilters(state, [](RowSet& rs, qint32 k) {
        // The criteria text stays the same on every change; only the bound values differ.
        rs.setFilter(QStringLiteral("a = ? AND b = ?"), {k, qint32(k % 4)});
    });
}

// The same with the values written into the criteria text, one new text per change.
void BM_Filter_MaterialisedSet_Text(benchmark::State& state) {
    // Each change builds a fresh text, for example k = 12 gives "a=12 AND b=0".
    runFilters(state,
               [](RowSet& rs, qint32 k) { rs.setFilter(QStringLiteral("a=%1 AND b=%2").arg(k).arg(k % 4)); });
}

void BM_Filter_RawSelect(benchmark::State& state) {
    FilterBench b;
    const std::vector<qint32> keys = shuffledKeys(kFilterRows / 4 - 1, kFilters);
    const SqliteHandle& handle = *b.cn.handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(b.raw(), "SELECT * FROM f WHERE a = ? AND b = ?", -1, &st, nullptr);
        qint64 found = 0;
        for (qint32 k : keys) {
            sqlite3_bind_int64(st, 1, k);
            sqlite3_bind_int64(st, 2, k % 4);
            // Reads every matching row. By the key range that is one row per key, matching the
            // layer's single read.
            while (sqlite3_step(st) == SQLITE_ROW)
                found += handle.readRaw(st, 2).toText().size();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

// Iteration counts are fixed because one iteration already covers the whole loop of 100000 rows or
// 20000 changes.
BENCHMARK(BM_Read_StatementRowSet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_TableRowSet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AddNew_TableRowSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddNew_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek_TableRowSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Seek_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Filter_MaterialisedSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Filter_MaterialisedSet_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Filter_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
