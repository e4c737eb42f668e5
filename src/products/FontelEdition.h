#pragma once

#include "products/EditionBase.h"

// The two Fontel editions read the same registry value and differ only in the version they accept.
class FontelEdition : public EditionBase {
public:
    void Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System);

protected:
    FontelEdition(clsTalvoProduct::Slot slot, QString className, qint64 versionKey, qint16 version);
    bool LoadReg() override;

private:
    clsTalvoProduct::Slot m_slot;
    QString m_className;
    qint64 m_versionKey;
    qint16 m_detectedVersion;
};
