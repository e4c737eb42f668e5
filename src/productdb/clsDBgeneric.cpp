#include "productdb/clsDBgeneric.h"

#include "core/ILogObject.h"
#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/RuntimeError.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/clsDB103.h"
#include "productdb/clsDB228.h"
#include "productdb/clsDB229.h"
#include "productdb/clsDB230.h"
#include "productdb/clsDB231.h"
#include "productdb/clsDB232.h"
#include "productdb/clsDB233.h"
#include "productdb/clsDB234.h"
#include "productdb/clsDB235.h"
#include "updatedb/clsUpdDBgeneric.h"

namespace {

template <typename Writer> std::unique_ptr<ProductDBWriter> create() {
    return std::make_unique<Writer>();
}

struct Schema {
    qint32 db;
    const char16_t* typ;
    std::unique_ptr<ProductDBWriter> (*create)(); // none: no writer yet, the schema does not open
};

// The schema numbers in the order they are compared.
constexpr Schema kSchemas[] = {
    {228, u"Lumora 8.0/8.1", &create<clsDB228>},     {229, u"Lumora 9.0", &create<clsDB229>},
    {230, u"Lumora 9.1", &create<clsDB230>},         {231, u"Lumora 9.2", &create<clsDB231>},
    {232, u"Lumora 9.3", &create<clsDB232>},         {233, u"Lumora 10.0", &create<clsDB233>},
    {234, u"Lumora 11.0", &create<clsDB234>},        {235, u"Lumora 11.1", &create<clsDB235>},
    {103, u"Lumora Pro 2.0/2.1", &create<clsDB103>},
};

const Schema* schemaOf(qint32 number) {
    for (const Schema& schema : kSchemas) {
        if (schema.db == number)
            return &schema;
    }
    return nullptr;
}

} // namespace

clsDBgeneric::clsDBgeneric() = default;
clsDBgeneric::~clsDBgeneric() = default;

std::unique_ptr<ProductDBWriter> clsDBgeneric::createWriter(qint32 schema) const {
    const Schema* s = schemaOf(schema);
    return s && s->create ? s->create() : nullptr;
}

bool clsDBgeneric::openDB(const QString& dbname, const QString& dbuser, const QString& dbpass,
                          const QString& systemdb, const QString& subPfad, const QString& rezPfad,
                          ILogObject* log) {
    m_openFailure = {};
    try {
        auto opened = std::make_shared<clsDatabase>();
        opened->open_db(dbname, dbuser, dbpass, systemdb, 0);
        if (!opened->cn() || opened->cn()->state() != Connection::Open) {
            m_openFailure = opened->openFileFailure();
            if (log && !opened->openFailure().isEmpty())
                log->log(opened->openFailure());
            return false;
        }
        const qint32 number = readDbVersion(*opened);
        const Schema* schema = schemaOf(number);
        if (!schema) {
            // A schema this program does not know (a newer product's, say) is said with its number.
            if (log)
                log->log(QStringLiteral("openDB() \"%1\": unbekannte Datenbank-Version %2")
                             .arg(dbname)
                             .arg(number));
            return false;
        }
        std::unique_ptr<ProductDBWriter> writer = createWriter(number);
        if (!writer)
            return false;
        m_typ = QString::fromUtf16(schema->typ);
        m_version = number;
        m_writer = std::move(writer);
        m_writer->setDb(std::move(opened));
        setSubPfad(subPfad);
        setRezPfad(rezPfad);
        return true;
    } catch (const RuntimeError& fault) {
        // A database that opened but whose number cannot be read (a damaged file, a lock taken since)
        // is said with its cause, as one that does not open. One without the product's tables is the
        // engine's failure, an empty file (which SQLite opens as a database without tables) no database.
        int cause = fault.systemError();
        if (cause == 0)
            cause = SqliteHandle::isEmptyFile(MachineRoot::toNative(dbname)) ? Cause::kNotADatabase
                                                                             : Cause::kEngine;
        m_openFailure = {cause, dbname};
        if (log) {
            const RuntimeError named = cause == Cause::kNotADatabase && fault.systemError() == 0
                                           ? RuntimeError(fault.number(), fault.description(), cause)
                                           : fault;
            log->log(QStringLiteral("openDB() ") + clsDatabase::faultText(dbname, named));
        }
        return false;
    }
}

// All values of "SELECT DB FROM Ordinationsdaten" joined into one text, trimmed, read as a whole
// number after a "0": no row or a Null reads 0, two rows read as one number of both; no table or a
// text that is no number raises.
qint32 clsDBgeneric::readDbVersion(clsDatabase& db) {
    if (!db.cn())
        throw RuntimeError(RuntimeError::ObjectNotSet);
    // The connection's own query raises the engine's fault with its cause.
    const RowSetPtr rs = db.cn()->execute(QStringLiteral("SELECT DB FROM Ordinationsdaten"));
    if (!rs)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return Value(u'0' + rs->getString(2, -1, QString(), QString(), QString()).trimmed()).toInt32();
}

