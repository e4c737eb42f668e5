#pragma once

#include "core/clsDatabase.h"
#include "updatedb/UpdDBReader.h"

#include <QString>

#include <memory>

// The one object through which the program uses an update database: `open_db` opens it, reads the
// schema number it stores (negated) and creates the reader of that schema; every other member but
// `version` and `typ` is the reader's member of the same name, given every argument (the defaults
// filled in here). Without a reader those members, `db` included, raise the object-not-set fault;
// a member the reader lacks raises the unsupported-member fault.
class clsUpdDBgeneric {
public:
    clsUpdDBgeneric();
    ~clsUpdDBgeneric();
    clsUpdDBgeneric(const clsUpdDBgeneric&) = delete;
    clsUpdDBgeneric& operator=(const clsUpdDBgeneric&) = delete;

    // Opens the database file with the workgroup account and picks the reader of its schema. Any
    // failure (no database, wrong account, no or no single schema number, a schema without reader)
    // answers false and drops the reader; `version` and `typ` then keep their values.
    bool open_db(const QString& ziel, const QString& dbuser, const QString& dbpass, const QString& systemdb);
    // Why the last open_db could not open the file, for the text log (clsDatabase::openFailure);
    // empty where it opened, whatever it found in it.
    const QString& openFailure() const { return m_openFailure; }

    // The negated schema number and the schema text of the last database opened with a reader.
    qint32 version() const { return m_version; }
    const QString& typ() const { return m_typ; }

    std::shared_ptr<clsDatabase> db() const;
    QString dateiname() const;
    QString sprachcode() const;
    void setSprachcode(const QString& nc) const;
    QString name() const;
    void setName(const QString& nname) const;
    QString beschreibung() const;
    void setBeschreibung(const QString& nb) const;

    RowSetPtr SubstanzKategorien(qint32 katnr = 0) const;
    RowSetPtr Substanzen(qint32 katnr) const;
    RowSetPtr Kategorien_Substanz(qint32 SubNr) const;
    RowSetPtr RezeptKategorien(qint32 katnr = 0) const;
    RowSetPtr Rezepte(qint32 katnr) const;
    RowSetPtr Kategorien_Rezept(qint32 RezNr) const;
    RowSetPtr RezeptDetail(qint32 RezNr) const;
    RowSetPtr Sequenzen() const;
    RowSetPtr SequenzDetail(qint32 SqzNr) const;

    // Each list is a new one of the caller's; the row sets in it are not copied.
    RowSetList exportSubstanz(qint32 SubNr = -1, bool withATK = false) const;
    RowSetPtr exportSubstanzKategorie(qint32 SubNr = -1, qint32 katnr = -1) const;
    RowSetPtr exportSubstanzKategorieZuordnung(qint32 SubNr = -1, qint32 katnr = -1) const;
    RowSetList exportRezept(qint32 RezNr = -1) const;
    RowSetPtr exportRezeptKategorie(qint32 RezNr = -1, qint32 katnr = -1) const;
    RowSetPtr exportRezeptKategorieZuordnung(qint32 RezNr = -1, qint32 katnr = -1) const;
    RowSetList exportSequenz(qint32 SqzNr = -1) const;

private:
    UpdDBReader& reader() const;
    static qint32 readDbVersion(clsDatabase& db);

    std::unique_ptr<UpdDBReader> m_reader;
    QString m_typ;
    qint32 m_version = 0;
    QString m_openFailure;
};
