#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 232: schema 233 whose substance step counts only the
// substances and writes the ATK rows (from a list of six, without sources of supply and special
// dosages) with the first substance, and whose sequences have no kind.
class clsDB232 : public ProductDBWriter {
public:
    clsDB232();
    static const WriterProfile& schemaProfile();
};
