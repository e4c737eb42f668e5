/*
 * Implements the edition behaviour shared by the product classes: names built from family, display
 * name and version, attaching the system object and a weak reference to the log object, detection
 * by registry and version key, and opening the product database. Failures are recorded in
 * clsTalvoProduct by family and asked path, so a path that already failed is reported for the next
 * edition without a second attempt or log line.
 */
#include "products/EditionBase.h"

#include "core/DbAccount.h"
#include "core/ILogObject.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsSystem.h"

QString EditionBase::name(bool withVersion) const {
    // The version is appended without a separator: family "fontel" with version 9 gives "fontel9".
    return withVersion ? m_family + QString::number(m_version) : m_family;
}

QString EditionBase::fullname(bool withVersion) const {
    return withVersion ? m_display + u' ' + fullversion() : m_display;
}

void EditionBase::attach(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> system) {
    m_system = std::move(system);
    m_log = qproduct.log_obj();
}

void EditionBase::log(const QString& text) const {
    // The log object is held weakly; once it is released, lines are dropped without notice.
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(text);
}

void EditionBase::detect(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> system,
                         clsTalvoProduct::Slot slot, const QString& className, qint64 expectedKey,
                         qint16 detectedVersion) {
    attach(qproduct, std::move(system));
    log(className + QStringLiteral(".Init()"));
    // A failed LoadReg and a version key other than expectedKey both clear the product slot; only
    // a match sets m_version and keeps the edition.
    if (!LoadReg()) {
        log(QStringLiteral("LoadReg failed"));
    } else if (clsTalvoProduct::versionKey(m_settings.value(QStringLiteral("exename"))) == expectedKey) {
        m_version = detectedVersion;
        return;
    }
    qproduct.setProductSlot(slot, nullptr);
}

bool EditionBase::openProductDb(clsTalvoProduct& qproduct, clsDBgeneric& db, const QString& dbname,
                                const QString& systemdb, const QString& subPfad,
                                const QString& rezPfad) const {
    if (adoptEarlierFailure(qproduct, dbname))
        return false;
    if (db.openDB(dbname, DbAccount::dbUser(), DbAccount::dbPassword(), systemdb, subPfad, rezPfad,
                  logObject().get()))
        return true;
    // Only an open that reports a failure is noted; otherwise the false answer is all the caller
    // gets.
    if (db.openFailure().failed())
        noteFailure(qproduct, dbname, db.openFailure());
    return false;
}

bool EditionBase::adoptEarlierFailure(clsTalvoProduct& qproduct, const QString& asked) const {
    const clsTalvoProduct::DetectionFailure* earlier = qproduct.detectionFailure(asked);
    if (!earlier)
        return false;
    noteFailure(qproduct, asked, earlier->failure);
    return true;
}

void EditionBase::noteFailure(clsTalvoProduct& qproduct, const QString& asked,
                              const FileFailure& failure) const {
    qproduct.noteDetectionFailure({m_family, asked, failure});
}
