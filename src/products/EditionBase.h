#pragma once

#include "products/SettingsTable.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"

#include <memory>

class ILogObject;
class clsDBgeneric;

// What the edition classes share: settings looked up by their lower-cased key (a write replaces
// only a present key), the family's names, the detected version, the system object and the
// registry's log object.
class EditionBase : public clsProductInterface {
public:
    QString setting(const QString& name) const override { return m_settings.value(name.toLower()); }
    void setSetting(const QString& name, const QString& val) override {
        m_settings.replace(name.toLower(), val);
    }
    QString name(bool withVersion = true) const override;
    QString fullname(bool withVersion = true) const override;
    QString fullversion() const override { return versionWithPoint(m_version); }
    qint16 version() const override { return m_version; }
    std::shared_ptr<clsSystem> System() const override { return m_system; }

protected:
    EditionBase(QString family, QString displayName)
        : m_family(std::move(family)), m_display(std::move(displayName)) {}

    // Keeps the system object and the registry's log object.
    void attach(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> system);
    void log(const QString& text) const;
    // The registry's log object while its owner keeps it; none once the program end has released it.
    std::shared_ptr<ILogObject> logObject() const { return m_log.lock(); }

    // The detection of the editions without a database: LoadReg, then the program file's version key.
    void detect(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> system, clsTalvoProduct::Slot slot,
                const QString& className, qint64 expectedKey, qint16 detectedVersion);
    // The editions that keep their settings in the registry read them here.
    virtual bool LoadReg() { return false; }
    // Opens the edition's product database through `db` with the program's workgroup account, the
    // registry's log object taking the failure's line. A database that failed for an edition of this
    // detection before is not opened again: it fails at once, without a line of its own.
    bool openProductDb(clsTalvoProduct& qproduct, clsDBgeneric& db, const QString& dbname,
                       const QString& systemdb, const QString& subPfad, const QString& rezPfad) const;
    // Where `asked` (a database, a settings file, a folder) failed for an edition of this detection
    // before, notes that failure for this edition's family too and answers true: `asked` is then
    // neither opened nor logged again.
    bool adoptEarlierFailure(clsTalvoProduct& qproduct, const QString& asked) const;
    // Notes for this edition's family that `asked` failed as `failure` says (at it, or a file it needs).
    void noteFailure(clsTalvoProduct& qproduct, const QString& asked, const FileFailure& failure) const;

    SettingsTable m_settings;
    qint16 m_version = 0;

private:
    QString m_family;
    QString m_display;
    std::shared_ptr<clsSystem> m_system;
    std::weak_ptr<ILogObject> m_log;
};
