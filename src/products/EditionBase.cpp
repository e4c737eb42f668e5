#include "products/EditionBase.h"

#include "core/ILogObject.h"
#include "products/clsSystem.h"

QString EditionBase::name(bool withVersion) const {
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
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(text);
}

void EditionBase::detect(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> system,
                         clsTalvoProduct::Slot slot, const QString& className, qint64 expectedKey,
                         qint16 detectedVersion) {
    attach(qproduct, std::move(system));
    log(className + QStringLiteral(".Init()"));
    if (!LoadReg()) {
        log(QStringLiteral("LoadReg failed"));
    } else if (clsTalvoProduct::versionKey(m_settings.value(QStringLiteral("exename"))) == expectedKey) {
        m_version = detectedVersion;
        return;
    }
    qproduct.setProductSlot(slot, nullptr);
}
