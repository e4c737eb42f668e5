#pragma once

#include "core/clsDatabase.h"
#include "db/RowSet.h"
#include "updatedb/UpdDBProfile.h"

#include <QList>
#include <QString>

#include <memory>

// An ordered list of row sets from index 0; an element may be absent (null).
using RowSetList = QList<RowSetPtr>;

// Reads an update database: its meta data, the queries that show its contents, and the exports
// whose row sets an import takes. One class serves every schema; its profile holds what differs.
// Every statement runs through `db`; a failed statement gives no row set, and where the reader
// must go on reading one, the object-not-set fault reaches the caller. Values are bound, never
// joined into the statement; -1 as a number means "all".
class UpdDBReader {
public:
    explicit UpdDBReader(const UpdDBProfile& profile);
    virtual ~UpdDBReader();
    UpdDBReader(const UpdDBReader&) = delete;
    UpdDBReader& operator=(const UpdDBReader&) = delete;

    const UpdDBProfile& profile() const { return m_profile; }

    // The connection; a new reader holds an unopened one until it is replaced.
    const std::shared_ptr<clsDatabase>& db() const { return m_db; }
    void setDb(std::shared_ptr<clsDatabase> ndb);
    QString dateiname() const;
    bool openDB(const QString& dbname, const QString& dbuser, const QString& dbpass, const QString& systemdb);

    // Meta data. The setters report nothing. The update's name and description are its titles, which
    // the program names things by (an update's own category): they are answered as Windows read them,
    // a byte that is no UTF-8 as its Windows-1252 character.
    QString name();
    void setName(const QString& nname);
    QString beschreibung();
    void setBeschreibung(const QString& nb);
    QString sprachcode();
    void setSprachcode(const QString& ncode);

    // Queries for the contents tree.
    RowSetPtr SubstanzKategorien(qint32 katnr = 0);
    RowSetPtr Substanzen(qint32 katnr);
    RowSetPtr Kategorien_Substanz(qint32 SubNr);
    RowSetPtr RezeptKategorien(qint32 katnr = 0);
    RowSetPtr Rezepte(qint32 katnr);
    RowSetPtr Kategorien_Rezept(qint32 RezNr);
    RowSetPtr RezeptDetail(qint32 RezNr);
    RowSetPtr Sequenzen();
    // The steps of all sequences: the number does not narrow them.
    RowSetPtr SequenzDetail(qint32 SqzNr);

    // Exports.
    RowSetList exportSubstanz(qint32 SubNr = -1, bool withATK = false);
    RowSetPtr exportSubstanzKategorie(qint32 SubNr = -1, qint32 katnr = -1);
    RowSetPtr exportSubstanzKategorieZuordnung(qint32 SubNr = -1, qint32 katnr = -1);
    RowSetList exportRezept(qint32 RezNr);
    RowSetPtr exportRezeptKategorie(qint32 RezNr = -1, qint32 katnr = -1);
    RowSetPtr exportRezeptKategorieZuordnung(qint32 RezNr = -1, qint32 katnr = -1);
    RowSetList exportSequenz(qint32 SqzNr = -1);

private:
    clsDatabase& database() const; // the object-not-set fault when there is none
    RowSetPtr run(const QString& sql, const Params& params = {}) const;
    QString metaText(const QString& column);
    void setMeta(const QString& column, const Value& value);
    RowSetPtr exportElement(const UpdDBProfile::Element& element, qint32 SubNr);
    RowSetPtr categoryChildren(const QString& table, qint32 katnr, bool sorted);
    RowSetPtr categoryMembers(const QString& itemTable, const QString& key, const QString& label,
                              const QString& assignments, const QString& categories, qint32 katnr);
    RowSetPtr categoryExport(const QString& columns, const QString& categories, const QString& assignments,
                             qint32 nr, qint32 katnr);
    RowSetPtr assignmentExport(const QString& select, qint32 nr, qint32 katnr, bool categoryFirst);
    RowSetPtr singleRecipe(qint32 RezNr);
    RowSetPtr allRecipesCopy();

    const UpdDBProfile& m_profile;
    std::shared_ptr<clsDatabase> m_db;
};
