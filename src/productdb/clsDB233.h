#pragma once

#include "productdb/ProductDBWriter.h"

// The writer of product databases of schema 233: schema 234 without the substances' change log and
// the trees' sorting switch; the ATK rows come from a list of seven, and a Null in a compared field
// of a strict deletion faults only while the fields before it were equal.
class clsDB233 : public ProductDBWriter {
public:
    clsDB233();
    static const WriterProfile& schemaProfile();
};
