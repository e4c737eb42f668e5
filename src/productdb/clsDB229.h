#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 229: that of schema 231 with fewer ATK fields and no
// ingredients, no version pairs, no batch commit, two languages, and the runtime data rebuilt
// through the registry, the runtime tables emptied only when the registry cannot say so.
class clsDB229 : public ProductDBWriter {
public:
    clsDB229();
    static const WriterProfile& schemaProfile();
};
