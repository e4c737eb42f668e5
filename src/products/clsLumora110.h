/*
 * Edition object for the Lumora110 slot, reading settings under the current user's hive, with a
 * single edition entry ending in kNoLimit.
 */
#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 11.0.
class clsLumora110 : public LumoraEdition {
public:
    clsLumora110()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora110,
                         "clsLumora110",
                         Hive::CurrentUser,
                         false,
                         {{234, false, 300100005, kNoLimit, 110}}}) {}
};
