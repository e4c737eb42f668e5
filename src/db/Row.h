#pragma once

#include "db/Value.h"

#include <vector>

// One row of a row set: its values in field order and, for rows of a table, the table's rowid.
struct Row {
    std::vector<Value> values;
    qint64 rowid = 0;
    bool deleted = false;
    bool stale = false; // written to its table but not read back yet (defaults not known)
};
