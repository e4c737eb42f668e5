#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 229: that of schema 230 with fewer ATK fields, no
// version pairs, two languages, and the runtime data rebuilt through the registry, the runtime
// tables emptied only when the registry cannot say so.
class clsDB229 : public ProductDBWriter {
public:
    clsDB229();
    static const WriterProfile& schemaProfile();
};
