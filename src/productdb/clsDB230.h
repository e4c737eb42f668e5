#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 230: that of schema 231 without the ingredients and the
// groups' number in the ATK part, and without a batch commit: every import is one transaction.
class clsDB230 : public ProductDBWriter {
public:
    clsDB230();
    static const WriterProfile& schemaProfile();
};
