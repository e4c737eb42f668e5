#pragma once

#include "products/LumoraEdition.h"

// Lumora Classic 9.0, 9.1 and the early builds of 9.2, with its registry settings under the machine's hive.
class clsLumora9 : public LumoraEdition {
public:
    clsLumora9()
        : LumoraEdition({clsTalvoProduct::Slot::Lumora9,
                         "clsLumora9",
                         Hive::LocalMachine,
                         false,
                         {{229, true, 30004, 30004, 90},
                          {230, true, 30005, 30005, 91},
                          {231, false, 300060000, 300060009, 92}}}) {}
};
