// The import of an update database by the program beside a baseline of raw prepared statements that
// does the same work (see ImportBench.h): of schema 235 at three sizes, into an empty and into an
// already filled product database, with and without stored files, and with the files beside a CD
// drive the write door keeps them off (a folder named in TALVO_CDROM); of schemas 233 and 232, with their
// ATK records, into an empty product database of the same schema; of schemas 229 and 232 into the
// older products (229, 230, 228 and the professional line's 103). Each case runs the program, then
// the baseline, on the same update database. Peak memory is measured per process by
// bench_import_memory.
#include "ImportBench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include <unistd.h>

namespace {

enum class Side { Program, Baseline };
enum class Product { Empty, Filled };
enum class Cd { None, Configured };

// The machine of the case that runs, kept while the cases on the same update database run.
struct Current {
    std::unique_ptr<ImportMachine> machine;
    bool filled = false; // the product database holds the update already
};

Current& current() {
    static Current c;
    return c;
}

ImportMachine& machineFor(ImportSize size) {
    Current& c = current();
    if (!c.machine || c.machine->size().substances != size.substances ||
        c.machine->size().files != size.files || c.machine->size().schema != size.schema ||
        c.machine->size().productSchema() != size.productSchema() ||
        c.machine->size().chainedCategories != size.chainedCategories ||
        c.machine->size().chainedSubstanceCategories != size.chainedSubstanceCategories) {
        c.machine.reset();
        c.machine = std::make_unique<ImportMachine>(size);
        c.filled = false;
    }
    return *c.machine;
}

// A CD drive for as long as it lives: a folder named in TALVO_CDROM, so that every write of the door
// asks whether it reaches a CD.
class CdDrive {
public:
    explicit CdDrive(Cd cd) {
        if (cd == Cd::Configured && QDir(m_folder.path()).mkpath("Update"))
            qputenv("TALVO_CDROM", QFile::encodeName(m_folder.path()));
    }
    ~CdDrive() { qunsetenv("TALVO_CDROM"); }
    CdDrive(const CdDrive&) = delete;
    CdDrive& operator=(const CdDrive&) = delete;

private:
    QTemporaryDir m_folder;
};

void runImport(benchmark::State& state, Side side, ImportSize size, Product product, Cd cd) {
    ImportMachine& m = machineFor(size);
    Current& c = current();
    const CdDrive drive(cd);
    for (auto _ : state) {
        state.PauseTiming();
        if (product == Product::Empty) {
            m.emptyProduct();
        } else if (!c.filled) {
            m.filledProduct();
        }
        c.filled = false;
        // The files of the run before are written out now, not during this run.
        sync();
        state.ResumeTiming();
        try {
            if (side == Side::Program)
                m.importByProgram();
            else
                m.importByBaseline();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        c.filled = true;
    }
    const ImportMachine::Summary written = m.productSummary();
    state.counters["rows"] = double(written.rows);
    state.counters["files"] = double(written.files);
    state.counters["substances"] = size.substances;
    state.counters["update_db_mib"] = double(m.updateBytes()) / (1024 * 1024);
}

void registerCase(const std::string& name, Side side, ImportSize size, Product product, Cd cd = Cd::None) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) { runImport(state, side, size, product, cd); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const char* sideName(Side side) {
    return side == Side::Program ? "program" : "baseline";
}

void registerCases() {
    for (const int substances : {1000, 10000, 100000}) {
        for (const bool files : {true, false}) {
            for (const Product product : {Product::Empty, Product::Filled}) {
                for (const Side side : {Side::Program, Side::Baseline}) {
                    const std::string name = std::string("Import/") + sideName(side) + '/' +
                                             std::to_string(substances) + '/' +
                                             (product == Product::Empty ? "empty" : "filled") + '/' +
                                             (files ? "files" : "nofiles");
                    registerCase(name, side, {substances, files}, product);
                    if (files)
                        registerCase(name + "/cd", side, {substances, files}, product, Cd::Configured);
                }
            }
        }
    }
    for (const int schema : {233, 232}) {
        for (const Side side : {Side::Program, Side::Baseline}) {
            const std::string name = std::string("ImportSchema/") + sideName(side) + '/' +
                                     std::to_string(schema) + "/50000/empty/files";
            registerCase(name, side, {50000, true, schema}, Product::Empty);
        }
    }
    // Lumora 9.0 with an update of its own schema; the professional line with an update of schema
    // 232 whose 20,000 recipe categories stand in sibling chains of 100.
    for (const Side side : {Side::Program, Side::Baseline}) {
        registerCase(std::string("ImportOlder/") + sideName(side) + "/229-229/50000/empty/files", side,
                     {50000, true, 229}, Product::Empty);
        registerCase(std::string("ImportOlder/") + sideName(side) + "/232-103/50000/empty/files", side,
                     {50000, true, 232, 103, 20000}, Product::Empty);
        // Lumora 9.1 and 8.x with an update of schema 232 whose two trees hold 20,000 categories
        // each in sibling chains of 100.
        for (const int product : {230, 228}) {
            registerCase(std::string("ImportOlder/") + sideName(side) + "/232-" + std::to_string(product) +
                             "/50000/empty/files",
                         side, {50000, true, 232, product, 20000, true}, Product::Empty);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
