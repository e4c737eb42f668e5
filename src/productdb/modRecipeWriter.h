#pragma once

#include "updatedb/UpdDBReader.h"

class BatchCommit;
class ProductDBWriter;

// The recipe step: recipes with their files, their entries, category assignments, version pairs
// and (where the schema has them) applicator schemas. It traps no fault: a fault passes to the
// caller. Entries are replaced per recipe as a whole or merged one by one, as the schema says.
namespace modRecipeWriter {

bool addRezept(ProductDBWriter& w, const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung,
               bool overwritedb, bool overwritefile, const QString& upd_name);

// The entry rules a profile picks.
void replaceDetails(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb, BatchCommit& batch);
void mergeDetails(ProductDBWriter& w, const RowSetList& Rezept, bool overwritedb, BatchCommit& batch);

} // namespace modRecipeWriter
