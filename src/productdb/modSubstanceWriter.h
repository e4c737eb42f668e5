#pragma once

#include "updatedb/UpdDBReader.h"

class ProductDBWriter;

// The substance step: substances with their files, their category assignments (an unassigned
// substance numbered 400000 or more goes into the update's own category), the change log where the
// schema has one, and the ATK records with ingredients, details, groups, recipe remarks and, where
// the schema has them, sources of supply; the schema's profile says from which list the ATK rows
// are taken, where they are written and which rows count for the batch commit.
namespace modSubstanceWriter {

bool addSubstanz(ProductDBWriter& w, const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                 bool overwritedb, bool overwritefile, const QString& upd_name);

// The name of the category of an update's unassigned substances, at most 50 characters.
QString automaticCategoryName(const QString& upd_name);

} // namespace modSubstanceWriter
