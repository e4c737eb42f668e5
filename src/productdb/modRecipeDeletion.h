#pragma once

#include "updatedb/UpdDBReader.h"

class ProductDBWriter;

// Deletes an update's recipes from the product database: their category assignments, the version
// pairs the update lists, their entries and the recipe rows, and where the schema says so their
// files. With `strict` a stored row goes only when its compared fields equal the update's.
namespace modRecipeDeletion {

bool delRezept(ProductDBWriter& w, const RowSetList& Rezept, const RowSetPtr& KategorieZuordnung, bool strict,
               const QString& upd_name);

} // namespace modRecipeDeletion
