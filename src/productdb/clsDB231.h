#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 231: schema 232 whose categories take their position
// from "Index" (a substance category as it comes, without moving its siblings) and whose entries
// have no colour mark.
class clsDB231 : public ProductDBWriter {
public:
    clsDB231();
    static const WriterProfile& schemaProfile();
};
