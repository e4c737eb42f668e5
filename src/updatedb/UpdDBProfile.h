#pragma once

#include "db/Column.h"
#include "db/RowSet.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

class clsDatabase;

// What sets one update-database schema apart for its reader: the meta-data columns, the column
// lists of the category exports, the elements of each export with their statements and field
// declarations, and the few steps that only some schemas take. UpdDBReader does the rest alike
// for every schema.
struct UpdDBProfile {
    // One field of an in-memory row set; without attributes it may be null.
    struct Field {
        QString name;
        int type;
        int size = 0;
        int attributes = Column::MayBeNull;
    };
    using Fields = QList<Field>;

    // One element of the substance export. `statement` holds "%1" where the filter that narrows it
    // to one substance goes (" WHERE <filterColumn>=?"); without a filter column it is never
    // narrowed. Without fields the element is the database row set of the statement (absent when
    // the statement fails); with fields it is an in-memory copy of the statement's rows.
    struct Element {
        enum Absent {
            Fault,     // a failed statement ends the export with the object-not-set fault
            EmptyCopy, // a failed statement leaves the copy empty
        };
        Element(QString statement, QString filterColumn, Fields fields = {}, bool atkOnly = false)
            : statement(std::move(statement)), filterColumn(std::move(filterColumn)),
              fields(std::move(fields)), atkOnly(atkOnly) {}

        QString statement;
        QString filterColumn;
        Fields fields;
        bool atkOnly; // only when the ATK part is asked for
        Absent absent = Fault;
    };

    // Ordinationsdaten
    QString nameColumn = QStringLiteral("UpdName");
    QString descriptionColumn = QStringLiteral("beschreibung");
    QString languageColumn = QStringLiteral("sprachcode");
    QString unknownLanguage = QStringLiteral("keiner / unbekannt");
    // Whether description and language can be set; without, setting them is the unsupported-member fault.
    bool descriptionAndLanguageSetters = true;

    // Columns of the category exports, from Kategoriebeschreibung and RezeptKategorien.
    QString substanceCategoryColumns;
    QString recipeCategoryColumns;
    // Whether the recipe categories of the contents tree come by name, as the substance categories do.
    bool sortedRecipeCategories = false;

    // The substance export, element by element.
    QList<Element> substanceExport;

    // The recipe export: the in-memory recipe set (one recipe), the entries with the statement
    // that reads them for one recipe ("?" its number), the version pairs, and a last element that
    // only some schemas add, made for all recipes (-1) or one.
    Fields recipeFields;
    // All recipes are the database row set of the table, or, copied, an in-memory copy of its rows
    // into the recipe set (RezNr from Nr, Translate left Null).
    bool allRecipesCopied = false;
    QString entryStatement;
    Fields entryFields;
    bool versionPairs = true;
    RowSetPtr (*recipeExtra)(clsDatabase& db, qint32 RezNr) = nullptr;

    // The columns of Rezeptdetails that name the recipe and the entry, in the names of the entries
    // that the contents tree asks for.
    QString detailRecipeColumn = QStringLiteral("RezNr");
    QString detailEntryColumn = QStringLiteral("SubNr");

    // The sequence export: the sequences and their steps. Without sequences the schema carries
    // none: the queries answer no row set and the export two absent elements.
    bool sequences = true;
    Fields sequenceFields;
    Fields stepFields;

    int recipeListLength() const { return 2 + (versionPairs ? 1 : 0) + (recipeExtra ? 1 : 0); }

    // Leaves out the fields of these names; for a schema that lacks columns of another.
    static void removeFields(Fields& fields, std::initializer_list<QStringView> names) {
        fields.removeIf(
            [&](const Field& f) { return std::find(names.begin(), names.end(), f.name) != names.end(); });
    }
};
