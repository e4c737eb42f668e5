/*
 * Deletes an update's recipes from the product database in four passes, each skipped when its row
 * set is absent: category assignments, version pairs, entries, then recipe rows with their files.
 * Each pass opens its table into one shared holder and finds stored rows by key with locate or
 * filter. With strict, entries and recipes are deleted only when sameFields matches them.
 */
#include "productdb/modRecipeDeletion.h"

#include "core/modCommon.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/modWriterRules.h"

using namespace modWriterRules;

namespace modRecipeDeletion {

namespace {

// Entry fields compared under strict, in this order; the order matters, since with onlyWhileEqual
// a Null after the first differing field is passed over.
const QStringList kDetailCompared = {"Gewicht",   "Potenz",         "Potenzakkord", "Nosode",
                                     "Inversion", "Rezepttyp",      "Reihenfolge",  "Eintrag",
                                     "Priorität", "ProvDeaktiviert"};
const QStringList kRecipeCompared = {"Bezeichnung",
                                     "Typ",
                                     "Druckbezeichnung",
                                     "Therapiebezeichnung",
                                     "Art",
                                     "DruckrezeptID",
                                     "Hinweise",
                                     "Nr_A",
                                     "Nr_P",
                                     "Druck_Ignorieren",
                                     "Flags"};

// Whether the stored row's compared fields equal the incoming row's: texts exactly, numbers by
// value. A Null on either side is a fault; with `onlyWhileEqual`, only while every field before it
// was equal (once a field differs, the row stays whatever follows).
bool sameFields(RowSet& stored, RowSet& incoming, const QStringList& fields, bool onlyWhileEqual) {
    // Example with onlyWhileEqual: a differing Gewicht sets same to false, so a Null Potenz after
    // it is skipped; a Null Gewicht itself throws, since same is still true.
    bool same = true;
    for (const QString& f : fields) {
        const Value a = stored.value(f);
        const Value b = incoming.value(f);
        if (a.isNull() || b.isNull() || a.isEmpty() || b.isEmpty()) {
            if (same || !onlyWhileEqual)
                throw RuntimeError(RuntimeError::InvalidUseOfNull);
            continue;
        }
        // Numbers and Booleans compare as doubles, so 3 and 3.0 match; when either side is
        // anything else, both compare as text.
        const bool equal = (a.isNumber() || a.type() == Value::Type::Boolean) &&
                                   (b.isNumber() || b.type() == Value::Type::Boolean)
                               ? a.toDouble() == b.toDouble()
                               : a.toText() == b.toText();
        same = same && equal;
    }
    return same;
}

RowSet& openTable(ProductDBWriter& w, const char* table, bool primaryKey, RowSetPtr& holder) {
    // The row set is kept alive by the caller's holder while the returned reference is used; every
    // pass of delRezept reuses the same holder.
    holder = openForWriting(*w.db(), QString::fromLatin1(table), primaryKey);
    return use(holder);
}

} // namespace

bool delRezept(ProductDBWriter& w, const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict,
               const QString& upd_name) {
    Q_UNUSED(upd_name);
    const bool onlyWhileEqual = w.profile().strictNullOnlyWhileEqual;
    const bool indexed = w.profile().indexedLookup;
    return trapped(false, [&] {
        RowSetPtr holder;
        // Each assignment deletes at most the one stored row matched by recipe and category
        // number.
        if (KategorieZuordnung) {
            RowSet& table = openTable(w, "RezeptKategorieDetails", indexed, holder);
            for (RowSet& in = *KategorieZuordnung; !in.eof(); in.moveNext()) {
                if (locate(table, indexed, {QStringLiteral("Nr"), QStringLiteral("KategorieNr")},
                           {numberKey(in, QStringLiteral("RezNr")), numberKey(in, QStringLiteral("KatNr"))}))
                    table.deleteRows();
            }
        }
        // A list that ends before an element (the older updates carry no version pairs) is read as
        // that element absent, so the recipes of such an update go with their assignments.
        if (const RowSetPtr pairs = w.profile().recipeVersionPairs ? Rezept.value(2) : nullptr) {
            RowSet& table = openTable(w, "RezeptVersionUpdate", false, holder);
            for (; !pairs->eof(); pairs->moveNext()) {
                const qint32 versOld = numberKey(*pairs, QStringLiteral("VersOld"));
                const qint32 versNew = numberKey(*pairs, QStringLiteral("VersNew"));
                // The filter selects every stored pair with this VersOld; under strict, the
                // VersNew checked is that of the row the filter stands on, and a match deletes the
                // whole filtered group.
                if (filter(table, {QStringLiteral("VersOld")}, {versOld}) &&
                    (!strict || table.value("VersNew").toInt32() == versNew))
                    table.deleteRows(RowSet::AffectGroup);
            }
        }
        if (const RowSetPtr entries = Rezept.value(1)) {
            RowSet& table = openTable(w, "Rezeptdetails", false, holder);
            for (; !entries->eof(); entries->moveNext()) {
                const qint32 r = numberKey(*entries, QStringLiteral("RezNr"));
                const qint32 s = numberKey(*entries, QStringLiteral("SubNr"));
                // The profile decides whether a matched entry deletes only the current row or the
                // whole group the filter selected.
                if (filter(table, {QStringLiteral("Rez#"), QStringLiteral("Sub#")}, {r, s}) &&
                    (!strict || sameFields(table, *entries, kDetailCompared, onlyWhileEqual)))
                    table.deleteRows(w.profile().detailGroupDeleted ? RowSet::AffectGroup
                                                                    : RowSet::AffectCurrent);
            }
        }
        if (const RowSetPtr recipes = Rezept.value(0)) {
            RowSet& table = openTable(w, "Rezept", indexed, holder);
            FileFolder files;
            for (; !recipes->eof(); recipes->moveNext()) {
                const qint32 n = numberKey(*recipes, QStringLiteral("RezNr"));
                // The file goes whether or not the recipe is stored, and whatever strict says.
                if (w.profile().recipeFilesDeleted) {
                    // The name is w.rezPfad(), the profile's prefix, the recipe number and ".k7r",
                    // so recipe 12 gives prefix followed by "12.k7r".
                    const QString path = files.nativePath(w.rezPfad() + w.profile().recipeFilePrefix +
                                                          QString::number(n) + ".k7r");
                    modCommon::deleteFile(path);
                    files.removed(path);
                }
                // Recipe rows go last, after their entries and assignments; under strict a recipe
                // whose compared fields differ stays.
                if (locate(table, indexed, {QStringLiteral("Nr")}, {n}) &&
                    (!strict || sameFields(table, *recipes, kRecipeCompared, onlyWhileEqual)))
                    table.deleteRows();
            }
        }
        return true;
    });
}

} // namespace modRecipeDeletion
