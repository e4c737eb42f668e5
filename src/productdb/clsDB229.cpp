/*
 * Builds schema 229's profile as a copy of schema 230's with its own changes, made once on the
 * first request and shared by every writer of the schema.
 */
#include "productdb/clsDB229.h"

#include "productdb/clsDB230.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB230::schemaProfile();
    p.schema = 229;
    // With two languages, a stored language code of 3 is answered as "keiner" rather than
    // "holländisch (3)".
    p.languages = 2;
    p.resetRuntime = &modRuntimeReset::registryThenTables;
    p.automaticCategoryFrom = 300000;
    // The ATK records without contents and price.
    for (WriterProfile::AtkTable& t : p.atk.tables) {
        // Targets are compared ignoring case, so "Inhalt" or "preis" go as well; a table with
        // neither field keeps its list unchanged.
        t.fields.removeIf([](const modWriterRules::FieldCopy& f) {
            return f.target.compare(u"inhalt", Qt::CaseInsensitive) == 0 ||
                   f.target.compare(u"Preis", Qt::CaseInsensitive) == 0;
        });
    }
    p.recipeVersionPairs = false;
    p.detailGroupDeleted = false;
    return p;
}

} // namespace

const WriterProfile& clsDB229::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB229::clsDB229() : ProductDBWriter(schemaProfile()) {}
