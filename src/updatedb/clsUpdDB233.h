#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schema 233: as schema 234, without the substance change log,
// with the ATK tables copied into in-memory row sets, and with shorter category exports.
class clsUpdDB233 : public UpdDBReader {
public:
    clsUpdDB233();
    static const UpdDBProfile& schemaProfile();
};
