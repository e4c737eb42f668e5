#pragma once

#include "core/SettingsWrites.h"
#include "platform/FileFailure.h"

#include <QString>

#include <memory>

class IInstallWindow;
class ILogObject;
class clsTalvoProduct;
class clsUnPackGeneric;

// The install engine: installs one opened update pack against the installed products. For each
// content item it takes the first target product the registry knows, writes the item's file into
// the temporary folder, runs the item's actions, reports progress and records the outcome in the
// install log under the pack's update name, version and language.
class clsUpdInstall {
public:
    // Installs every content item (updatedaten_id 0) or the one item of that number and answers the
    // install result code: -1 success, else the first failing item's code (0 when no item ran, 1
    // cancelled, 10 a run-time fault). The engine holds the pack and the registry while it runs.
    // `appForm` is told the progress and may cancel. `log` is the program-wide log, looked up at every
    // use: once the program end has released it, nothing more is logged. Items are recorded through
    // the run's own install log, so a run that outlives the program end still records each of them.
    qint16 execute(std::shared_ptr<clsUnPackGeneric> updpack, std::shared_ptr<clsTalvoProduct> qproduct,
                   qint32 updatedaten_id = 0, IInstallWindow* appForm = nullptr,
                   std::weak_ptr<ILogObject> log = {});

    // The cause behind the result of the last execute, where the failing action that gave the result,
    // or the fault that ended the run (10), met one (EROFS: a write into a database on a CD; ENOSPC: an
    // item's file that the temporary folder cannot take), and the file or folder it concerns (its
    // Windows path), where the failure names one: the product database or the folder that refused its
    // journal, a substance's or recipe's file, the install log, an item's file in the temporary folder,
    // a copy's or delete's target. Nothing otherwise.
    const FileFailure& failure() const { return m_failure; }

    // The text of a result code in language lng (1 German, 2 English).
    static QString executeErrDescription(qint16 errcode, qint16 lng = 1);

    // Replaces the placeholders of an action parameter: "%family.key%" by that setting of the
    // family's product, the fixed names ("%windir%", "%lumoradir%", ...) by their settings, "%%" by
    // "%". Answers the text and writes it back into param.
    QString parseParameter(QString& param);

private:
    class Run;

    std::shared_ptr<clsTalvoProduct> m_products;
    // The settings writes of the whole installation, every pack's: where another program holds the
    // settings' lock, the installation waits for it once, not once for each pack.
    const std::shared_ptr<SettingsWrites> m_settingsWrites = std::make_shared<SettingsWrites>();
    FileFailure m_failure;
};
