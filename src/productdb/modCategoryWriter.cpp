#include "productdb/modCategoryWriter.h"

#include "productdb/CategoryChains.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/SiblingPositions.h"
#include "productdb/modWriterRules.h"

using namespace modWriterRules;

namespace modCategoryWriter {

namespace {

constexpr qint32 kFirstUnnumbered = 300000;

struct Tree {
    QString table;
    // The substance tree reports the number of an unnumbered category and fails on a failing
    // highest-position statement; the recipe tree passes over every failure of the placement.
    bool substances;
};

const Tree kSubstanceTree = {QStringLiteral("Kategoriebeschreibung"), true};
const Tree kRecipeTree = {QStringLiteral("RezeptKategorien"), false};

bool blank(const Value& v) {
    return v.isNull() || v.isEmpty();
}

// Whether the category now hangs under another parent; an empty value on either side is no move.
bool moved(const Value& incoming, const Value& stored) {
    return !blank(incoming) && !blank(stored) && incoming.toText() != stored.toText();
}

// Past the largest 32-bit number there is none to give: that is the overflow fault.
qint32 newNumber(clsDatabase& db, const Tree& t) {
    const Value highest = use(db.execute(QStringLiteral("SELECT max(KatNr) FROM ") + t.table)).value(0);
    const qint32 n = blank(highest) ? 0 : highest.toInt32();
    return n >= kFirstUnnumbered ? sum32(n, 1) : kFirstUnnumbered;
}

// The incoming position as it comes; without the field or a value: 0.
Value incomingPosition(RowSet& in, const QString& field) {
    if (in.fieldIndex(field) >= 0 && !blank(in.value(field)))
        return in.value(field);
    return qint32(0);
}

// Whether the value reads as a number, as storing it in a number column would read it (a text such
// as "abc" does not).
bool readsAsNumber(const Value& v) {
    try {
        v.toDouble();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// The position `p` of a placed category; a sibling at that position and those after it move on by
// one. When one of them would move past the largest 32-bit place, the update's NOT EXISTS guard
// matches no row: nothing moves, nothing fails, and the category takes position `p` beside the
// sibling that keeps it. Sets `saveNow` when the position query ran, so the row is stored before
// the next statement.
Value placement(clsDatabase& db, const Tree& t, SiblingPositions& positions, RowSet& in, const Value& p,
                bool& saveNow) {
    const Value parent = in.value("KatNr_Parent");
    if (p.toText() != u"0") {
        const RowSetPtr at = db.execute(
            QStringLiteral("SELECT katnr_previous FROM %1 WHERE katnr_parent=? AND katnr_previous=?")
                .arg(t.table),
            {parent, p});
        if (at) {
            saveNow = true;
            if (!at->eof()) {
                db.execute(QStringLiteral("UPDATE %1 SET katnr_previous=katnr_previous+1 WHERE "
                                          "katnr_parent=? AND katnr_previous>=? AND NOT EXISTS (SELECT 1 "
                                          "FROM %1 WHERE katnr_parent=? AND katnr_previous>=? AND "
                                          "katnr_previous+1>2147483647)")
                               .arg(t.table),
                           {parent, p, parent, p});
                positions.shifted(parent);
            }
        }
        return p;
    }
    const Value prev = positions.highest(parent);
    return blank(prev) ? p : Value(sum32(prev.toInt32(), 1));
}

qint32 addKategorie(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb, const Tree& t) {
    if (!t.substances && !Kategorie)
        return -1;
    return trapped<qint32>(0, [&]() -> qint32 {
        clsDatabase& db = *w.db();
        const WriterProfile& profile = w.profile();
        const QString& position = profile.categoryPosition;
        FieldList tail = {"KatNr_Parent", "EndKnoten", "Hinweise"};
        if (profile.categoryAutoSort)
            tail << "AutoSortieren";
        RowSet& in = use(Kategorie);
        const RowSetPtr opened = openForWriting(db, t.table, false);
        RowSet& table = use(opened);
        SiblingPositions positions(db, t.table);
        qint32 result = -1;
        for (; !in.eof(); in.moveNext(), rowYield()) {
            qint32 n = numberKey(in, QStringLiteral("KatNr"));
            bool found = false;
            if (n >= 1) {
                if (table.index() != u"PrimaryKey")
                    table.setIndex(QStringLiteral("PrimaryKey"));
                found = seek(table, {n});
            } else {
                table.setIndex(QStringLiteral("KatBezeichnung"));
                found = seek(table, {in.value("KatBezeichnung")});
                n = found ? table.value("KatNr").toInt32() : newNumber(db, t);
                if (t.substances)
                    result = n;
            }
            if (!beginWrite(table, found, overwritedb))
                continue;
            const Value fromParent = found ? table.value("KatNr_Parent") : Value::null();
            const Value fromPlace = found ? table.value("KatNr_Previous") : Value::null();
            table.field(u"KatNr") = Value(n);
            copyFields(table, in, {"KatBezeichnung", "L", "Typ", "C"});
            bool saveNow = false;
            if (!found || moved(in.value("KatNr_Parent"), table.value("KatNr_Parent"))) {
                Value p = incomingPosition(in, position);
                if (!t.substances) {
                    // A position that is no number is appended like 0; any failure while working
                    // out the position leaves the position as it was read.
                    if (!readsAsNumber(p))
                        p = qint32(0);
                    p = trapped<Value>(p, [&] { return placement(db, t, positions, in, p, saveNow); });
                } else if (profile.substancePlacement) {
                    p = placement(db, t, positions, in, p, saveNow);
                }
                table.field(u"KatNr_Previous") = p;
            }
            copyFields(table, in, tail);
            positions.placed(fromParent, fromPlace, table.value("KatNr_Parent"),
                             table.value("KatNr_Previous"));
            if (saveNow)
                table.update();
        }
        if (table.isPending())
            table.update();
        return result;
    });
}

} // namespace

qint32 addSubstanzKategorie(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb) {
    return addKategorie(w, Kategorie, overwritedb, kSubstanceTree);
}

qint32 addRezeptKategorie(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb) {
    return addKategorie(w, Kategorie, overwritedb, kRecipeTree);
}

namespace {

// A tree whose siblings form chains. With `byName`, a category without a number (below 1) is
// found by its name, bound and compared without regard to case, or numbered anew; without, its
// number is a key like any other.
qint32 addKategorieChained(ProductDBWriter& w, RowSet& in, bool overwritedb, const Tree& t, bool byName) {
    clsDatabase& db = *w.db();
    const RowSetPtr opened = openForWriting(db, t.table, false);
    RowSet& table = use(opened);
    CategoryChains chains(table);
    qint32 result = -1;
    for (; !in.eof(); in.moveNext(), rowYield()) {
        qint32 key = numberKey(in, QStringLiteral("katnr"));
        bool found = false;
        if (byName && key < 1) {
            found = find(table, QStringLiteral("KatBezeichnung"), in.value("katbezeichnung"));
            key = found ? table.value("KatNr").toInt32() : newNumber(db, t);
            if (t.substances)
                result = key;
        } else {
            found = find(table, QStringLiteral("KatNr"), key);
        }
        if (!beginWrite(table, found, overwritedb))
            continue;
        table.field(u"KatNr") = Value(key);
        copyFields(table, in, {"KatBezeichnung", "L", "Typ", "C"});
        if (!found || moved(in.value("katnr_parent"), table.value("KatNr_Parent"))) {
            // A predecessor of 0 or below is stored as it comes; else the category goes after the
            // last one of the run that follows it, itself never counted.
            const qint32 previous = numberKey(in, QStringLiteral("katnr_previous"));
            const Value placed = previous > 0 ? Value(chains.end(key, previous)) : in.value("katnr_previous");
            chains.relink(key, found ? table.value("KatNr_Previous") : Value::null(), placed);
            table.field(u"KatNr_Previous") = placed;
        }
        copyFields(table, in, {"KatNr_Parent", "Hinweise", "EndKnoten"});
    }
    if (table.isPending())
        table.update();
    return result;
}

} // namespace

qint32 addRezeptKategorieChained(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb) {
    if (!Kategorie)
        return -1;
    return addKategorieChained(w, *Kategorie, overwritedb, kRecipeTree, false);
}

qint32 addSubstanzKategorieInChains(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb) {
    return trapped<qint32>(
        0, [&] { return addKategorieChained(w, use(Kategorie), overwritedb, kSubstanceTree, true); });
}

qint32 addRezeptKategorieInChains(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb) {
    if (!Kategorie)
        return -1;
    addKategorieChained(w, *Kategorie, overwritedb, kRecipeTree, true);
    return -1;
}

} // namespace modCategoryWriter
