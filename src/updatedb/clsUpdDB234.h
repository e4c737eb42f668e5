#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 234: as schema 235, without applicator schemas in the
// recipe export and without the parameter of the sequence steps.
class clsUpdDB234 : public UpdDBReader {
public:
    clsUpdDB234();
    static const UpdDBProfile& schemaProfile();
};
