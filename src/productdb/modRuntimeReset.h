#pragma once

class ProductDBWriter;

// How a product is made to rebuild its runtime data after an import: by emptying the runtime
// tables, or by its registry value "Reset". None of them raises; a step that fails is passed over.
// A "Reset" that the registry does not take is reported as a lost value (LostValues), unless it
// holds "1" from before.
namespace modRuntimeReset {

// Empties k1, s1, rk1 and r1; a table that is missing is passed over.
void emptyTables(ProductDBWriter& w);
// Sets "Reset" of Lumora Classic to "1"; when it does not read back as exactly "1" (the write was
// refused, and the value held something else or nothing), empties the tables as well.
void registryThenTables(ProductDBWriter& w);
// Sets "Reset" of Lumora Pro to "1"; the tables are never emptied.
void registryOnly(ProductDBWriter& w);

} // namespace modRuntimeReset
