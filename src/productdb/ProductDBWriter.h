#pragma once

#include "core/clsDatabase.h"
#include "productdb/WriterProfile.h"

#include <QString>

#include <memory>

// The writer of one product-database schema: the open database, the folders of the substance and
// recipe files, a few reads, and the writing members, which the schema's profile supplies. A
// member the schema lacks raises the unsupported-member fault. The writing members run inside the
// transaction of the caller; only the batch commit of the substance and recipe steps ends and
// begins it again.
class ProductDBWriter {
public:
    explicit ProductDBWriter(const WriterProfile& profile);
    virtual ~ProductDBWriter();
    ProductDBWriter(const ProductDBWriter&) = delete;
    ProductDBWriter& operator=(const ProductDBWriter&) = delete;

    const WriterProfile& profile() const { return m_profile; }

    // A new writer holds an unopened database until it is given one.
    const std::shared_ptr<clsDatabase>& db() const { return m_db; }
    void setDb(std::shared_ptr<clsDatabase> ndb) { m_db = std::move(ndb); }
    // Folders end with their separator: file names are appended to them as they are.
    const QString& subPfad() const { return m_subPfad; }
    void setSubPfad(const QString& npfad) { m_subPfad = npfad; }
    const QString& rezPfad() const { return m_rezPfad; }
    void setRezPfad(const QString& npfad) { m_rezPfad = npfad; }

    QString dateiname() const;
    // "deutsch (1)", "englisch (2)", "holländisch (3)" as far as the schema has the language, else
    // "keiner"; a missing table or a value that is no number raises.
    QString sprachcode() const;
    bool openDB(const QString& dbname, const QString& dbuser, const QString& dbpass, const QString& systemdb);
    // Makes the product rebuild its runtime data, the schema's way.
    void resetRuntime();

    // Reads; none when the statement fails, and the substance-category reads none where the schema
    // has no substance categories (whose substance read then lists every substance).
    RowSetPtr SubstanzKategorien(qint32 katnr = 0);
    RowSetPtr Substanzen(qint32 katnr);
    RowSetPtr Kategorien_Substanz(qint32 SubNr);
    RowSetPtr RezeptKategorien(qint32 katnr = 0);
    RowSetPtr Rezepte(qint32 katnr);
    RowSetPtr Kategorien_Rezept(qint32 RezNr);
    RowSetPtr RezeptDetail(qint32 RezNr);
    RowSetPtr Sequenzen();
    // The steps of every sequence: the number does not narrow them.
    RowSetPtr SequenzDetail(qint32 SqzNr);

    // The writing members (virtual so that a test can script them).
    virtual bool delRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict = true,
                           const QString& upd_name = {});
    virtual bool addSubstanz(const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                             bool overwritedb = true, bool overwritefile = true,
                             const QString& upd_name = {});
    virtual qint32 addSubstanzKategorie(const RowSetPtr& Kategorie, bool overwritedb = true);
    virtual bool addRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung,
                           bool overwritedb = true, bool overwritefile = true, const QString& upd_name = {});
    virtual qint32 addRezeptKategorie(const RowSetPtr& Kategorie, bool overwritedb = true);
    virtual bool addSequenz(const RowSetList& Sequenz, bool overwritedb = true, const QString& upd_name = {});

private:
    clsDatabase& database() const;
    RowSetPtr run(const QString& sql, const Params& params = {}) const;
    void needSequenceQueries() const;

    const WriterProfile& m_profile;
    std::shared_ptr<clsDatabase> m_db;
    QString m_subPfad;
    QString m_rezPfad;
};
