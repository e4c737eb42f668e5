/*
 * Builds schema 232's profile from a copy of schema 233's, dropping the sources of supply, the
 * group dosage and the sequence type, and bracketing the detail columns.
 */
#include "updatedb/clsUpdDB232.h"

#include "updatedb/clsUpdDB233.h"

namespace {

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB233::schemaProfile();
    // Elements: 0 substances, 1 ATK, 2 ATK_Inhaltsstoff, 3 ATK_Detail, 4 ATK_Gruppe, 5 ATK_BR.
    p.substanceExport.removeLast(); // the sources of supply
    UpdDBProfile::Element& groups = p.substanceExport[4];
    // The statement and the fields both lose Dosierung_speziell, which leaves four columns each.
    groups.statement = QStringLiteral("SELECT ATKGrpNr, ATKNr, Hinweis, ID FROM ATK_Gruppe%1");
    UpdDBProfile::removeFields(groups.fields, {u"Dosierung_speziell"});
    UpdDBProfile::removeFields(p.sequenceFields, {u"Typ"});
    // The brackets quote names that hold a #.
    p.detailRecipeColumn = QStringLiteral("[Rez#]");
    p.detailEntryColumn = QStringLiteral("[Sub#]");
    return p;
}

} // namespace

clsUpdDB232::clsUpdDB232() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB232::schemaProfile() {
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
