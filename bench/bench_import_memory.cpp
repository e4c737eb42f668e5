// One import in a process of its own, so that its peak memory is its own:
//   bench_import_memory <substances> <program|baseline> [empty|filled] [files|nofiles]
//                       [235|233|232|229|232-103|232-230|232-228]
// (232-103: an update of schema 232 into the professional line's product, its recipe categories
// 0.4 times the substances, in sibling chains of 100; 232-230 and 232-228: into Lumora 9.1 and 8.x,
// both category trees 0.4 times the substances, in sibling chains of 100)
// prints "<side> <substances> <product> <files> <schema> peak_kib=<N> peak_before_kib=<N>
// update_kib=<N>",
// where peak_before_kib is the peak after building the update database and before the import.
#include "ImportBench.h"

#include <QByteArray>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <substances> <program|baseline> [empty|filled] [files|nofiles] "
                     "[235|233|232|229|232-103|232-230|232-228]\n",
                     argv[0]);
        return 2;
    }
    const int substances = QByteArray(argv[1]).toInt();
    const QByteArray side = argv[2];
    const QByteArray product = argc > 3 ? QByteArray(argv[3]) : QByteArray("empty");
    const QByteArray files = argc > 4 ? QByteArray(argv[4]) : QByteArray("files");
    const QByteArray schemas = argc > 5 ? QByteArray(argv[5]) : QByteArray("235");
    const int schema = schemas.split('-').first().toInt();
    const int productSchema = schemas.contains('-') ? schemas.split('-').last().toInt() : 0;
    if (substances <= 0 || (side != "program" && side != "baseline") ||
        (product != "empty" && product != "filled") || (files != "files" && files != "nofiles") ||
        (schema != 235 && schema != 233 && schema != 232 && schema != 229) ||
        (productSchema != 0 &&
         ((productSchema != 103 && productSchema != 230 && productSchema != 228) || schema != 232))) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    try {
        const bool chained = productSchema != 0;
        ImportMachine m({substances, files == "files", schema, productSchema,
                         chained ? substances * 2 / 5 : 0, productSchema == 230 || productSchema == 228});
        if (product == "filled")
            m.filledProduct();
        else
            m.emptyProduct();
        const long before = peakResidentKib();
        if (side == "program")
            m.importByProgram();
        else
            m.importByBaseline();
        std::printf("%s %d %s %s %s peak_kib=%ld peak_before_kib=%ld update_kib=%lld\n", side.constData(),
                    substances, product.constData(), files.constData(), schemas.constData(),
                    peakResidentKib(), before, static_cast<long long>(m.updateBytes() / 1024));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
