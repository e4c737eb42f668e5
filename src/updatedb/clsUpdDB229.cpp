/*
 * Builds schema 229's profile from a copy of schema 231's, undoing its Index rename for substance
 * categories and trimming the ATK and ATK group elements.
 */
#include "updatedb/clsUpdDB229.h"

#include "updatedb/clsUpdDB231.h"
#include "updatedb/clsUpdDB232.h"

namespace {

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB231::schemaProfile();
    p.unknownLanguage = QStringLiteral("keiner");
    p.substanceCategoryColumns = clsUpdDB232::schemaProfile().substanceCategoryColumns;
    p.recipeCategoryColumns = QStringLiteral("*");

    // Elements: 0 substances, 1 ATK, 2 ATK_Inhaltsstoff, 3 ATK_Detail, 4 ATK_Gruppe, 5 ATK_BR.
    UpdDBProfile::Element& atk = p.substanceExport[1];
    // Dropping the two columns from both the statement and the fields keeps them at ten each.
    atk.statement.replace(QStringLiteral(", Inhalt, Preis"), QString());
    UpdDBProfile::removeFields(atk.fields, {u"Inhalt", u"Preis"});
    atk.absent = UpdDBProfile::Element::Fault;
    UpdDBProfile::Element& groups = p.substanceExport[4];
    // Schema 232's group fields are ATKGrpNr, ATKNr, Hinweis and ID; removing ID leaves the three
    // columns selected here.
    groups.statement = QStringLiteral("SELECT ATKGrpNr, ATKNr, Hinweis FROM ATK_Gruppe%1");
    UpdDBProfile::removeFields(groups.fields, {u"ID"});

    p.versionPairs = false;
    return p;
}

} // namespace

clsUpdDB229::clsUpdDB229() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB229::schemaProfile() {
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
