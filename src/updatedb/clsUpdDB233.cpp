/*
 * Builds schema 233's profile from a copy of schema 234's. The category column lists are shorter
 * and the change log leaves the substance export. The six elements after the substances get
 * explicit field lists and an absence rule from kAtkCopies, while their statements stay as schema
 * 235 wrote them.
 */
#include "updatedb/clsUpdDB233.h"

#include "updatedb/clsUpdDB234.h"

namespace {

// Marks a key field; the ATK_Detail, ATK_Gruppe and ATK_BR copies each carry two.
constexpr int kKey = Column::KeyColumn;

// The ATK elements are copied into in-memory row sets; a missing ATK or ATK_Gruppe table leaves
// its copy empty, any other missing table ends the export.
const QList<std::pair<UpdDBProfile::Fields, UpdDBProfile::Element::Absent>> kAtkCopies = {
    {{
         {QStringLiteral("ATKNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("Bezeichnung"), Column::VarChar, 100, Column::Unspecified},
         {QStringLiteral("Beschreibung"), Column::VarChar, 65535},
         {QStringLiteral("Dosierung"), Column::VarChar, 255},
         {QStringLiteral("Verpackungseinheit"), Column::VarChar, 255},
         {QStringLiteral("Apothekenhinweis"), Column::VarChar, 255},
         {QStringLiteral("Bezugsquelle"), Column::BigInt},
         {QStringLiteral("Gruppen_ATK"), Column::Boolean},
         {QStringLiteral("ATK_Typ"), Column::BigInt},
         {QStringLiteral("Abkuerzung"), Column::VarChar, 10},
         {QStringLiteral("Inhalt"), Column::VarChar, 50},
         {QStringLiteral("Preis"), Column::Single},
     },
     UpdDBProfile::Element::EmptyCopy},
    {{
         {QStringLiteral("InhaltNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("Bezeichnung"), Column::VarChar, 100},
         {QStringLiteral("Typ"), Column::VarChar, 10},
         {QStringLiteral("Giftig"), Column::Boolean},
     },
     UpdDBProfile::Element::Fault},
    {{
         {QStringLiteral("ATKNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("InhaltNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("Potenz"), Column::VarChar, 10},
         {QStringLiteral("Menge"), Column::Single},
         {QStringLiteral("Einheit"), Column::VarChar, 10},
         {QStringLiteral("Typ"), Column::VarChar, 10},
     },
     UpdDBProfile::Element::Fault},
    {{
         {QStringLiteral("ATKGrpNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("ATKNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("Hinweis"), Column::VarChar, 250},
         {QStringLiteral("ID"), Column::BigInt},
         {QStringLiteral("Dosierung_speziell"), Column::VarChar, 250},
     },
     UpdDBProfile::Element::EmptyCopy},
    {{
         {QStringLiteral("ATKNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("RezNr"), Column::BigInt, 0, kKey},
         {QStringLiteral("Bemerkung"), Column::VarChar, 255},
     },
     UpdDBProfile::Element::Fault},
    {{
         {QStringLiteral("BQID"), Column::BigInt, 0, kKey},
         {QStringLiteral("Bezugsquelle"), Column::LongVarWChar, 1500},
     },
     UpdDBProfile::Element::Fault},
};

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB234::schemaProfile();
    // The substance list drops [Translate] and AutoSortieren, and the recipe list drops
    // AutoSortieren.
    p.substanceCategoryColumns =
        QStringLiteral("KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise");
    p.recipeCategoryColumns = QStringLiteral(
        "KatNr, KatBezeichnung, L, Typ, C, KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, Hinweise");
    // No change log; the ATK elements follow the substances with the same statements.
    p.substanceExport.removeAt(1);
    // After removeAt(1) the seven elements are 0 substances, 1 ATK, 2 ATK_Inhaltsstoff, 3
    // ATK_Detail, 4 ATK_Gruppe, 5 ATK_BR and 6 Bezugsquelle. Entry i of kAtkCopies goes to element
    // i + 1, so the list must follow that order, and its six entries must not outnumber the six
    // elements after the substances.
    for (qsizetype i = 0; i < kAtkCopies.size(); ++i) {
        UpdDBProfile::Element& element = p.substanceExport[i + 1];
        element.fields = kAtkCopies[i].first;
        // Only the fields and the absence rule are replaced; the statement, the key column and the
        // element's other settings keep schema 234's values.
        element.absent = kAtkCopies[i].second;
    }
    return p;
}

} // namespace

clsUpdDB233::clsUpdDB233() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB233::schemaProfile() {
    // Built once, on the first call, from the profiles it copies; later calls return the same
    // object, which every clsUpdDB233 reader refers to.
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
