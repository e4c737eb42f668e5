#pragma once

#include "updatedb/UpdDBReader.h"

class ProductDBWriter;

// The substance step: substances with their files, their category assignments (an unassigned
// substance numbered 400000 or more goes into the update's own category), the change log, and the
// ATK records with ingredients, details, groups, recipe remarks and sources of supply.
namespace modSubstanceWriter {

bool addSubstanz(ProductDBWriter& w, const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                 bool overwritedb, bool overwritefile, const QString& upd_name);

// The name of the category of an update's unassigned substances, at most 50 characters.
QString automaticCategoryName(const QString& upd_name);

} // namespace modSubstanceWriter
