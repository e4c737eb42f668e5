#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 234: entries and sequence steps are merged one by one,
// there are no applicator schemas, and deleting a recipe leaves its file.
class clsDB234 : public ProductDBWriter {
public:
    clsDB234();
    static const WriterProfile& schemaProfile();
};
