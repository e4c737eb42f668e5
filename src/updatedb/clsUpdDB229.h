#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 229: as schema 231, with the category position as the
// update stores it, recipe categories with every column of their table, ATK records without
// content and price (their table is required), ATK groups without their number, no version pairs,
// and a shorter text for an unknown language.
class clsUpdDB229 : public UpdDBReader {
public:
    clsUpdDB229();
    static const UpdDBProfile& schemaProfile();
};
