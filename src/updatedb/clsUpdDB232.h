#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 232: as schema 233, without the sources of supply,
// with ATK groups without their special dosage, sequences without their type, and the entries of
// the contents tree read through the columns [Rez#] and [Sub#].
class clsUpdDB232 : public UpdDBReader {
public:
    clsUpdDB232();
    static const UpdDBProfile& schemaProfile();
};
