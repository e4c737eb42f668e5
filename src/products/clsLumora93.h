/*
 * Edition object for the Lumora93 slot, reading settings under the current user's hive, with a
 * single edition entry ending in kNoLimit.
 */
#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 9.3.
class clsLumora93 : public LumoraEdition {
public:
    clsLumora93()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora93,
                         "clsLumora93",
                         Hive::CurrentUser,
                         false,
                         {{232, false, 300070015, kNoLimit, 93}}}) {}
};
