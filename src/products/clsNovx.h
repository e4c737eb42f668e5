#pragma once

#include "core/LostValues.h"
#include "core/clsRegistry.h"
#include "products/SettingsTable.h"
#include "products/clsProductInterface.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class ILogObject;
class clsTalvoProduct;

// The program's settings store, and the program itself as a product (family "novx"). Loads every
// value of the program's registry key at detection and writes every setting back when released: one
// that the run left as it was read goes back as it was stored, type and bytes; one that stands in,
// unchanged, for a value that could not be read at all is not written. A setting that the run changed
// and the registry did not take is reported, so that the user hears of its loss; so is any setting
// that the registry's file has no room left for.
class clsNovx : public clsProductInterface {
public:
    static QString registryKey() { return QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"); }
    // The update service's host when no setting names one.
    static QString defaultServer() { return QStringLiteral("update.example.com"); }

    // A setting that the run changed and that the registry did not take when the store was released.
    using LostSetting = LostValues::Value;
    using LossReport = std::function<void(const QList<LostSetting>&)>;

    ~clsNovx() override;

    // Told once, on release, of the settings lost; not told when none was.
    void setLossReport(LossReport report) { m_lossReport = std::move(report); }

    void Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System);

    // Writes every setting back now and reports those not kept, where the program ends while running
    // code (an installation) may still hold the store: the user is told with the rest, and the text log
    // is still there to name them. The release then writes again only where a setting changed since.
    void writeBack();

    // Keys match without regard to case and keep the spelling they were stored with; a write adds
    // a missing key.
    QString setting(const QString& name) const override { return m_settings.value(name); }
    void setSetting(const QString& name, const QString& val) override { m_settings.set(name, val); }
    QString name(bool withVersion = true) const override;
    QString fullname(bool withVersion = true) const override;
    QString fullversion() const override { return versionWithPoint(m_version); }
    qint16 version() const override { return m_version; }
    std::shared_ptr<clsSystem> System() const override { return m_system; }

    const SettingsTable& settings() const { return m_settings; }

private:
    bool LoadReg();
    // Writes every setting back; answers those the run changed that the registry did not take.
    QList<LostSetting> SaveReg();
    void saveAndReport();
    void log(const QString& text) const;

    SettingsTable m_settings{Qt::CaseInsensitive};
    // The registry's values as loading read them, by their names' NameCase keys: a setting that still
    // holds the text read is written back as the value was stored, whatever its type.
    QHash<QString, clsRegistry::Entry> m_read;
    // The settings whose registry value could not be read at all (too long), with the text that
    // loading put in its place; the stored value stays unless the run changes the setting.
    SettingsTable m_standIns{Qt::CaseInsensitive};
    // The settings as loading left them: a setting that differs at the end was changed by the run.
    SettingsTable m_asLoaded{Qt::CaseInsensitive};
    LossReport m_lossReport;
    std::shared_ptr<clsSystem> m_system;
    std::weak_ptr<ILogObject> m_log; // the registry's log object, while its owner keeps it
    qint16 m_version = 0;
    bool m_loaded = false;
    bool m_writtenBack = false;
};
