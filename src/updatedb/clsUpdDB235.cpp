/*
 * Builds the base profile that every older schema copies and edits: the category column lists, the
 * eight substance export elements, the recipe and entry fields, the applicator-schema query
 * attached as the recipe extra, and the sequence and step fields. Derived profiles address the
 * substance elements by position, so their order here is part of the contract.
 */
#include "updatedb/clsUpdDB235.h"

namespace {

constexpr int kKey = Column::KeyColumn;
// The flags of the binary fields SubFile and RezFile.
constexpr int kLong = Column::MayBeNull | Column::Long;

// The applicator schemas of all recipes, or the one that a recipe names.
RowSetPtr applicatorSchemas(clsDatabase& db, qint32 RezNr) {
    // Any negative number selects every schema, which covers the reader's -1 for "all".
    if (RezNr < 0)
        return db.execute(QStringLiteral("SELECT SchemaID, Beschreibungstext FROM RezeptApplikatorSchema"));
    // Otherwise the join keeps the schema whose SchemaID equals the recipe's Therapiebezeichnung.
    // A recipe that names none, or a number with no recipe, gives an empty set. The number travels
    // as a bound value.
    return db.execute(
        QStringLiteral("SELECT RezeptApplikatorSchema.SchemaID, RezeptApplikatorSchema.Beschreibungstext "
                       "FROM RezeptApplikatorSchema INNER JOIN Rezept "
                       "ON RezeptApplikatorSchema.SchemaID = Rezept.Therapiebezeichnung "
                       "WHERE (((Rezept.Nr)=?));"),
        {RezNr});
}

UpdDBProfile makeProfile() {
    UpdDBProfile p;
    p.substanceCategoryColumns = QStringLiteral(
        "KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise, [Translate], "
        "AutoSortieren");
    p.recipeCategoryColumns = QStringLiteral(
        "KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, Hinweise, "
        "AutoSortieren");

    // Eight fields, one for each column of the first statement below and in the same order; schema
    // 228 shortens SubBezeichnung to 40.
    const UpdDBProfile::Fields substances = {
        {QStringLiteral("SubNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("SubID"), Column::VarChar, 8, Column::Unspecified},
        {QStringLiteral("SubFile"), Column::LongVarBinary, 8, kLong},
        {QStringLiteral("SubBezeichnung"), Column::VarChar, 50},
        {QStringLiteral("Intern"), Column::VarChar, 255},
        {QStringLiteral("SubTyp"), Column::TinyInt},
        {QStringLiteral("HinwBezeichnung"), Column::VarChar, 40},
        {QStringLiteral("Flags"), Column::BigInt},
    };
    // The positions are 0 Substanzbeschreibung, 1 Substanz_Log, 2 ATK, 3 ATK_Inhaltsstoff, 4
    // ATK_Detail, 5 ATK_Gruppe, 6 ATK_BR and 7 Bezugsquelle. Each statement holds a %1
    // placeholder. For ATK_Inhaltsstoff it sits inside the subquery, so the ingredients are
    // narrowed through the ATK_Detail rows rather than through their own table. Elements after the
    // first carry no field list here.
    p.substanceExport = {
        {QStringLiteral(
             "SELECT SubNr, SubID, SubFile, SubBezeichnung, Intern, SubTyp, HinwBezeichnung, Flags "
             "FROM Substanzbeschreibung%1"),
         QStringLiteral("SubNr"), substances},
        {QStringLiteral("SELECT Substanz_Log.SubNr, Substanz_Log.Datum, Substanz_Log.Bearbeiter, "
                        "Substanz_Log.Quelle, Substanz_Log.Beschreibung, Substanz_Log.Rescan, "
                        "Substanz_Log.PassiveAmp  FROM Substanz_Log%1"),
         QStringLiteral("SubNr")},
        {QStringLiteral(
             "SELECT ATKNr, Bezeichnung, Beschreibung, Dosierung, Verpackungseinheit, Apothekenhinweis, "
             "Bezugsquelle, Gruppen_ATK, ATK_Typ, Abkuerzung, Inhalt, Preis FROM ATK%1"),
         QStringLiteral("ATKNr"),
         {},
         true},
        {QStringLiteral("SELECT InhaltNr, Bezeichnung, Typ, Giftig FROM ATK_Inhaltsstoff "
                        "WHERE InhaltNr IN (SELECT InhaltNr FROM ATK_Detail%1)"),
         QStringLiteral("ATKNr"),
         {},
         true},
        {QStringLiteral("SELECT ATKNr, InhaltNr, Potenz, Menge, Einheit, Typ FROM ATK_Detail%1"),
         QStringLiteral("ATKNr"),
         {},
         true},
        {QStringLiteral("SELECT ATKGrpNr, ATKNr, Hinweis, ID, Dosierung_speziell FROM ATK_Gruppe%1"),
         QStringLiteral("ATKGrpNr"),
         {},
         true},
        {QStringLiteral("SELECT ATKNr, RezNr, Bemerkung FROM ATK_BR%1"), QStringLiteral("ATKNr"), {}, true},
        {QStringLiteral("SELECT BQID, Bezugsquelle FROM Bezugsquelle%1"), QString(), {}, true},
    };

    // Seventeen fields; schema 228 drops four of them, leaving thirteen.
    p.recipeFields = {
        {QStringLiteral("RezNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("Bezeichnung"), Column::VarChar, 50},
        {QStringLiteral("Typ"), Column::TinyInt},
        {QStringLiteral("Druckbezeichnung"), Column::VarChar, 100},
        {QStringLiteral("MK_Schema_ID"), Column::VarChar, 100},
        {QStringLiteral("Therapiebezeichnung"), Column::VarChar, 100},
        {QStringLiteral("Art"), Column::TinyInt},
        {QStringLiteral("DruckrezeptID"), Column::VarChar, 255},
        {QStringLiteral("Hinweise"), Column::VarChar, 65535},
        {QStringLiteral("Nr_A"), Column::BigInt},
        {QStringLiteral("Nr_P"), Column::BigInt},
        {QStringLiteral("Druck_Ignorieren"), Column::Boolean},
        {QStringLiteral("Translate"), Column::Boolean},
        {QStringLiteral("PatInfo"), Column::VarChar, 65535},
        {QStringLiteral("MedInfo"), Column::VarChar, 65535},
        {QStringLiteral("Flags"), Column::TinyInt},
        {QStringLiteral("RezFile"), Column::LongVarBinary, 8, kLong},
    };
    // Thirteen columns for the thirteen entry fields below; the recipe number is bound to the ?.
    p.entryStatement = QStringLiteral(
        "SELECT RezNr, SubNr, Gewicht, Potenz, Potenzakkord, Nosode, Inversion, Rezepttyp, Reihenfolge, "
        "Eintrag, "
        "Priorität, ProvDeaktiviert, Farbkennung FROM Rezeptdetails WHERE Rezeptdetails.RezNr=?");
    p.entryFields = {
        {QStringLiteral("RezNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("SubNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("Gewicht"), Column::TinyInt},
        {QStringLiteral("Potenz"), Column::Integer},
        {QStringLiteral("Potenzakkord"), Column::TinyInt},
        {QStringLiteral("Nosode"), Column::Integer},
        {QStringLiteral("Inversion"), Column::TinyInt},
        {QStringLiteral("Rezepttyp"), Column::Integer},
        {QStringLiteral("Reihenfolge"), Column::BigInt},
        {QStringLiteral("Eintrag"), Column::Integer},
        {QStringLiteral("Priorität"), Column::Boolean},
        {QStringLiteral("ProvDeaktiviert"), Column::Boolean},
        {QStringLiteral("Farbkennung"), Column::BigInt},
    };
    // The recipe export gets its applicator schemas through this function; schema 234 sets it to
    // null.
    p.recipeExtra = &applicatorSchemas;

    // Schema 232 drops Typ, which leaves the number and the name.
    p.sequenceFields = {
        {QStringLiteral("SqzNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("Bezeichnung"), Column::VarChar, 100},
        {QStringLiteral("Typ"), Column::BigInt},
    };
    // The recipe key keeps its stored name Rez#; schema 234 drops Parameter, which leaves five
    // fields.
    p.stepFields = {
        {QStringLiteral("SqzNr"), Column::BigInt, 0, kKey},
        {QStringLiteral("Rez#"), Column::BigInt, 0, kKey},
        {QStringLiteral("Position"), Column::BigInt},
        {QStringLiteral("Status"), Column::Boolean},
        {QStringLiteral("Dauer"), Column::BigInt},
        {QStringLiteral("Parameter"), Column::VarChar, 50},
    };
    return p;
}

} // namespace

clsUpdDB235::clsUpdDB235() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB235::schemaProfile() {
    // Built once, on the first call; every derived profile starts from a copy of this object.
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
