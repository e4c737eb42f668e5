#pragma once

#include "products/EditionBase.h"

// Orbel3 3.0: every value of its registry key is a setting.
class clsOrbel3 : public EditionBase {
public:
    clsOrbel3() : EditionBase(QStringLiteral("orbel"), QStringLiteral("Orbel3")) {}
    void Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System);

protected:
    bool LoadReg() override;
};
