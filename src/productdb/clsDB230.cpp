/*
 * Builds schema 230's profile from a copy of schema 231's, once, on the first request.
 */
#include "productdb/clsDB230.h"

#include "productdb/clsDB231.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB231::schemaProfile();
    p.schema = 230;
    // With 0 the substance and recipe steps never commit part way through.
    p.batchSize = 0;
    // The table goes by its exact name, and its Find lookup with it.
    p.atk.tables.removeIf(
        [](const WriterProfile::AtkTable& t) { return qstrcmp(t.table, "ATK_Inhaltsstoff") == 0; });
    // The "id" target is matched exactly and case-sensitively; here only ATK_Gruppe lists it.
    for (WriterProfile::AtkTable& t : p.atk.tables)
        t.fields.removeIf([](const modWriterRules::FieldCopy& f) { return f.target == u"id"; });
    return p;
}

} // namespace

const WriterProfile& clsDB230::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB230::clsDB230() : ProductDBWriter(schemaProfile()) {}