ProductDBWriter& clsDBgeneric::writer() const {
    if (!m_writer)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *m_writer;
}

// ---- import and delete ------------------------------------------------------------------------

// A fault must not leave the transaction open, or every later import on this database would fail;
// a rollback that fails in turn does not replace the failure behind it.
void clsDBgeneric::rollBackAfterFault(clsDatabase& database) const {
    try {
        if (database.cn() && database.cn()->inTransaction())
            database.rollbacktrans();
    } catch (const RuntimeError&) {
        // The fault that brought us here is the one to report.
    }
}

namespace {

// The update database is only read while it is imported: one read transaction over every step
// spares each stored file read from it a lock and a look at its journal of its own. Not taken when
// the update is the product database itself, whose commits a held read would block.
class UpdateReadTransaction {
public:
    UpdateReadTransaction(const clsUpdDBgeneric& upddb, const clsDatabase& product) {
        try {
            const std::shared_ptr<clsDatabase> update = upddb.db();
            if (!update || !update->cn() || !product.cn() || update->cn()->inTransaction() ||
                NameCase::same(update->cn()->database(), product.cn()->database()))
                return;
            update->begintrans();
            m_update = update;
        } catch (const RuntimeError&) {
            // Then each read locks on its own; an unopened update fails in the first step.
        }
    }
    ~UpdateReadTransaction() {
        try {
            if (m_update && m_update->cn() && m_update->cn()->inTransaction())
                m_update->rollbacktrans();
        } catch (const RuntimeError&) {
            // Nothing was written through it; closing the connection ends it.
        }
    }
    UpdateReadTransaction(const UpdateReadTransaction&) = delete;
    UpdateReadTransaction& operator=(const UpdateReadTransaction&) = delete;

private:
    std::shared_ptr<clsDatabase> m_update;
};

} // namespace

// Batches committed before the failure stay in the database, so the product must rebuild its
// runtime data all the same.
void clsDBgeneric::resetAfterFailure(clsDatabase& database, quint64 commitsBefore) const {
    if (!writer().profile().resetAfterCommittedBatch || !database.cn() ||
        database.cn()->commitCount() == commitsBefore)
        return;
    database.begintrans();
    writer().resetRuntime();
    database.committrans();
}

// The five steps in order, each with its exports fetched only when the step before it passed;
// answers the number of the step that failed, or 0.
qint16 clsDBgeneric::runSteps(const clsUpdDBgeneric& upddb, bool overwritedb, bool overwritefile) const {
    if (!addSubstanzKategorie(upddb.exportSubstanzKategorie(-1, -1), overwritedb))
        return 1;
    {
        const RowSetList substances = upddb.exportSubstanz(-1, true);
        const RowSetPtr assignments = upddb.exportSubstanzKategorieZuordnung(-1, -1);
        const QString name = upddb.name();
        if (!addSubstanz(substances, assignments, overwritedb, overwritefile, name))
            return 2;
    }
    if (!addRezeptKategorie(upddb.exportRezeptKategorie(-1, -1), overwritedb))
        return 3;
    {
        const RowSetList recipes = upddb.exportRezept(-1);
        const RowSetPtr assignments = upddb.exportRezeptKategorieZuordnung(-1, -1);
        const QString name = upddb.name();
        if (!addRezept(recipes, assignments, overwritedb, overwritefile, name))
            return 4;
    }
    if (!addSequenz(upddb.exportSequenz(-1), overwritedb, QString()))
        return 5;
    return 0;
}

qint16 clsDBgeneric::import(const clsUpdDBgeneric* upddb, bool overwritedb, bool overwritefile) {
    if (!upddb)
        return 0;
    const std::shared_ptr<clsDatabase> database = writer().db();
    if (!database)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    const quint64 commitsBefore = database->cn() ? database->cn()->commitCount() : 0;
    database->begintrans();
    const UpdateReadTransaction reading(*upddb, *database);
    qint16 failedStep = 0;
    try {
        failedStep = runSteps(*upddb, overwritedb, overwritefile);
        if (failedStep == 0) {
            resetRuntime();
            database->committrans();
            return -1;
        }
    } catch (...) {
        rollBackAfterFault(*database);
        try {
            resetAfterFailure(*database, commitsBefore);
        } catch (const RuntimeError&) {
            rollBackAfterFault(*database);
        }
        throw;
    }
    // The step's failure is what is reported: neither a rollback nor the reset after it that fails
    // too (a full disk) may take its place.
    rollBackAfterFault(*database);
    try {
        resetAfterFailure(*database, commitsBefore);
    } catch (const RuntimeError&) {
        rollBackAfterFault(*database);
    }
    return failedStep;
}

