#include "products/clsOrbel3.h"

#include "core/clsRegistry.h"
#include "core/modCommon.h"

void clsOrbel3::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    detect(qproduct, std::move(System), clsTalvoProduct::Slot::Orbel3, QStringLiteral("clsOrbel3"), 30000,
           30);
}

bool clsOrbel3::LoadReg() {
    const clsRegistry reg;
    for (qint32 i = 0;; ++i) {
        const clsRegistry::Entry e = reg.ReadRegistryGetAll(
            clsRegistry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\TalvoSysteme\\Orbel3"), i);
        if (e.value == reg.notFoundVal())
            break;
        m_settings.set(e.name, e.value);
    }
    // Exactly this key: a value named "ExeName" does not count.
    return modCommon::fileExists(m_settings.value(QStringLiteral("exename")));
}
