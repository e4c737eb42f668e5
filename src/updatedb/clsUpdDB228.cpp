/*
 * Builds the profile of schemas 227 and 228 from a copy of schema 232's. It renames the meta
 * columns, cuts the substance export to its first element, thins the recipes and entries and turns
 * sequences off, and every clsUpdDB228 reader binds to that one shared profile.
 */
#include "updatedb/clsUpdDB228.h"

#include "updatedb/clsUpdDB229.h"
#include "updatedb/clsUpdDB232.h"

namespace {

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB232::schemaProfile();
    p.nameColumn = QStringLiteral("UpdNr");
    p.descriptionColumn = QStringLiteral("readme");
    p.languageColumn = QStringLiteral("Sprachcode");
    p.unknownLanguage = QStringLiteral("keiner");
    p.descriptionAndLanguageSetters = false;
    p.sortedRecipeCategories = true;

    // The substances alone, whether the ATK part is asked for or not; their names are shorter.
    p.substanceExport.remove(1, p.substanceExport.size() - 1);
    // Only SubBezeichnung changes, from the 50 of schema 235 to 40.
    for (UpdDBProfile::Field& f : p.substanceExport[0].fields) {
        if (f.name == u"SubBezeichnung")
            f.size = 40;
    }

    UpdDBProfile::removeFields(p.recipeFields, {u"MK_Schema_ID", u"PatInfo", u"MedInfo", u"RezFile"});
    p.allRecipesCopied = true;
    p.entryStatement =
        QStringLiteral("SELECT [Rez#] as RezNr, [Sub#] as SubNr, Gewicht, Potenz, Potenzakkord, "
                       "Nosode, Inversion, Rezepttyp, Reihenfolge, Eintrag, Priorität, "
                       "ProvDeaktiviert FROM Rezeptdetails WHERE Rezeptdetails.[Rez#]=?");
    // Schema 229's entry fields are schema 235's thirteen without Farbkennung, so twelve, one for
    // each column the statement above names, in the same order.
    p.entryFields = clsUpdDB229::schemaProfile().entryFields;
    p.versionPairs = false;

    p.sequences = false;
    p.sequenceFields.clear();
    p.stepFields.clear();
    return p;
}

} // namespace

clsUpdDB228::clsUpdDB228() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB228::schemaProfile() {
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
