#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 231: as schema 232, with the category position handed
// over as Index and recipe entries without their colour mark.
class clsUpdDB231 : public UpdDBReader {
public:
    clsUpdDB231();
    static const UpdDBProfile& schemaProfile();
};
