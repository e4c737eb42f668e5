/*
 * Builds schema 231's profile from a copy of schema 232's by renaming the category position and
 * dropping the entries' colour mark.
 */
#include "updatedb/clsUpdDB231.h"

#include "updatedb/clsUpdDB232.h"

namespace {

UpdDBProfile makeProfile() {
    UpdDBProfile p = clsUpdDB232::schemaProfile();
    const QString position = QStringLiteral("KatNr_Previous");
    const QString asIndex = QStringLiteral("KatNr_Previous AS [Index]");
    // The substance list then reads, for example, "..., KatNr_Parent, KatNr_Previous AS [Index],
    // EndKnoten, ...".
    p.substanceCategoryColumns.replace(position, asIndex);
    p.recipeCategoryColumns.replace(position, asIndex);
    p.entryStatement.replace(QStringLiteral(", Farbkennung"), QString());
    UpdDBProfile::removeFields(p.entryFields, {u"Farbkennung"});
    return p;
}

} // namespace

clsUpdDB231::clsUpdDB231() : UpdDBReader(schemaProfile()) {}

const UpdDBProfile& clsUpdDB231::schemaProfile() {
    static const UpdDBProfile profile = makeProfile();
    return profile;
}
