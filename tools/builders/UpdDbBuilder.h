#pragma once

#include "db/Value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>

class SqliteHandle;

// Builds update databases of schemas 227 to 235 from their DDL (227 from that of 228) and fills them
// row by row. Rows of tables and values of columns that the schema lacks are left out, and the
// columns that schemas 227 and 228 name otherwise are filled under their names, so one fixture
// serves every schema.
class UpdDbBuilder {
public:
    using Row = QList<std::pair<QString, Value>>;

    // A new update database at a Windows path of the current machine root, with one
    // Ordinationsdaten row whose DB is the schema number negated; its texts in UTF-16 (little
    // endian) when `utf16`, else in UTF-8.
    UpdDbBuilder(const QString& windowsPath, int schema, bool utf16 = false);
    ~UpdDbBuilder();
    UpdDbBuilder(const UpdDbBuilder&) = delete;
    UpdDbBuilder& operator=(const UpdDbBuilder&) = delete;

    int schema() const { return m_schema; }
    const QString& path() const { return m_path; }

    UpdDbBuilder& run(const QString& sql, const Params& params = {});
    UpdDbBuilder& insert(const QString& table, const Row& row);

    // The name, description and language (UpdNr, readme and Sprachcode in schemas 227 and 228).
    UpdDbBuilder& meta(const Value& updName, const Value& beschreibung, const Value& sprachcode);
    UpdDbBuilder& substanceCategory(qint32 katNr, const QString& name, qint32 parent);
    UpdDbBuilder& recipeCategory(qint32 katNr, const QString& name, qint32 parent);
    // A substance with its category assignments (Reihenfolge counting from 1) and its file, stored.
    UpdDbBuilder& substance(qint32 subNr, const QString& name, const QList<qint32>& categories = {},
                            const QByteArray& file = {});
    // A recipe with its category assignments, its parts, the applicator schema it names and its file.
    UpdDbBuilder& recipe(qint32 nr, const QString& name, const QList<qint32>& categories = {}, qint32 nrA = 0,
                         qint32 nrP = 0, const QString& schemaId = {}, const QByteArray& file = {});
    // A chain of `count` recipes from `first` on, named "Kette <Nr>", added in one statement: each
    // names the next as its Nr_A and, when `nextTwice`, as its Nr_P too, else itself; the last
    // names no parts.
    UpdDbBuilder& recipeChain(qint32 first, qint32 count, bool nextTwice);
    // An entry of a recipe: a substance, or a recipe when eintrag is 1.
    UpdDbBuilder& entry(qint32 rezNr, qint32 subNr, int eintrag = 0);
    UpdDbBuilder& versionPair(qint32 versOld, qint32 versNew);
    // The recipe columns that updates for the professional line carry beside those of their schema
    // (MK_Schema_ID, PatInfo, MedInfo), filled for the recipes already there with "M", "P" and "I"
    // followed by the recipe's number.
    UpdDbBuilder& proRecipeColumns();
    // A sequence with one step per recipe, at positions 1, 2, ...
    UpdDbBuilder& sequence(qint32 sqzNr, const QString& name, const QList<qint32>& recipes = {});

    // The update most tests read (what the schema carries of it):
    // - meta data: name "  Herbst-Update  " (blanks around it), description "Neue Rezepte", language 1;
    // - substance categories: roots 1 "Organe" and 2 "Allergene", 3 "Leber" under 1, and the
    //   update's top category 4 "Pollen" under 90, which it does not carry;
    // - substances: 10 "Birke" in 4 and 1, with a file; 11 "Leberzelle" in 3; 12 "Quarz" in 99
    //   (not carried); 13 "Ohne" without category; a change-log row each for 10 and 12;
    // - ATK: records 10 and 12 with ingredients 100 (of 10 and 12) and 101 (of 12), ingredient 102
    //   of none, group 12 with record 10, a remark of 12 on recipe 20, sources of supply 1 and 2;
    // - recipe categories: roots 5 "Standard" and 6 "Alt", 8 "Spezial" under 5, top 9 "Fremd"
    //   under 77;
    // - recipes: 20 "Basis" (in 5, schema "S1", a file; entries 10 and 11), 21 "Kombi" (in 8,
    //   made of 20 and 22; entries recipe 20 and substance 12), 22 "Dritte" (in 55, not carried;
    //   entry 13), 23 "Kreis" (made of itself and 20; no entries); version pairs 15->20, 16->20,
    //   17->21; applicator schemas "S1" and "S2";
    // - sequences: 30 "Morgens" with the steps 20 and 21, 31 "Abends" without steps.
    UpdDbBuilder& sample();

    // A file's bytes as a field stores them: each byte as the 16-bit little-endian unit of its
    // Windows-1252 character.
    static QByteArray storedFile(const QByteArray& fileBytes);

private:
    const QSet<QString>& columnsOf(const QString& table);
    UpdDbBuilder& category(const QString& table, qint32 katNr, const QString& name, qint32 parent);

    int m_schema;
    QString m_path;
    std::shared_ptr<SqliteHandle> m_db;
    QHash<QString, QSet<QString>> m_columns;
};
