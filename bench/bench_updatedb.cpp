// The exports that an import takes from an update database, through the facade as the import asks
// for them, beside a baseline of raw prepared statements that runs the same statements on the same
// file (the entries, version pair and steps one statement per recipe and sequence) and copies every
// value into plain containers. Both read every value of every row and keep what they read until
// the end of the pass. Cases `Export/<program|baseline>/<schema>` for an update of schema 232 and
// one of 228 (no ATK part, version pairs or sequences). The version pairs are indexed by VersNew, so
// that the statement that looks up each recipe's pair is not a scan of the table on both sides.
//
// Peak memory is a process's high-water mark, so one pass runs in a process of its own:
//   bench_updatedb --memory <232|228> <program|baseline>
// prints "peak_kib=<N> peak_before_kib=<N> update_kib=<N>".
#include "RawStatement.h"
#include "builders/DbBuilder.h"
#include "core/modDBextractFiles.h"
#include "db/Account.h"
#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/MachineRoot.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// Sizes of the generated update: 50000 substances with a 2048-byte file each, 10000 ATK rows over
// 100 ingredients, 20000 recipes of 10 entries each (200000 Rezeptdetails rows), 2000 sequences of
// 5 steps each, and 10 categories that both substances and recipes use.
constexpr int kSubstances = 50000;
constexpr int kFileSize = 2048;
constexpr int kAtk = 10000;
constexpr int kIngredients = 100;
constexpr int kRecipes = 20000;
constexpr int kEntries = 10;
constexpr int kSequences = 2000;
constexpr int kSteps = 5;
constexpr int kCategories = 10;

// ru_maxrss is the process's high-water mark of resident memory, in kilobytes on Linux. It never
// falls, so a later reading is never below an earlier one.
long peakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An update database of schema 232 or 228 with its workgroup file, in a machine root of its own.
class UpdateMachine {
public:
    explicit UpdateMachine(int schema) : m_schema(schema) {
        MachineRoot::setRootDir(m_dir.path());
        QDir().mkpath(native(QStringLiteral("C:\\")));
        Workgroup::create(native(workgroup), {Account{user, password}});
        build();
        m_bytes = QFileInfo(native(update)).size();
    }

    int schema() const { return m_schema; }
    qint64 bytes() const { return m_bytes; }
    // Resolves against the root set by the latest setRootDir call, which is the constructor of the
    // most recent UpdateMachine.
    static QString native(const QString& windowsPath) { return MachineRoot::toNative(windowsPath); }

