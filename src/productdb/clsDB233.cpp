/*
 * Builds schema 233's profile from a copy of schema 234's, once, on the first request.
 */
#include "productdb/clsDB233.h"

#include "productdb/clsDB234.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB234::schemaProfile();
    p.schema = 233;
    p.categoryAutoSort = false;
    p.substanceChangeLog = false;
    // The ATK rows come from a list of seven, with the first of them at position 1.
    p.atk.listSize = 7;
    p.atk.first = 1;
    p.strictNullOnlyWhileEqual = true;
    return p;
}

} // namespace

const WriterProfile& clsDB233::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB233::clsDB233() : ProductDBWriter(schemaProfile()) {}
