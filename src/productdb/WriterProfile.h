#pragma once

#include "productdb/modRuntimeReset.h"
#include "productdb/modWriterRules.h"
#include "updatedb/UpdDBReader.h"

#include <QList>
#include <QString>
#include <QStringList>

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

    // How the writing members find a stored row: by Seek on the table's "PrimaryKey", or, on tables
    // opened without an index, by Find from the first row (keys of one column) or by Filter.
    bool indexedLookup = true;

    // Counted rows between two commits inside the substance and recipe steps; 0: never, the whole
    // import is one transaction.
    int batchSize = 2000;

    // Whether the schema has the sequence queries.
    bool sequenceQueries = true;
    // Whether the schema keeps substances in categories; without, the category queries answer none
    // and the substance query lists every substance.
    bool substanceCategories = true;
    // The languages the language code names: 1 up to this one.
    int languages = 3;

    // How the product is made to rebuild its runtime data after an import.
    using RuntimeReset = void (*)(ProductDBWriter& w);
    RuntimeReset resetRuntime = &modRuntimeReset::emptyTables;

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

    // The substance step: whether the substances' change log comes first in the list; whether the
    // substances have files and category assignments; which assignments count for the batch commit
    // (written ones, or none); from which number on an unassigned substance goes into the update's
    // own category; and the ATK part.
    bool substanceChangeLog = true;
    // Whether a fault in the substance step passes on, untrapped, once the step has reached the
    // category assignments of a substance (then it reaches the engine; before, the step fails).
    bool substanceTrapEndsAtAssignments = false;
    bool substanceFiles = true;
    bool substanceAssignments = true;
    bool assignmentsCounted = true;
    qint32 automaticCategoryFrom = 400000;
    // One table of the ATK part, the element it comes from (counted from the first ATK element),
    // how its rows are found, and the fields written.
    struct AtkTable {
        enum Lookup { Seek, Find, Filter };
        qsizetype element;
        const char* table;
        Lookup lookup;
        QStringList keys; // the table's key columns, read from the incoming fields of the same name
        modWriterRules::FieldList fields;
        bool sourcesOfSupply = false; // written only where the schema has the sources of supply
    };
    struct AtkPart {
        // The tables in the order they are written.
        QList<AtkTable> tables = {
            {0,
             "ATK",
             AtkTable::Seek,
             {"atknr"},
             {"atknr", "Bezeichnung", "beschreibung", "Dosierung", "Verpackungseinheit", "Apothekenhinweis",
              "Bezugsquelle", "Gruppen_ATK", "ATK_Typ", "Abkuerzung", "inhalt", "Preis"}},
            {1,
             "ATK_Inhaltsstoff",
             AtkTable::Find,
             {"InhaltNr"},
             {"InhaltNr", "Bezeichnung", "typ", "giftig"}},
            {2,
             "ATK_Detail",
             AtkTable::Filter,
             {"ATKNr", "InhaltNr"},
             {"atknr", "InhaltNr", "potenz", "Menge", "Einheit", "typ"}},
            {3,
             "ATK_Gruppe",
             AtkTable::Filter,
             {"ATKGrpNr", "ATKNr"},
             {"ATKGrpNr", "atknr", "Hinweis", "id", "Dosierung_speziell"}},
            {4, "ATK_BR", AtkTable::Filter, {"ATKNr", "RezNr"}, {"atknr", "RezNr", "Bemerkung"}},
            {5, "Bezugsquelle", AtkTable::Filter, {"BQID"}, {"BQID", "Bezugsquelle"}, true},
        };
        // Whether the tables reached by a filter have their primary key selected.
        bool filterByIndex = true;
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
    modWriterRules::FieldList recipeFields = {{"Nr", "RezNr"},
                                              "Bezeichnung",
                                              "typ",
                                              "druckbezeichnung",
                                              "therapiebezeichnung",
                                              "art",
                                              "druckrezeptid",
                                              "Hinweise",
                                              "nr_a",
                                              "nr_p",
                                              "druck_ignorieren",
                                              "flags"};
    // What a recipe file's name has before the recipe's number.
    QString recipeFilePrefix = QStringLiteral("E");
    // Whether the recipes' version pairs are written, and deleted with them.
    bool recipeVersionPairs = true;
    modWriterRules::FieldList recipeDetailFields = {
        {"Rez#", "RezNr"}, {"Sub#", "SubNr"}, "gewicht",    "potenz",      "potenzakkord",
        "nosode",          "inversion",       "rezepttyp",  "Reihenfolge", "eintrag",
        "Priorität",       "provdeaktiviert", "Farbkennung"};

    // The sequence step: the fields of a written sequence, how the steps of a sequence reach the
    // product, and the fields written.
    modWriterRules::FieldList sequenceFields = {"SqzNr", "Bezeichnung", "Typ"};
    // Whether a fault of the sequence step makes it fail, or passes on to the engine.
    bool sequenceTrapped = true;
    using StepRule = void (*)(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb);
    StepRule sequenceSteps = nullptr;
    modWriterRules::FieldList sequenceStepFields;

    // The recipe deletion: whether the recipes' files go too, and whether a Null in a compared
    // field faults only while every field before it was equal (else a Null always faults).
    bool recipeFilesDeleted = false;
    bool strictNullOnlyWhileEqual = false;
    // Whether a deleted entry takes every stored entry of its recipe and substance with it, or only
    // the first.
    bool detailGroupDeleted = true;

    // The writing members; empty where the schema has none.
    SubstanceStep addSubstanz = nullptr;
    CategoryStep addSubstanzKategorie = nullptr;
    RecipeStep addRezept = nullptr;
    CategoryStep addRezeptKategorie = nullptr;
    SequenceStep addSequenz = nullptr;
    DeletionStep delRezept = nullptr;
};