    const QString user = QStringLiteral("bench");
    const QString password = QStringLiteral("bench-password");
    const QString workgroup = QStringLiteral("C:\\system.mdw");
    const QString update = QStringLiteral("C:\\update.k7d");

private:
    // Every insert runs inside the one transaction that the first exec opens with BEGIN and the
    // last one closes with COMMIT. Schema 228 marks itself with DB -228 and an UpdNr column,
    // schema 232 with DB -232 and UpdName.
    void build() {
        const bool old = m_schema == 228;
        auto h =
            SqliteHandle::open(DbBuilder::createFromSchema(update, QStringLiteral("updatedb"), m_schema));
        sqlite3* db = h->db();
        exec(db, old ? QStringLiteral("BEGIN; INSERT INTO Ordinationsdaten (DB, UpdNr, Sprachcode) "
                                      "VALUES (-228, 'Bench', 1);")
                     : QStringLiteral("BEGIN; INSERT INTO Ordinationsdaten (DB, UpdName, sprachcode) "
                                      "VALUES (-232, 'Bench', 1);"));
        for (int k = 1; k <= kCategories; ++k) {
            exec(db, QStringLiteral(
                         "INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, L, Typ, C, "
                         "KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise) "
                         "VALUES (%1, 'K%1', 0, 1, 0, 0, %1, 1, '');"
                         "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, "
                         "KatNr_Previous, EndKnoten, Installiert, Hinweise) "
                         "VALUES (%1, 'R%1', 0, 1, 0, 0, %1, 1, 1, '');")
                         .arg(k));
        }
        // Prepared once and rebound for each of the 50000 substances.
        Stmt sub(db,
                 "INSERT INTO Substanzbeschreibung (SubNr, SubID, SubFile, SubBezeichnung, Intern, SubTyp, "
                 "HinwBezeichnung, Flags) VALUES (?, 'S', ?, 'Substanz', 'intern', 1, 'hinweis', 0)");
        Stmt subCat(db, "INSERT INTO [Substanz/Kategorie] VALUES (?, ?, 1)");
        for (int n = 1; n <= kSubstances; ++n) {
            // A file that differs for each substance: for n = 1 the bytes start 31, 38, 45. It is
            // stored in the form modDBextractFiles::encode gives, so the exports read it back as a
            // real update would hold it.
            QByteArray file(kFileSize, '\0');
            for (int i = 0; i < kFileSize; ++i)
                file[i] = char((n * 31 + i * 7) & 0xff);
            sub.bind(1, n).bindBlob(2, modDBextractFiles::encode(file)).run();
            // Category n % 10 + 1, so n = 10 goes to 1 and n = 1 to 2, which spreads substances
            // over categories 1 to 10.
            subCat.bind(1, n).bind(2, n % kCategories + 1).run();
        }
        // Only schema 232 has the ATK tables. Each ATK row takes ingredient ATKNr % 100 + 1. Every
        // tenth ATK row gets one group row and one ATK_BR row (1000 each), pointing at recipe
        // ATKNr % 20000 + 1.
        if (!old) {
            exec(db, QStringLiteral(
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO ATK (ATKNr, Bezeichnung, Beschreibung, Dosierung, Gruppen_ATK, "
                         "ATK_Typ, Abkuerzung, Inhalt, Preis) "
                         "SELECT i, 'ATK ' || i, 'Beschreibung', '3x1', 0, 1, 'A', '10 ml', 4.5 FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                         "INSERT INTO ATK_Inhaltsstoff SELECT i, 'Stoff ' || i, 'T', 0 FROM n;"
                         "INSERT INTO ATK_Detail SELECT ATKNr, ATKNr % %2 + 1, 'D6', 1.5, 'g', 'T' FROM ATK;"
                         "INSERT INTO ATK_Gruppe SELECT ATKNr, ATKNr, 'Gruppe', 1 FROM ATK "
                         "WHERE ATKNr % 10 = 0;"
                         "INSERT INTO ATK_BR SELECT ATKNr, ATKNr % %3 + 1, 'passt' FROM ATK "
                         "WHERE ATKNr % 10 = 0;")
                         .arg(kAtk)
                         .arg(kIngredients)
                         .arg(kRecipes));
        }
        // Recipes 1 to 20000, each put in category Nr % 10 + 1.
        exec(db, QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO Rezept (Nr, Bezeichnung, Typ, Druckbezeichnung, Therapiebezeichnung, "
                     "Art, DruckrezeptID, Hinweise, Nr_A, Nr_P, Druck_Ignorieren, [Translate], Flags) "
                     "SELECT i, 'Rezept ' || i, 1, 'Druck', 'Therapie', 1, 'D', 'Hinweise', 0, 0, 0, 1, 0 "
                     "FROM n;"
                     "INSERT INTO RezeptKategorieDetails SELECT Nr, Nr % %2 + 1, 1, 0 FROM Rezept;")
                     .arg(kRecipes)
                     .arg(kCategories));
        // The two schemas name the recipe and substance columns of Rezeptdetails differently.
        const QString recipe = old ? QStringLiteral("[Rez#], [Sub#]") : QStringLiteral("RezNr, SubNr");
        // The cross join of Rezept with e(1..10) gives 10 entries per recipe. Each entry takes
        // substance (Nr * 10 + j) % 50000 + 1: recipe 1, entry 1 gets substance 12. Eintrag is j.
        exec(db, QStringLiteral(
                     "WITH RECURSIVE e(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM e WHERE j < %1) "
                     "INSERT INTO Rezeptdetails (%2, Gewicht, Potenz, Potenzakkord, Nosode, Inversion, "
                     "Rezepttyp, Reihenfolge, Eintrag, Priorität, ProvDeaktiviert) "
                     "SELECT Nr, (Nr * %1 + j) % %3 + 1, 3, 30, 1, 0, 0, 1, j, 0, 0, 0 FROM Rezept, e;")
                     .arg(kEntries)
                     .arg(recipe)
                     .arg(kSubstances));
        // Schema 232 only. Each recipe gets the pair VersOld = Nr + 20000, VersNew = Nr. Sequence
        // step k points at recipe (SqzNr + k) % 20000 + 1, five steps per sequence.
        if (!old) {
            exec(db, QStringLiteral(
                         "UPDATE Rezeptdetails SET Farbkennung = 7;"
                         "INSERT INTO RezeptVersionUpdate SELECT Nr + %1, Nr FROM Rezept;"
                         "CREATE INDEX VersNewIndex ON RezeptVersionUpdate (VersNew);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                         "INSERT INTO TherapieSequenzen SELECT i, 'Sequenz ' || i FROM n;"
                         "WITH RECURSIVE s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < %3) "
                         "INSERT INTO TherapieSequenzDetails SELECT SqzNr, (SqzNr + k) % %4 + 1, k, 1, 60 "
                         "FROM TherapieSequenzen, s;")
                         .arg(kRecipes)
                         .arg(kSequences)
                         .arg(kSteps)
                         .arg(kRecipes));
        }
        exec(db, QStringLiteral("COMMIT"));
    }

    // Removed with its files when the machine is destroyed.
    QTemporaryDir m_dir;
    int m_schema;
    qint64 m_bytes = 0;
};

// What one pass read: rows and values, equal for both sides of a schema.
struct Tally {
    qint64 rows = 0;
    qint64 values = 0;
};

// ---- the program ----------------------------------------------------------------------------

// Every value of every row from the row set's current row on, as a writer reads them.
void readAll(const RowSetPtr& rs, std::vector<Value>& kept, Tally& tally) {
    // A missing row set adds nothing.
    if (!rs)
        return;
    const int n = rs->fieldCount();
    for (; !rs->eof(); rs->moveNext()) {
        ++tally.rows;
        for (int i = 0; i < n; ++i)
            kept.push_back(rs->value(i));
        tally.values += n;
    }
}

// A refused account or update throws, and the caller turns that into a skipped case or exit code
// 1. The returned RowSetLists stay alive to the end of the function, like the kept values.
Tally exportByProgram(const UpdateMachine& m) {
    Tally tally;
    clsUpdDBgeneric upd;
    if (!upd.open_db(m.update, m.user, m.password, m.workgroup))
        throw std::runtime_error("update database does not open");
    std::vector<Value> kept;
    // The steps of an import, in their order.
    readAll(upd.exportSubstanzKategorie(-1, -1), kept, tally);
    const RowSetList substances = upd.exportSubstanz(-1, true);
    for (const RowSetPtr& rs : substances)
        readAll(rs, kept, tally);
    readAll(upd.exportSubstanzKategorieZuordnung(-1, -1), kept, tally);
    // The update's name is kept but not counted. The baseline matches this by taking its two name
    // reads back off its tally.
    kept.emplace_back(upd.name());
    readAll(upd.exportRezeptKategorie(-1, -1), kept, tally);
    const RowSetList recipes = upd.exportRezept(-1);
    for (const RowSetPtr& rs : recipes)
        readAll(rs, kept, tally);
    readAll(upd.exportRezeptKategorieZuordnung(-1, -1), kept, tally);
    kept.emplace_back(upd.name());
    const RowSetList sequences = upd.exportSequenz(-1);
    for (const RowSetPtr& rs : sequences)
        readAll(rs, kept, tally);
    // Keeps the copies from being optimised away.
    benchmark::DoNotOptimize(kept.data());
    return tally;
}

// ---- the baseline ---------------------------------------------------------------------------

using RawValue = std::variant<std::monostate, sqlite3_int64, double, std::string>;
using RawRows = std::vector<std::vector<RawValue>>;

// Text and blob both fall into the default branch and become raw bytes. The blob pointer is
// fetched before sqlite3_column_bytes, so the byte count is for that same form of the value.
RawValue rawValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_NULL:
        return std::monostate{};
    default: {
        const void* data = sqlite3_column_blob(st, i);
        return std::string(static_cast<const char*>(data), size_t(sqlite3_column_bytes(st, i)));
    }
    }
}

