#pragma once

#include "products/EditionBase.h"

class clsDBgeneric;

// Lumora Pro 2.1: its folders and language come from one registry key, its database is of schema
// 103, and it can stand beside a Lumora Classic edition.
class clsLumorapro21 : public EditionBase {
public:
    clsLumorapro21();
    void Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System);
    std::shared_ptr<clsDBgeneric> db() const override { return m_db; }

protected:
    bool LoadReg() override;

private:
    std::shared_ptr<clsDBgeneric> m_db;
};
