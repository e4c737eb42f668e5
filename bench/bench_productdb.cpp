// An import of a large update database through the product-database facade beside a baseline that
// writes the same rows and files with raw prepared statements and commits at the same points.
// Counters: the update database's size and the process's peak memory after the import.
#include "core/modDBextractFiles.h"
#include "platform/Account.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteHandle.h"
#include "platform/Workgroup.h"
#include "productdb/clsDBgeneric.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <stdexcept>

namespace {

constexpr int kSubstances = 50000;
constexpr int kRecipes = 20000;
constexpr int kEntries = 10;
constexpr int kFileSize = 2048;
constexpr int kBatch = 2000;

QString schemaText(const char* name) {
    QFile f(QStringLiteral(TALVO_SOURCE_DIR "/schemas/") + QString::fromLatin1(name) +
            QStringLiteral(".sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no schema");
    return QString::fromUtf8(f.readAll());
}

void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A database file built from a schema file, opened with the layer's collation.
std::shared_ptr<SqliteHandle> create(const QString& path, const char* schema) {
    QFile::remove(path);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_close_v2(raw);
    auto handle = SqliteHandle::open(path);
    exec(handle->db(), schemaText(schema));
    return handle;
}

struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(st); }
    void run() {
        sqlite3_step(st);
        sqlite3_reset(st);
    }
};

QByteArray fileBytes(int n) {
    QByteArray b(kFileSize, '\0');
    for (int i = 0; i < kFileSize; ++i)
        b[i] = char((n * 31 + i * 7) & 0xff);
    return b;
}

// The machine root with the workgroup file, the update database and an empty product database.
struct Machine {
    QTemporaryDir dir;
    Account account{QStringLiteral("bench"), QStringLiteral("bench-password")};
    QString workgroup = QStringLiteral("C:\\system.mdw");
    QString update = QStringLiteral("C:\\update.k7d");
    QString product = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    QString sub = QStringLiteral("C:\\Lumora\\Substanzen\\");
    QString rez = QStringLiteral("C:\\Lumora\\Rezepte\\");
    qint64 updateSize = 0;

    Machine() {
        MachineRoot::setRootDir(dir.path());
        QDir().mkpath(native("C:\\Lumora\\Daten"));
        Workgroup::create(native(workgroup), {account});
        buildUpdate();
        updateSize = QFileInfo(native(update)).size();
    }
    static QString native(const QString& w) { return MachineRoot::toNative(w); }