// Every read of one pass, done directly: the account is checked against the workgroup file, then
// the update is opened read-only and each statement is copied row by row into m_kept.
class Baseline {
public:
    explicit Baseline(const UpdateMachine& m) : m_schema(m.schema()) {
        if (!Workgroup::verify(UpdateMachine::native(m.workgroup), m.user, m.password))
            throw std::runtime_error("account refused");
        m_handle = SqliteHandle::open(UpdateMachine::native(m.update), SqliteHandle::Access::ReadOnly);
        m_db = m_handle->db();
        // Reads the schema marker once. It goes through step alone, so it is never copied or
        // counted.
        Stmt version(m_db, "SELECT DB FROM Ordinationsdaten");
        version.step();
    }

    // Runs the statements in the order of the import's steps. Schema 228 skips the ATK tables, the
    // version pairs and the sequences.
    Tally run() {
        const bool old = m_schema == 228;
        all("SELECT KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise "
            "FROM Kategoriebeschreibung ");
        all("SELECT SubNr, SubID, SubFile, SubBezeichnung, Intern, SubTyp, HinwBezeichnung, Flags "
            "FROM Substanzbeschreibung");
        if (!old) {
            all("SELECT ATKNr, Bezeichnung, Beschreibung, Dosierung, Verpackungseinheit, Apothekenhinweis, "
                "Bezugsquelle, Gruppen_ATK, ATK_Typ, Abkuerzung, Inhalt, Preis FROM ATK");
            // Only the ingredients that some ATK_Detail row refers to.
            all("SELECT InhaltNr, Bezeichnung, Typ, Giftig FROM ATK_Inhaltsstoff "
                "WHERE InhaltNr IN (SELECT InhaltNr FROM ATK_Detail)");
            all("SELECT ATKNr, InhaltNr, Potenz, Menge, Einheit, Typ FROM ATK_Detail");
            all("SELECT ATKGrpNr, ATKNr, Hinweis, ID FROM ATK_Gruppe");
            all("SELECT ATKNr, RezNr, Bemerkung FROM ATK_BR");
        }
        all("SELECT Nr AS SubNr, KategorieNr AS KatNr, Reihenfolge FROM [Substanz/Kategorie] ");
        all(old ? "SELECT UpdNr FROM Ordinationsdaten" : "SELECT UpdName FROM Ordinationsdaten");
        all("SELECT KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, "
            "Hinweise FROM RezeptKategorien ");
        // With keys, the first column of each row is collected. In 232 the leading "nr as RezNr"
        // puts the recipe number there.
        const std::vector<sqlite3_int64> recipes =
            all(old ? "SELECT * FROM Rezept" : "SELECT nr as RezNr, * FROM Rezept", true);
        // 20000 executions of one prepared statement, each returning that recipe's 10 entries.
        perKey(old ? "SELECT [Rez#] as RezNr, [Sub#] as SubNr, Gewicht, Potenz, Potenzakkord, Nosode, "
                     "Inversion, "
                     "Rezepttyp, Reihenfolge, Eintrag, Priorität, ProvDeaktiviert FROM Rezeptdetails "
                     "WHERE Rezeptdetails.[Rez#]=?"
                   : "SELECT RezNr, SubNr, Gewicht, Potenz, Potenzakkord, Nosode, Inversion, Rezepttyp, "
                     "Reihenfolge, Eintrag, Priorität, ProvDeaktiviert, Farbkennung FROM Rezeptdetails "
                     "WHERE Rezeptdetails.RezNr=?",
               recipes, false);
        if (!old) {
            // Only the first pair per recipe is taken. The index on VersNew turns each lookup into
            // an index search.
            perKey("SELECT VersOld, VersNew FROM RezeptVersionUpdate WHERE RezeptVersionUpdate.VersNew=?",
                   recipes, true);
        }
        all("SELECT Nr AS RezNr, KategorieNr AS KatNr, Reihenfolge, Priorität FROM RezeptKategorieDetails ");
        all(old ? "SELECT UpdNr FROM Ordinationsdaten" : "SELECT UpdName FROM Ordinationsdaten");
        if (!old) {
            // Each sequence's key feeds one lookup of its 5 steps.
            const std::vector<sqlite3_int64> sequences = all("SELECT * FROM TherapieSequenzen", true);
            perKey("SELECT * FROM TherapieSequenzDetails WHERE TherapieSequenzDetails.SqzNr=?", sequences,
                   false);
        }
        benchmark::DoNotOptimize(m_kept.data());
        // The meta-data reads are no rows of an export.
        m_tally.rows -= 2;
        // The two Ordinationsdaten name reads each added one row of one value through copyRow, so
        // 2 comes off both counts.
        m_tally.values -= 2;
        return m_tally;
    }

private:
    // Each value is copied into its own row vector, reserved to the column count, and each row
    // adds n to the value count.
    void copyRow(sqlite3_stmt* st) {
        const int n = sqlite3_column_count(st);
        std::vector<RawValue> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(rawValue(st, i));
        m_kept.push_back(std::move(row));
        ++m_tally.rows;
        m_tally.values += n;
    }

