/*
 * Defines a Fontel edition from the slot, class name, version key and version passed in, and reads
 * its program path from the machine registry. Init runs the shared detection, which calls LoadReg
 * first and then compares the program file's version key.
 */
#include "products/FontelEdition.h"

#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "platform/WinPath.h"

FontelEdition::FontelEdition(clsTalvoProduct::Slot slot, QString className, qint64 versionKey, qint16 version)
    : EditionBase(QStringLiteral("fontel"), QStringLiteral("Fontel")), m_slot(slot),
      m_className(std::move(className)), m_versionKey(versionKey), m_detectedVersion(version) {}

void FontelEdition::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    detect(qproduct, std::move(System), m_slot, m_className, m_versionKey, m_detectedVersion);
}

bool FontelEdition::LoadReg() {
    // Every check runs even after an earlier one failed, and the answer is false if any fails.
    bool ok = true;
    const clsRegistry reg;
    const QString exename =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\TalvoSysteme\\Fontel"),
                         QStringLiteral("exename"), logObject().get());
    if (exename == reg.notFoundVal())
        ok = false;
    else
        m_settings.set(QStringLiteral("exename"), exename);
    // An existing exename sets syspath to the folder that holds it.
    if (modCommon::fileExists(m_settings.value(QStringLiteral("exename"))))
        m_settings.set(QStringLiteral("syspath"),
                       WinPath::parentFolder(m_settings.value(QStringLiteral("exename"))));
    else
        ok = false;
    if (!modCommon::folderExists(m_settings.value(QStringLiteral("syspath"))))
        ok = false;
    return ok;
}
