#include "productdb/modRecipeWriter.h"

#include "productdb/BatchCommit.h"
#include "productdb/FieldCopier.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/modWriterRules.h"

#include <QSet>

using namespace modWriterRules;

namespace modRecipeWriter {

namespace {

const FieldList kAssignmentFields = {{"Nr", "RezNr"}, {"KategorieNr", "katnr"}, "Reihenfolge", "Priorität"};
const QStringList kAssignmentKey = {QStringLiteral("Nr"), QStringLiteral("KategorieNr")};
const FieldList kVersionFields = {"VersOld", "VersNew"};
const FieldList kSchemaFields = {"schemaID", "Beschreibungstext"};

const QString kDetails = QStringLiteral("Rezeptdetails");
const QString kRecipeKey = QStringLiteral("Rez#");

// A recipe's stored file written under the file rule. A file that its folder does not take (a denied
// access, a full disk) fails the step as a substance's file fails its own, the fault kept for the
// caller's log and page; every other fault passes on, as the step traps nothing.
bool recipeFile(FileFolder& files, const QString& path, Field stored, bool checked) {
    try {
        return writeStoredFile(files, path, std::move(stored), checked);
    } catch (const RuntimeError& e) {
        if (e.number() != RuntimeError::PathFileAccess)
            throw;
        TrappedFault::note(e);
        return false;
    }
}

// The recipes and their files; the file is written from the first field named "rezfile" (any
// case), and a row without one gives no file.
bool recipes(ProductDBWriter& w, RowSet& in, bool overwritedb, bool overwritefile, BatchCommit& batch) {
    const bool indexed = w.profile().indexedLookup;
    const RowSetPtr opened = openForWriting(*w.db(), QStringLiteral("Rezept"), indexed);
    RowSet& table = use(opened);
    const bool checked = w.profile().writtenFilesChecked;
    FileFolder files;
    FieldCopier copier(w.profile().recipeFields);
    for (; !in.eof(); in.moveNext(), rowYield()) {
        const qint32 n = numberKey(in, QStringLiteral("RezNr"));
        if (beginWrite(table, locate(table, indexed, {QStringLiteral("Nr")}, {n}), overwritedb))
            copier.copy(table, in);
        const QString path =
            w.rezPfad() + w.profile().recipeFilePrefix + QString::number(n) + QStringLiteral(".k7r");
        const int file = in.fieldIndex(u"rezfile");
        if (file >= 0 && (!files.exists(path) || overwritefile) &&
            !recipeFile(files, path, in.field(file), checked))
            return false;
        batch.count(&table);
    }
    if (table.isPending())
        table.update();
    return true;
}

// A table's rows of one key, found by a statement and written like a table's; the first of them
// is the one the write rule works on.
template <typename Fill>
void keyedRow(clsDatabase& db, const QString& table, const QString& column, const Value& key,
              bool overwritedb, Fill&& fill) {
    const RowSetPtr rows = required(openForUpdate(db, table, {{column, key}}));
    if (beginWrite(*rows, !rows->eof(), overwritedb))
        fill(*rows);
    if (rows->isPending())
        rows->update();
}

void assignments(ProductDBWriter& w, RowSet& in, bool overwritedb, BatchCommit& batch) {
    const bool indexed = w.profile().indexedLookup;
    const RowSetPtr opened = openForWriting(*w.db(), QStringLiteral("RezeptKategorieDetails"), indexed);
    RowSet& table = use(opened);
    FieldCopier copier(kAssignmentFields);
    for (; !in.eof(); in.moveNext(), rowYield()) {
        const qint32 r = numberKey(in, QStringLiteral("RezNr"));
        const qint32 k = numberKey(in, QStringLiteral("katnr"));
        if (beginWrite(table, locate(table, indexed, kAssignmentKey, {r, k}), overwritedb))
            copier.copy(table, in);
        batch.count(&table);
    }
    if (table.isPending())
        table.update();
}

} // namespace

// Which recipes have stored entries is read once and kept up to date as entries are replaced, and
// the entries are added through one opening of the table: the same as looking each recipe's
// entries up and opening the table for each, without a statement per recipe.
void replaceDetails(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb, BatchCommit& batch) {
    Q_UNUSED(batch); // entries are not counted
    if (!Rezept.value(1))
        return;
    RowSet& recipes = *Rezept.at(0);
    RowSet& details = *Rezept.at(1);
    clsDatabase& db = *w.db();
    QSet<qint32> withEntries;
    for (const RowSetPtr stored =
             required(db.execute(QStringLiteral("SELECT DISTINCT [Rez#] FROM Rezeptdetails")));
         !stored->eof(); stored->moveNext())
        withEntries.insert(stored->value(0).toInt32());
    const RowSetPtr opened = openForAdding(db, kDetails);
    RowSet& table = use(opened);
    FieldCopier copier(w.profile().recipeDetailFields);
    toFirstRow(recipes);
    for (; !recipes.eof(); recipes.moveNext()) {
        const qint32 n = numberKey(recipes, QStringLiteral("RezNr"));
        if (withEntries.contains(n)) {
            if (!overwritedb)
                continue;
            db.execute(QStringLiteral("DELETE FROM Rezeptdetails WHERE [Rez#]=?"), {n});
            withEntries.remove(n);
        }
        toFirstRow(details);
        details.setFilter(QStringLiteral("RezNr=?"), {n});
        for (; !details.eof(); details.moveNext(), rowYield()) {
            if (numberKey(details, QStringLiteral("RezNr")) != n)
                continue;
            table.addNew();
            copier.copy(table, details);
            table.update();
            withEntries.insert(n);
        }
        details.setFilter(QString());
    }
}

// Each entry is looked up among the stored entries of its recipe and written under the write rule.
// Which recipes had stored entries is read once: an entry of a recipe without any, whose substance
// the call has not added to that recipe yet, finds nothing and is added at once, through one
// opening of the table, without looking the recipe's entries up.
void mergeDetails(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb, BatchCommit& batch) {
    RowSet& details = use(Rezept.value(1));
    clsDatabase& db = *w.db();
    QSet<qint32> withEntries;
    for (const RowSetPtr stored =
             required(db.execute(QStringLiteral("SELECT DISTINCT [Rez#] FROM Rezeptdetails")));
         !stored->eof(); stored->moveNext())
        withEntries.insert(stored->value(0).toInt32());
    QSet<std::pair<qint32, qint32>> added;
    const RowSetPtr adding = required(openForAdding(db, kDetails));
    FieldCopier copier(w.profile().recipeDetailFields);
    FieldCopier adder(w.profile().recipeDetailFields);
    RowSetPtr stored;
    qint32 previous = 0;
    for (; !details.eof(); details.moveNext(), rowYield()) {
        const qint32 r = numberKey(details, QStringLiteral("RezNr"));
        const qint32 s = numberKey(details, QStringLiteral("SubNr"));
        if (!withEntries.contains(r) && !added.contains({r, s})) {
            adding->addNew();
            adder.copy(*adding, details);
            adding->update();
            added.insert({r, s});
            // A look-up opened before does not hold the entry just added.
            stored.reset();
            batch.count();
            continue;
        }
        if (!stored || r != previous)
            stored = required(openForUpdate(db, kDetails, {{kRecipeKey, r}}));
        if (beginWrite(*stored, find(*stored, QStringLiteral("Sub#"), s), overwritedb))
            copier.copy(*stored, details);
        previous = r;
        if (stored->isPending())
            stored->update();
        batch.count();
    }
}

bool addRezept(ProductDBWriter& w, const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung,
               bool overwritedb, bool overwritefile, const QString& upd_name) {
    Q_UNUSED(upd_name);
    if (!Rezept.value(0))
        return true;
    if (Rezept.size() < 2)
        throw RuntimeError(RuntimeError::SubscriptOutOfRange);
    const WriterProfile& profile = w.profile();
    clsDatabase& db = *w.db();
    BatchCommit batch(db, profile.batchSize);
    if (!recipes(w, *Rezept.at(0), overwritedb, overwritefile, batch))
        return false;
    profile.recipeDetails(w, Rezept, overwritedb, batch);
    assignments(w, use(KategorieZuordnung), overwritedb, batch);

    if (const RowSetPtr pairs = profile.recipeVersionPairs ? Rezept.value(2) : nullptr) {
        for (; !pairs->eof(); pairs->moveNext(), rowYield()) {
            keyedRow(db, QStringLiteral("RezeptVersionUpdate"), QStringLiteral("VersOld"),
                     numberKey(*pairs, QStringLiteral("VersOld")), overwritedb,
                     [&](RowSet& row) { copyFields(row, *pairs, kVersionFields); });
            batch.count();
        }
    }
    if (!profile.applicatorSchemas)
        return true;
    if (const RowSetPtr schemas = Rezept.value(3)) {
        // The identifier is bound and compared without regard to case.
        for (; !schemas->eof(); schemas->moveNext(), rowYield()) {
            keyedRow(db, QStringLiteral("RezeptApplikatorSchema"), QStringLiteral("SchemaId"),
                     textKey(*schemas, QStringLiteral("schemaID")), overwritedb,
                     [&](RowSet& row) { copyFields(row, *schemas, kSchemaFields); });
            batch.count();
        }
    }
    return true;
}

} // namespace modRecipeWriter