bool clsDBgeneric::delete_(const clsUpdDBgeneric* upddb, bool strict) {
    if (!upddb)
        return false;
    // A schema without a recipe deletion refuses it before a transaction is begun or the update
    // database is read.
    if (!writer().profile().delRezept)
        throw RuntimeError(RuntimeError::MemberNotSupported);
    const std::shared_ptr<clsDatabase> database = writer().db();
    if (!database)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    database->begintrans();
    bool deleted = false;
    try {
        const RowSetList recipes = upddb->exportRezept(-1);
        const RowSetPtr assignments = upddb->exportRezeptKategorieZuordnung(-1, -1);
        deleted = delRezept(recipes, assignments, strict, QString());
        // What was deleted stays deleted (its files are gone already), also when the deletion stopped.
        database->committrans();
    } catch (...) {
        rollBackAfterFault(*database);
        throw;
    }
    return deleted || !writer().profile().deletionFailureReported;
}

// ---- forwarding -------------------------------------------------------------------------------

std::shared_ptr<clsDatabase> clsDBgeneric::db() const {
    return writer().db();
}

void clsDBgeneric::setDb(std::shared_ptr<clsDatabase> ndb) const {
    writer().setDb(std::move(ndb));
}

QString clsDBgeneric::dateiname() const {
    return writer().dateiname();
}

QString clsDBgeneric::sprachcode() const {
    return writer().sprachcode();
}

QString clsDBgeneric::subPfad() const {
    return writer().subPfad();
}

void clsDBgeneric::setSubPfad(const QString& npfad) const {
    writer().setSubPfad(npfad);
}

QString clsDBgeneric::rezPfad() const {
    return writer().rezPfad();
}

void clsDBgeneric::setRezPfad(const QString& npfad) const {
    writer().setRezPfad(npfad);
}

void clsDBgeneric::resetRuntime() const {
    writer().resetRuntime();
}

RowSetPtr clsDBgeneric::SubstanzKategorien(qint32 katnr) const {
    return writer().SubstanzKategorien(katnr);
}

RowSetPtr clsDBgeneric::Substanzen(qint32 katnr) const {
    return writer().Substanzen(katnr);
}

RowSetPtr clsDBgeneric::Kategorien_Substanz(qint32 SubNr) const {
    return writer().Kategorien_Substanz(SubNr);
}

RowSetPtr clsDBgeneric::RezeptKategorien(qint32 katnr) const {
    return writer().RezeptKategorien(katnr);
}

RowSetPtr clsDBgeneric::Rezepte(qint32 katnr) const {
    return writer().Rezepte(katnr);
}

RowSetPtr clsDBgeneric::Kategorien_Rezept(qint32 RezNr) const {
    return writer().Kategorien_Rezept(RezNr);
}

RowSetPtr clsDBgeneric::RezeptDetail(qint32 RezNr) const {
    return writer().RezeptDetail(RezNr);
}

RowSetPtr clsDBgeneric::Sequenzen() const {
    return writer().Sequenzen();
}

RowSetPtr clsDBgeneric::SequenzDetail(qint32 SqzNr) const {
    return writer().SequenzDetail(SqzNr);
}

bool clsDBgeneric::addSubstanz(const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                               bool overwritedb, bool overwritefile, const QString& upd_name) const {
    return writer().addSubstanz(Substanz, KategorieZuordnung, overwritedb, overwritefile, upd_name);
}

bool clsDBgeneric::addSubstanzKategorie(const RowSetPtr& Kategorie, bool overwritedb) const {
    return writer().addSubstanzKategorie(Kategorie, overwritedb) != 0;
}

bool clsDBgeneric::addRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool overwritedb,
                             bool overwritefile, const QString& upd_name) const {
    return writer().addRezept(Rezept, KategorieZuordnung, overwritedb, overwritefile, upd_name);
}

bool clsDBgeneric::addRezeptKategorie(const RowSetPtr& Kategorie, bool overwritedb) const {
    return writer().addRezeptKategorie(Kategorie, overwritedb) != 0;
}

bool clsDBgeneric::addSequenz(const RowSetList& Sequenz, bool overwritedb, const QString& upd_name) const {
    return writer().addSequenz(Sequenz, overwritedb, upd_name);
}

bool clsDBgeneric::delRezept(const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict,
                             const QString& upd_name) const {
    return writer().delRezept(Rezept, KategorieZuordnung, strict, upd_name);
}
