#pragma once

// The import of an update database into a product database of the same schema (235, 233, 232 or
// 229), of an older schema (230, 228) or of the professional line (103),
// done two ways on the same machine root: by the program (the facades and their writers) and by a
// baseline of raw prepared SQLite statements that does the work the writers must do, row by row, and
// nothing else. Shared by the import benchmark and the peak-memory driver.

#include "db/Account.h"

#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

// What the update database holds: a number of substances (recipes 0.4 times that, ten entries
// each), with or without their stored files, of a schema; the updates of schemas 233 and 232 carry
// an ATK record of three ingredients per five substances, those of schema 229 one per ten
// substances, with a group and a remark on a recipe each. The product is of the update's schema
// unless another is named; with `chainedCategories`, the recipe categories are that many, in
// sibling chains of 100 where each category names the first of its chain as its predecessor, and
// with `chainedSubstanceCategories` the substance categories too.
struct ImportSize {
    int substances = 1000;
    bool files = true;
    int schema = 235;
    int product = 0;
    int chainedCategories = 0;
    bool chainedSubstanceCategories = false;
    int productSchema() const { return product ? product : schema; }
    int recipes() const { return substances * 2 / 5; }
    int atkRecords() const { return schema == 235 ? 0 : schema == 229 ? substances / 10 : substances / 5; }
};

// A machine root with the workgroup file, the update database and the product database's place.
class ImportMachine {
public:
    explicit ImportMachine(ImportSize size);

    ImportSize size() const { return m_size; }
    qint64 updateBytes() const { return m_updateBytes; }

    // An empty product database with empty file folders.
    void emptyProduct();
    // A product database that already holds every row and file of the update.
    void filledProduct();

    // The import as the program does it; throws when it fails.
    void importByProgram();
    // The same rows, files, look-ups and commits with raw prepared statements.
    void importByBaseline();

    // What the product database holds after an import, to show that both ways wrote the same:
    // the rows of the tables the import writes, and the files in both folders.
    struct Summary {
        qint64 rows = 0;
        qint64 files = 0;
    };
    Summary productSummary() const;

    static QString native(const QString& windowsPath);

    Account account{QStringLiteral("bench"), QStringLiteral("bench-password")};
    const QString workgroup = QStringLiteral("C:\\system.mdw");
    const QString update = QStringLiteral("C:\\update.k7d");
    const QString product = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    const QString substanceFolder = QStringLiteral("C:\\Lumora\\Substanzen\\");
    const QString recipeFolder = QStringLiteral("C:\\Lumora\\Rezepte\\");

private:
    void buildUpdate();

    QTemporaryDir m_dir;
    ImportSize m_size;
    qint64 m_updateBytes = 0;
};

// The process's peak resident memory so far, in KiB.
long peakResidentKib();
