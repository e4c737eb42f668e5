/*
 * Builds schema 231's profile from a copy of schema 232's, once, on the first request.
 */
#include "productdb/clsDB231.h"

#include "productdb/clsDB232.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB232::schemaProfile();
    p.schema = 231;
    p.categoryPosition = QStringLiteral("Index");
    // A substance category then keeps the position it brings, and no sibling is moved.
    p.substancePlacement = false;
    // Only an exact "Farbkennung" target goes; the other entry fields keep their order.
    p.recipeDetailFields.removeIf(
        [](const modWriterRules::FieldCopy& f) { return f.target == u"Farbkennung"; });
    return p;
}

} // namespace

const WriterProfile& clsDB231::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB231::clsDB231() : ProductDBWriter(schemaProfile()) {}
