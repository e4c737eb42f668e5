#pragma once

#include "core/clsDatabase.h"
#include "platform/FileFailure.h"
#include "updatedb/UpdDBReader.h"

#include <QString>

#include <memory>

class ILogObject;
class ProductDBWriter;
class clsUpdDBgeneric;

// One product database: `openDB` opens it, reads its schema number and creates the writer of that
// schema; `import` and `delete_` are this object's own work, every other member is the writer's
// member of the same name. Before a successful `openDB` those members raise the object-not-set
// fault; a member the writer lacks raises the unsupported-member fault.
class clsDBgeneric {
public:
    clsDBgeneric();
    virtual ~clsDBgeneric();
    clsDBgeneric(const clsDBgeneric&) = delete;
    clsDBgeneric& operator=(const clsDBgeneric&) = delete;

    // Opens the database with the workgroup account and picks the writer of its schema (228 to 235
    // and 103). Any failure answers false; `version` and `typ` then keep their values. Where the
    // database does not open, or its schema number cannot be read (a damaged file, a lock another
    // program holds, an empty file: no database, no table of the product: the engine's failure), the
    // log object (when given) gets a line with the file and the cause.
    bool openDB(const QString& dbname, const QString& dbuser, const QString& dbpass, const QString& systemdb,
                const QString& subPfad = {}, const QString& rezPfad = {}, ILogObject* log = nullptr);

    // Why the last openDB failed: the file it failed at (the database, or the workgroup file it is
    // opened with) and the cause (a Cause or a system error number); an empty file and 0 where it
    // opened, or failed without a cause (a schema without a writer).
    const FileFailure& openFailure() const { return m_openFailure; }

    // The schema number and its display name; 0 and "" before a successful openDB.
    qint32 version() const { return m_version; }
    const QString& typ() const { return m_typ; }

    std::shared_ptr<clsDatabase> db() const;
    void setDb(std::shared_ptr<clsDatabase> ndb) const;
    QString dateiname() const;
    QString sprachcode() const;
    QString subPfad() const;
    void setSubPfad(const QString& npfad) const;
    QString rezPfad() const;
    void setRezPfad(const QString& npfad) const;
    void resetRuntime() const;

    RowSetPtr SubstanzKategorien(qint32 katnr = 0) const;
    RowSetPtr Substanzen(qint32 katnr) const;
    RowSetPtr Kategorien_Substanz(qint32 SubNr) const;
    RowSetPtr RezeptKategorien(qint32 katnr = 0) const;
    RowSetPtr Rezepte(qint32 katnr) const;
    RowSetPtr Kategorien_Rezept(qint32 RezNr) const;
    RowSetPtr RezeptDetail(qint32 RezNr) const;
    RowSetPtr Sequenzen() const;
    RowSetPtr SequenzDetail(qint32 SqzNr) const;

    // Imports the update database in one transaction of five steps (substance categories,
    // substances, recipe categories, recipes, sequences). Answers -1 on success, 0 without an
    // update database, else the number of the first step that failed, after rolling back. A fault
    // rolls back and passes on. When the writer committed batches before the failure, the
    // product's runtime data is reset in a transaction of its own, since what was committed stays.
    qint16 import(const clsUpdDBgeneric* upddb, bool overwritedb = true, bool overwritefile = true);
    // Deletes the update database's recipes in one transaction and commits what was deleted.
    // Answers true when the deletion ran to its end, false without an update database or when it
    // stopped part way. A fault rolls back and passes on; a schema without a recipe deletion
    // raises the unsupported-member fault before anything is begun.
    bool delete_(const clsUpdDBgeneric* upddb, bool strict = false);

    // The writer's members; a non-zero answer is true.
    bool addSubstanz(const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung, bool overwritedb = true,
                     bool overwritefile = true, const QString& upd_name = {}) const;
    bool addSubstanzKategorie(const RowSetPtr& Kategorie, bool overwritedb = true) const;
    bool addRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool overwritedb = true,
                   bool overwritefile = true, const QString& upd_name = {}) const;
    bool addRezeptKategorie(const RowSetPtr& Kategorie, bool overwritedb = true) const;
    bool addSequenz(const RowSetList& Sequenz, bool overwritedb = true, const QString& upd_name = {}) const;
    bool delRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict = true,
                   const QString& upd_name = {}) const;

protected:
    // The writer of a schema number, or none when the number has no writer (yet).
    virtual std::unique_ptr<ProductDBWriter> createWriter(qint32 schema) const;

private:
    ProductDBWriter& writer() const;
    static qint32 readDbVersion(clsDatabase& db);
    qint16 runSteps(const clsUpdDBgeneric& upddb, bool overwritedb, bool overwritefile) const;
    void rollBackAfterFault(clsDatabase& database) const;
    void resetAfterFailure(clsDatabase& database, quint64 commitsBefore) const;

    std::unique_ptr<ProductDBWriter> m_writer;
    QString m_typ;
    qint32 m_version = 0;
    FileFailure m_openFailure;
};
