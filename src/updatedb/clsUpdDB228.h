#pragma once

#include "updatedb/UpdDBReader.h"

// The reader of update databases of schemas 227 and 228: the meta data in UpdNr, readme and
// Sprachcode, which cannot be set but for the name; recipe categories by name; the substances
// alone, without any ATK part; all recipes copied into a thirteen-column set whose entries are read
// through [Rez#] and [Sub#]; no version pairs and no therapy sequences.
class clsUpdDB228 : public UpdDBReader {
public:
    clsUpdDB228();
    static const UpdDBProfile& schemaProfile();
};
