/*
 * Describes schema 235 to the shared writer: one WriterProfile names the batch size, the writers
 * that replace entries and sequence steps, applicator schemas, recipe-file deletion and the module
 * function for each import and delete step.
 */
#include "productdb/clsDB235.h"

#include "productdb/modCategoryWriter.h"
#include "productdb/modRecipeDeletion.h"
#include "productdb/modRecipeWriter.h"
#include "productdb/modSequenceWriter.h"
#include "productdb/modSubstanceWriter.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p;
    p.schema = 235;
    p.batchSize = 2000;
    p.recipeDetails = &modRecipeWriter::replaceDetails;
    p.applicatorSchemas = true;
    p.sequenceSteps = &modSequenceWriter::replaceSteps;
    p.sequenceStepFields = {"SqzNr", "Rez#", "Position", "Status", "Dauer", "Parameter"};
    p.recipeFilesDeleted = true;
    p.addSubstanz = &modSubstanceWriter::addSubstanz;
    p.addSubstanzKategorie = &modCategoryWriter::addSubstanzKategorie;
    p.addRezept = &modRecipeWriter::addRezept;
    p.addRezeptKategorie = &modCategoryWriter::addRezeptKategorie;
    p.addSequenz = &modSequenceWriter::addSequenz;
    p.delRezept = &modRecipeDeletion::delRezept;
    return p;
}

} // namespace

const WriterProfile& clsDB235::schemaProfile() {
    // Built on the first call only (thread-safe since C++11), so every clsDB235 refers to this
    // same profile for the rest of the program.
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB235::clsDB235() : ProductDBWriter(schemaProfile()) {}
