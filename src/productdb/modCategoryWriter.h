#pragma once

#include "platform/RowSet.h"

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

} // namespace modCategoryWriter
