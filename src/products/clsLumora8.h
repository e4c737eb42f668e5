#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 8.0 and 8.1: no registry settings and no language; its INI reading logs.
class clsLumora8 : public LumoraEdition {
public:
    clsLumora8()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora8,
                         "clsLumora8",
                         Hive::None,
                         true,
                         {{228, true, 30002, 30002, 80}, {228, true, 30003, 30003, 81}}}) {}
};
