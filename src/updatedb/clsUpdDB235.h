#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 235: the change log and the ATK tables travel as
// database row sets, the recipe export adds the recipes' applicator schemas, and the sequence
// steps carry their parameter.
class clsUpdDB235 : public UpdDBReader {
public:
    clsUpdDB235();
    static const UpdDBProfile& schemaProfile();
};
