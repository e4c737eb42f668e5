/*
 * Lumora Classic 11.0-like edition object for the Lumora100 slot, with settings under the current
 * user's hive and one entry ending in kNoLimit.
 */
#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 10.0.
class clsLumora100 : public LumoraEdition {
public:
    clsLumora100()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora100,
                         "clsLumora100",
                         Hive::CurrentUser,
                         false,
                         {{233, false, 300080027, kNoLimit, 100}}}) {}
};
