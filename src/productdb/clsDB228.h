#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 228: that of schema 229 on tables opened without an
// index (rows found from the first row on, by Find or Filter), with category trees whose siblings
// form chains, recipe files named by the number alone, the runtime tables emptied, and fewer traps:
// the recipe categories and the sequences let every fault pass, the substances once they reach a
// substance's category assignments.
class clsDB228 : public ProductDBWriter {
public:
    clsDB228();
    static const WriterProfile& schemaProfile();
};
