/*
 * Edition object for the Lumora111 slot, reading settings under the current user's hive, with a
 * single edition entry ending in kNoLimit.
 */
#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 11.1.
class clsLumora111 : public LumoraEdition {
public:
    clsLumora111()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora111,
                         "clsLumora111",
                         Hive::CurrentUser,
                         false,
                         {{235, false, 300110008, kNoLimit, 111}}}) {}
};
