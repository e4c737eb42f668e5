#include "productdb/clsDB103.h"

#include "productdb/clsDB229.h"
#include "productdb/modCategoryWriter.h"

namespace {

// The schema keeps no substance categories and no sequences: their import steps pass at once.
qint32 noSubstanceCategories(ProductDBWriter&, const RowSetPtr&, bool) {
    return -1;
}

bool noSequences(ProductDBWriter&, const RowSetList&, bool, const QString&) {
    return true;
}

// Schema 229's ATK tables, recipe entries and single transaction, without substance files or
// category assignments, with recipes of its own fields and its own recipe category tree.
WriterProfile makeProfile() {
    WriterProfile p = clsDB229::schemaProfile();
    p.schema = 103;
    p.sequenceQueries = false;
    p.substanceCategories = false;
    p.substanceFiles = false;
    p.substanceAssignments = false;
    p.atk.filterByIndex = false;
    p.recipeFields = {
        {"Nr", "RezNr"}, "Bezeichnung", "typ",  "MK_Schema_ID", "therapiebezeichnung", "art",
        "druckrezeptid", "Hinweise",    "nr_a", "nr_p",         "druck_ignorieren",    "PatInfo",
        "MedInfo",       "flags"};
    p.resetRuntime = &modRuntimeReset::registryOnly;
    p.addSubstanzKategorie = &noSubstanceCategories;
    p.addRezeptKategorie = &modCategoryWriter::addRezeptKategorieChained;
    p.addSequenz = &noSequences;
    p.delRezept = nullptr;
    return p;
}

} // namespace

const WriterProfile& clsDB103::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB103::clsDB103() : ProductDBWriter(schemaProfile()) {}
