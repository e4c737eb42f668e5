#pragma once

#include "updatedb/UpdDBReader.h"

class ProductDBWriter;

// The sequence step: therapy sequences and their steps. Without sequences, or without the
// sequence table, there is nothing to write and the step passes. The steps of a sequence are
// replaced as a whole or merged one by one, as the schema says.
namespace modSequenceWriter {

bool addSequenz(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb, const QString& upd_name);

// The step rules a profile picks.
void replaceSteps(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb);
void mergeSteps(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb);

} // namespace modSequenceWriter
