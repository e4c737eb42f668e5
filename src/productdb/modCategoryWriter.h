#pragma once

#include "db/RowSet.h"

class ProductDBWriter;

// The category writers: each incoming category is found by its number or, without one, by its
// name (a new one numbered from 300000 on), written under the write rule, and placed among the
// children of its parent when it is new or has moved, the siblings at and after its position
// moving one place on. The schema's profile names the field the position comes in, and may have
// substance categories take it as it comes.
namespace modCategoryWriter {

// Answers -1, or the number of the last category that came without a number; 0 on failure.
qint32 addSubstanzKategorie(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);
// Answers -1 (also without a row set), 0 on failure.
qint32 addRezeptKategorie(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);

// The recipe tree of a schema whose categories keep their order as a chain (KatNr_Previous names
// the category before): each incoming category is found by its number as it comes, written under
// the write rule, and, when it is new or has moved, appended to the chain that begins at the
// predecessor it names (see CategoryChains). Faults pass on; answers -1.
qint32 addRezeptKategorieChained(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);

// The same chains for both trees where a category without a number (below 1) is found by its name,
// compared without regard to case, or numbered from 300000 on. The substance tree answers as
// addSubstanzKategorie and fails on any fault; the recipe tree answers -1 and lets faults pass.
qint32 addSubstanzKategorieInChains(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);
qint32 addRezeptKategorieInChains(ProductDBWriter& w, const RowSetPtr& Kategorie, bool overwritedb);

} // namespace modCategoryWriter
