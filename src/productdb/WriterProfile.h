#pragma once

#include "productdb/modWriterRules.h"
#include "updatedb/UpdDBReader.h"

#include <QString>

class BatchCommit;
class ProductDBWriter;

// What sets one product-database schema apart for its writer: the steps it takes (a step that a
// schema lacks is left empty and answers the unsupported-member fault), how often the substance and
// recipe steps commit, and the switches of the mended behaviour, on unless a schema must keep the
// old one. The steps read their tables and fields from the profile too, so an older schema is a
// new profile with, where it must, a step of its own.
struct WriterProfile {
    using SubstanceStep = bool (*)(ProductDBWriter& w, const RowSetList& Substanz,
                                   const RowSetPtr& KategorieZuordnung, bool overwritedb, bool overwritefile,
                                   const QString& upd_name);
    using CategoryStep = qint32 (*)(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);
    using RecipeStep = bool (*)(ProductDBWriter& w, const RowSetList& Rezept,
                                const RowSetPtr& KategorieZuordnung, bool overwritedb, bool overwritefile,
                                const QString& upd_name);
    using SequenceStep = bool (*)(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb,
                                  const QString& upd_name);
    using DeletionStep = bool (*)(ProductDBWriter& w, const RowSetList& Rezept,
                                  const RowSetPtr& KategorieZuordnung, bool strict, const QString& upd_name);

    qint32 schema = 0;

    // Counted rows between two commits inside the substance and recipe steps; 0: never, the whole
    // import is one transaction.
    int batchSize = 2000;

    // Whether the schema has the sequence queries.
    bool sequenceQueries = true;

    // Mended behaviour, on for every schema unless its profile turns a switch off and says why: a
    // deletion that stopped part way is reported as a failure; after a failed import whose batches
    // were committed the runtime data is reset; a stored file that is not written completely fails
    // its step; a substance whose SubId would leave the substance folder fails the substance step.
    bool deletionFailureReported = true;
    bool resetAfterCommittedBatch = true;
    bool writtenFilesChecked = true;
    bool subIdNamesChecked = true;

    // The recipe step: how the entries of a recipe reach the product (replaced as a whole, or
    // merged one by one), whether entries count for the batch commit, and whether the recipes'
    // applicator schemas are written.
    using DetailRule = void (*)(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb,
                                BatchCommit& batch);
    DetailRule recipeDetails = nullptr;
    bool applicatorSchemas = false;

    // The sequence step: how the steps of a sequence reach the product, and the fields written.
    using StepRule = void (*)(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb);
    StepRule sequenceSteps = nullptr;
    modWriterRules::FieldList sequenceStepFields;

    // The recipe deletion: whether the recipes' files go too.
    bool recipeFilesDeleted = false;

    // The writing members; empty where the schema has none.
    SubstanceStep addSubstanz = nullptr;
    CategoryStep addSubstanzKategorie = nullptr;
    RecipeStep addRezept = nullptr;
    CategoryStep addRezeptKategorie = nullptr;
    SequenceStep addSequenz = nullptr;
    DeletionStep delRezept = nullptr;
};
