/*
 * Builds schema 232's profile from a copy of schema 233's, once, on the first request.
 */
#include "productdb/clsDB232.h"

#include "productdb/clsDB233.h"

namespace {

WriterProfile makeProfile() {
    WriterProfile p = clsDB233::schemaProfile();
    p.schema = 232;
    p.assignmentsCounted = false;
    // A list of any length other than six brings no ATK rows.
    p.atk.listSize = 6;
    p.atk.sourcesOfSupply = false;
    // The ATK rows are then written before the first substance's assignments, uncounted, and the
    // windows are not let run.
    p.atk.withFirstSubstance = true;
    p.sequenceFields = {"SqzNr", "Bezeichnung"};
    return p;
}

} // namespace

const WriterProfile& clsDB232::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB232::clsDB232() : ProductDBWriter(schemaProfile()) {}
