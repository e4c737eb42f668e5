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

    // The category trees: the incoming field that holds a category's position among its siblings;
    // whether a placed substance category takes its position through the placement statements
    // (appended, or inserted with its later siblings moving on) or as it comes; and whether the
    // trees keep the sorting switch.
    QString categoryPosition = QStringLiteral("KatNr_Previous");
    bool substancePlacement = true;
    bool categoryAutoSort = true;

    // The substance step: whether the substances' change log comes first in the list; which
    // assignments count for the batch commit (written ones, or none); and the ATK part.
    bool substanceChangeLog = true;
    bool assignmentsCounted = true;
    struct AtkPart {
        // The list's length for which the ATK row sets are taken, and where the first of them
        // stands; another length brings no ATK rows.
        qsizetype listSize = 8;
        qsizetype first = 2;
        // The sources of supply, and the groups' special dosage, are written.
        bool sourcesOfSupply = true;
        // After the substances, every row counted and the windows let run once at the end; or with
        // the first substance (before its assignments), uncounted and without letting them run.
        bool withFirstSubstance = false;
    };
    AtkPart atk;

    // The recipe step: how the entries of a recipe reach the product (replaced as a whole, or
    // merged one by one), whether entries count for the batch commit, and whether the recipes'
    // applicator schemas are written.
    using DetailRule = void (*)(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb,
                                BatchCommit& batch);
    DetailRule recipeDetails = nullptr;
    bool applicatorSchemas = false;
    modWriterRules::FieldList recipeDetailFields = {
        {"Rez#", "RezNr"}, {"Sub#", "SubNr"}, "gewicht",    "potenz",      "potenzakkord",
        "nosode",          "inversion",       "rezepttyp",  "Reihenfolge", "eintrag",
        "Priorität",       "provdeaktiviert", "Farbkennung"};

    // The sequence step: the fields of a written sequence, how the steps of a sequence reach the
    // product, and the fields written.
    modWriterRules::FieldList sequenceFields = {"SqzNr", "Bezeichnung", "Typ"};
    using StepRule = void (*)(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb);
    StepRule sequenceSteps = nullptr;
    modWriterRules::FieldList sequenceStepFields;

    // The recipe deletion: whether the recipes' files go too, and whether a Null in a compared
    // field faults only while every field before it was equal (else a Null always faults).
    bool recipeFilesDeleted = false;
    bool strictNullOnlyWhileEqual = false;

    // The writing members; empty where the schema has none.
    SubstanceStep addSubstanz = nullptr;
    CategoryStep addSubstanzKategorie = nullptr;
    RecipeStep addRezept = nullptr;
    CategoryStep addRezeptKategorie = nullptr;
    SequenceStep addSequenz = nullptr;
    DeletionStep delRezept = nullptr;
};
