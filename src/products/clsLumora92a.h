/*
 * Edition object for the Lumora92a slot, with settings under the current user's hive and one entry
 * that ends in kNoLimit and shares 231 with clsLumora9.
 */
#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 9.2 from build 10 on.
class clsLumora92a : public LumoraEdition {
public:
    clsLumora92a()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora92a,
                         "clsLumora92a",
                         Hive::CurrentUser,
                         false,
                         {{231, false, 300060010, kNoLimit, 92}}}) {}
};