    // Every row of a statement; with `keys`, the first column of each row.
    std::vector<sqlite3_int64> all(const char* sql, bool keys = false) {
        // Takes every row, then optionally collects the first column for the keyed lookups that
        // follow.
        Stmt st(m_db, sql);
        std::vector<sqlite3_int64> out;
        while (st.step()) {
            copyRow(st.get());
            if (keys)
                out.push_back(sqlite3_column_int64(st.get(), 0));
        }
        return out;
    }

    // The statement once per key, rebound; `first` takes only the first row of each.
    void perKey(const char* sql, const std::vector<sqlite3_int64>& keys, bool first) {
        // Prepared once for all keys. The reset after each key ends a result left unfinished by
        // the break, so the next bind and step start clean.
        Stmt st(m_db, sql);
        for (const sqlite3_int64 key : keys) {
            st.bind(1, key);
            while (st.step()) {
                copyRow(st.get());
                if (first)
                    break;
            }
            st.reset();
        }
    }

    int m_schema;
    // Owns the connection; m_db is borrowed from it and is valid only while m_handle lives.
    std::shared_ptr<SqliteHandle> m_handle;
    sqlite3* m_db = nullptr;
    RawRows m_kept;
    Tally m_tally;
};

// ---- cases ----------------------------------------------------------------------------------

