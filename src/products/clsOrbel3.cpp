/*
 * Orbel3 detection: Init hands slot, name and fixed numbers to EditionBase's detect. LoadReg
 * copies every HKLM value into the settings and succeeds only when the exename file exists.
 */
#include "products/clsOrbel3.h"

#include "core/clsRegistry.h"
#include "core/modCommon.h"

void clsOrbel3::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    detect(qproduct, std::move(System), clsTalvoProduct::Slot::Orbel3, QStringLiteral("clsOrbel3"), 30000,
           30);
}

bool clsOrbel3::LoadReg() {
    const clsRegistry reg;
    const clsRegistry::Values stored = reg.enumerateValues(clsRegistry::HKEY_LOCAL_MACHINE,
                                                           QStringLiteral("SOFTWARE\\TalvoSysteme\\Orbel3"));
    for (const clsRegistry::Entry& e : stored.read)
        m_settings.set(e.name, e.value);
    // Exactly this key: a value named "ExeName" does not count.
    return modCommon::fileExists(m_settings.value(QStringLiteral("exename")));
}
