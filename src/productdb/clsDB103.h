#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of the professional line's product databases (schema 103): no substance categories,
// sequences or recipe deletion, substances without files, recipe categories kept in order as
// chains, and the runtime data rebuilt through the registry alone.
class clsDB103 : public ProductDBWriter {
public:
    clsDB103();
    static const WriterProfile& schemaProfile();
};