void runExport(benchmark::State& state, bool program, int schema) {
    // The update of the case that runs, kept for the cases on the same schema.
    static std::unique_ptr<UpdateMachine> held;
    // Building an update is the costly part, so it is kept across cases. With the registration
    // order in main, each schema is built once. The old machine is destroyed first, so two updates
    // and their folders never exist at once.
    if (!held || held->schema() != schema) {
        held.reset();
        held = std::make_unique<UpdateMachine>(schema);
    }
    Tally tally;
    // Each of the 3 iterations is a full pass, including opening the update. The counters report
    // the tally of the last pass.
    for (auto _ : state) {
        try {
            // A new Baseline for each pass, so its kept rows are freed between passes just as the
            // program's are.
            tally = program ? exportByProgram(*held) : Baseline(*held).run();
        } catch (const std::exception& e) {
            // A thrown failure marks the case as skipped with the reason and ends its loop.
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["rows"] = double(tally.rows);
    state.counters["values"] = double(tally.values);
    // Bytes to MiB: 104857600 bytes give 100.
    state.counters["update_db_mib"] = double(held->bytes()) / (1024 * 1024);
}

// One pass in a process of its own. peak_before_kib is read after the update is built, so building
// counts toward it. peak_kib can never be lower, and the pass shows in it only where it raises the
// mark above what building left.
int memoryPass(const char* schemaArg, const char* side) {
    // atoi gives 0 for a non-number, which the check below refuses with exit code 2.
    const int schema = std::atoi(schemaArg);
    if ((schema != 232 && schema != 228) ||
        (std::strcmp(side, "program") != 0 && std::strcmp(side, "baseline") != 0)) {
        std::fprintf(stderr, "usage: bench_updatedb --memory <232|228> <program|baseline>\n");
        return 2;
    }
    try {
        UpdateMachine m(schema);
        const long before = peakResidentKib();
        const Tally tally = std::strcmp(side, "program") == 0 ? exportByProgram(m) : Baseline(m).run();
        std::printf("%s %d rows=%lld peak_kib=%ld peak_before_kib=%ld update_kib=%lld\n", side, schema,
                    static_cast<long long>(tally.rows), peakResidentKib(), before,
                    static_cast<long long>(m.bytes() / 1024));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Handles the memory mode before benchmark::Initialize sees the arguments. It needs exactly the
// flag and its two values.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0)
        return memoryPass(argv[2], argv[3]);
    // Four cases, program before baseline within each schema, 232 first. This order lets runExport
    // build each schema's update once.
    for (const int schema : {232, 228}) {
        for (const bool program : {true, false}) {
            const std::string name =
                std::string("Export/") + (program ? "program" : "baseline") + '/' + std::to_string(schema);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& state) { runExport(state, program, schema); })
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not know ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
