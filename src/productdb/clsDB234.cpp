/*
 * Builds schema 234's profile from a copy of schema 235's, once, on the first request, and binds
 * the merging rules for recipe entries and sequence steps.
 */
#include "productdb/clsDB234.h"

#include "productdb/clsDB235.h"
#include "productdb/modRecipeWriter.h"
#include "productdb/modSequenceWriter.h"

namespace {

// Schema 235 but for its entry, sequence-step and recipe-file rules.
WriterProfile makeProfile() {
    WriterProfile p = clsDB235::schemaProfile();
    p.schema = 234;
    // This rule receives the step's batch, so the entries it merges can count toward the batch
    // commit.
    p.recipeDetails = &modRecipeWriter::mergeDetails;
    p.applicatorSchemas = false;
    p.sequenceSteps = &modSequenceWriter::mergeSteps;
    // Here "Rez#" stands alone, whereas the entry fields pair it with "RezNr".
    p.sequenceStepFields = {"SqzNr", "Rez#", "Position", "Status", "Dauer"};
    // Deleting a recipe leaves its files in place.
    p.recipeFilesDeleted = false;
    return p;
}

} // namespace

const WriterProfile& clsDB234::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB234::clsDB234() : ProductDBWriter(schemaProfile()) {}
