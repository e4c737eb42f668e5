#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 235: entries and sequence steps of a recipe or
// sequence are replaced as a whole, the recipes carry applicator schemas, and deleting a recipe
// deletes its file.
class clsDB235 : public ProductDBWriter {
public:
    clsDB235();
    static const WriterProfile& schemaProfile();
};