    void buildUpdate() {
        auto h = create(native(update), "updatedb-235");
        sqlite3* db = h->db();
        exec(db, "BEGIN; INSERT INTO Ordinationsdaten (DB, UpdName, sprachcode) VALUES (-235, 'Bench', 1);");
        for (int k = 1; k <= 10; ++k) {
            exec(db, QStringLiteral(
                         "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, "
                         "KatNr_Previous, EndKnoten, Hinweise, [Translate], AutoSortieren) "
                         "VALUES (%1, 'K%1', 0, 1, 0, 0, %1, 1, '', 0, 0);"
                         "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, "
                         "KatNr_Previous, EndKnoten, Installiert, Hinweise, AutoSortieren) "
                         "VALUES (%1, 'R%1', 0, 1, 0, 0, %1, 1, 1, '', 0);")
                         .arg(k));
        }
        Stmt sub(db, "INSERT INTO Substanzbeschreibung VALUES (?, ?, ?, ?, 'intern', 1, 'hinweis', 0)");
        Stmt subCat(db, "INSERT INTO [Substanz/Kategorie] VALUES (?, ?, 1)");
        for (int n = 1; n <= kSubstances; ++n) {
            const QByteArray id = "S" + QByteArray::number(n);
            const QByteArray stored = modDBextractFiles::encode(fileBytes(n));
            const QByteArray name = "Substanz " + QByteArray::number(n);
            sqlite3_bind_int(sub.st, 1, n);
            sqlite3_bind_text(sub.st, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(sub.st, 3, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(sub.st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sub.run();
            sqlite3_bind_int(subCat.st, 1, n);
            sqlite3_bind_int(subCat.st, 2, 1 + n % 10);
            subCat.run();
        }
        Stmt rec(db, "INSERT INTO Rezept (Nr, Bezeichnung, Typ, Druckbezeichnung, Therapiebezeichnung, Art, "
                     "DruckrezeptID, Hinweise, Nr_A, Nr_P, Druck_Ignorieren, [Translate], Flags, RezFile) "
                     "VALUES (?, ?, 1, 'druck', NULL, 1, 'id', 'hinweise', 0, 0, 0, 0, 0, ?)");
        Stmt det(db, "INSERT INTO Rezeptdetails VALUES (?, ?, 1, 30, 0, 0, 0, 1, ?, 0, 0, 0, 0)");
        Stmt recCat(db, "INSERT INTO RezeptKategorieDetails VALUES (?, ?, 1, 0)");
        for (int n = 1; n <= kRecipes; ++n) {
            const QByteArray stored = modDBextractFiles::encode(fileBytes(n + kSubstances));
            const QByteArray name = "Rezept " + QByteArray::number(n);
            sqlite3_bind_int(rec.st, 1, n);
            sqlite3_bind_text(rec.st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(rec.st, 3, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
            rec.run();
            for (int e = 0; e < kEntries; ++e) {
                sqlite3_bind_int(det.st, 1, n);
                sqlite3_bind_int(det.st, 2, 1 + (n * kEntries + e) % kSubstances);
                sqlite3_bind_int(det.st, 3, e + 1);
                det.run();
            }
            sqlite3_bind_int(recCat.st, 1, n);
            sqlite3_bind_int(recCat.st, 2, 1 + n % 10);
            recCat.run();
        }
        exec(db, "COMMIT");
    }

    // A fresh, empty product database with empty file folders.
    void freshProduct() {
        create(native(product), "productdb-235");
        for (const QString& f : {sub, rez}) {
            QDir(native(f)).removeRecursively();
            QDir().mkpath(native(f));
        }
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

qint64 peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Import_Facade(benchmark::State& state) {
    Machine& m = machine();
    for (auto _ : state) {
        state.PauseTiming();
        m.freshProduct();
        state.ResumeTiming();
        clsUpdDBgeneric upd;
        if (!upd.open_db(m.update, m.account.user, m.account.password, m.workgroup))
            state.SkipWithError("update database does not open");
        clsDBgeneric db;
        if (!db.openDB(m.product, m.account.user, m.account.password, m.workgroup, m.sub, m.rez))
            state.SkipWithError("product database does not open");
        if (db.import(&upd) != -1)
            state.SkipWithError("import failed");
    }
    state.counters["update_db_mb"] = double(m.updateSize) / (1024 * 1024);
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024;
}

// The same rows and files, read and written with prepared statements, committing after every
// 2000 counted rows as the writers count them.
void BM_Import_RawStatements(benchmark::State& state) {
    Machine& m = machine();
    for (auto _ : state) {
        state.PauseTiming();
        m.freshProduct();
        state.ResumeTiming();
        auto upd = SqliteHandle::open(Machine::native(m.update));
        auto prod = SqliteHandle::open(Machine::native(m.product));
        sqlite3* u = upd->db();
        sqlite3* p = prod->db();
        int counted = 0;
        exec(p, "BEGIN");
        const auto count = [&] {
            if (++counted % kBatch == 0)
                exec(p, "COMMIT; BEGIN");
        };
        // The folders are resolved once; the files are joined to them natively.
        const QString subFolder = Machine::native(m.sub) + u'/';
        const QString rezFolder = Machine::native(m.rez) + u'/';
        const auto writeFile = [](const QString& path, const void* data, int size) {
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(modDBextractFiles::decode(QByteArray::fromRawData(static_cast<const char*>(data), size)));
        };
        // Every row of a statement on the update database into a statement on the product database.
        const auto copyRows = [&](const QByteArray& select, const QByteArray& insert, int columns,
                                  bool counted) {
            Stmt from(u, select.constData());
            Stmt to(p, insert.constData());
            while (sqlite3_step(from.st) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c)
                    sqlite3_bind_value(to.st, c + 1, sqlite3_column_value(from.st, c));
                to.run();
                if (counted)
                    count();
            }
        };
        const auto copyCategories = [&](const QByteArray& table) {
            const QByteArray columns =
                "KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, "
                "Hinweise, AutoSortieren";
            copyRows("SELECT " + columns + " FROM " + table,
                     "INSERT INTO " + table + " (" + columns + ") VALUES (?,?,?,?,?,?,?,?,?,?)", 10, false);
        };
        copyCategories("Kategoriebeschreibung");
        {
            Stmt subs(u,
                      "SELECT SubNr, SubID, SubBezeichnung, Intern, SubTyp, HinwBezeichnung, Flags, SubFile "
                      "FROM Substanzbeschreibung");
            Stmt ins(p, "INSERT INTO Substanzbeschreibung VALUES (?,?,?,?,?,?,?)");
            Stmt cats(u, "SELECT KategorieNr, Reihenfolge FROM [Substanz/Kategorie] WHERE Nr=?");
            Stmt assign(p, "INSERT INTO [Substanz/Kategorie] VALUES (?,?,?)");
            while (sqlite3_step(subs.st) == SQLITE_ROW) {
                for (int c = 0; c < 7; ++c)
                    sqlite3_bind_value(ins.st, c + 1, sqlite3_column_value(subs.st, c));
                ins.run();
                const QString id =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(subs.st, 1)));
                writeFile(subFolder + id + ".k7s", sqlite3_column_blob(subs.st, 7),
                          sqlite3_column_bytes(subs.st, 7));
                sqlite3_bind_int(cats.st, 1, sqlite3_column_int(subs.st, 0));
                while (sqlite3_step(cats.st) == SQLITE_ROW) {
                    sqlite3_bind_int(assign.st, 1, sqlite3_column_int(subs.st, 0));
                    sqlite3_bind_value(assign.st, 2, sqlite3_column_value(cats.st, 0));
                    sqlite3_bind_value(assign.st, 3, sqlite3_column_value(cats.st, 1));
                    assign.run();
                    count();
                }
                sqlite3_reset(cats.st);
                count();
            }
        }
        copyCategories("RezeptKategorien");
        {
            Stmt recs(
                u, "SELECT Nr, Bezeichnung, Typ, Druckbezeichnung, Therapiebezeichnung, Art, DruckrezeptID, "
                   "Hinweise, Nr_A, Nr_P, Druck_Ignorieren, Flags, RezFile FROM Rezept");
            Stmt ins(p,
                     "INSERT INTO Rezept (Nr, Bezeichnung, Typ, Druckbezeichnung, Therapiebezeichnung, Art, "
                     "DruckrezeptID, Hinweise, Nr_A, Nr_P, Druck_Ignorieren, Flags) VALUES "
                     "(?,?,?,?,?,?,?,?,?,?,?,?)");
            Stmt dets(u, "SELECT RezNr, SubNr, Gewicht, Potenz, Potenzakkord, Nosode, Inversion, Rezepttyp, "
                         "Reihenfolge, Eintrag, Priorität, ProvDeaktiviert, Farbkennung FROM Rezeptdetails "
                         "WHERE RezNr=?");
            Stmt del(p, "DELETE FROM Rezeptdetails WHERE [Rez#]=?");
            Stmt insDet(p, "INSERT INTO Rezeptdetails VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
            while (sqlite3_step(recs.st) == SQLITE_ROW) {
                for (int c = 0; c < 12; ++c)
                    sqlite3_bind_value(ins.st, c + 1, sqlite3_column_value(recs.st, c));
                ins.run();
                const int n = sqlite3_column_int(recs.st, 0);
                writeFile(rezFolder + "E" + QString::number(n) + ".k7r", sqlite3_column_blob(recs.st, 12),
                          sqlite3_column_bytes(recs.st, 12));
                count();
                sqlite3_bind_int(del.st, 1, n);
                del.run();
                sqlite3_bind_int(dets.st, 1, n);
                while (sqlite3_step(dets.st) == SQLITE_ROW) {
                    for (int c = 0; c < 13; ++c)
                        sqlite3_bind_value(insDet.st, c + 1, sqlite3_column_value(dets.st, c));
                    insDet.run();
                }
                sqlite3_reset(dets.st);
            }
        }
        copyRows("SELECT Nr, KategorieNr, Reihenfolge, Priorität FROM RezeptKategorieDetails",
                 "INSERT INTO RezeptKategorieDetails VALUES (?,?,?,?)", 4, true);
        exec(p, "DELETE FROM k1; DELETE FROM s1; DELETE FROM rk1; DELETE FROM r1; COMMIT");
    }
}

} // namespace

// One import each, the facade first so that its peak memory is read before the baseline runs.
BENCHMARK(BM_Import_Facade)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import_RawStatements)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
