/*
 * Builds schema 228's profile as a copy of schema 229's with only its differences changed; the
 * function-local static makes it once, on the first call, and every clsDB228 writer refers to that
 * one object.
 */
#include "productdb/clsDB228.h"

#include "productdb/clsDB229.h"
#include "productdb/modCategoryWriter.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB229::schemaProfile();
    p.schema = 228;
    p.indexedLookup = false;
    p.resetRuntime = &modRuntimeReset::emptyTables;
    // Seek needs the table's index, so each ATK table found by Seek is found by Find from the
    // first row instead; Find and Filter tables stay as they are.
    for (WriterProfile::AtkTable& t : p.atk.tables) {
        if (t.lookup == WriterProfile::AtkTable::Seek)
            t.lookup = WriterProfile::AtkTable::Find;
    }
    p.atk.filterByIndex = false;
    p.substanceTrapEndsAtAssignments = true;
    p.recipeFilePrefix.clear();
    p.sequenceTrapped = false;
    p.addSubstanzKategorie = &modCategoryWriter::addSubstanzKategorieInChains;
    p.addRezeptKategorie = &modCategoryWriter::addRezeptKategorieInChains;
    return p;
}

} // namespace

const WriterProfile& clsDB228::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB228::clsDB228() : ProductDBWriter(schemaProfile()) {}
