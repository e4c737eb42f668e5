/*
 * Builds schema 234's profile from a copy of schema 235's, with no recipe extra and no Parameter
 * step field.
 */
#include "updatedb/clsUpdDB234.h"

#include "updatedb/clsUpdDB235.h"

namespace {

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB235::schemaProfile();
    p.recipeExtra = nullptr;
    // Removes every field of that name.
    p.stepFields.removeIf([](const UpdDBProfile::Field& f) { return f.name == u"Parameter"; });
    return p;
}

} // namespace

clsUpdDB234::clsUpdDB234() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB234::schemaProfile() {
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
