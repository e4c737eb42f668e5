// The update service's list: any body splits into records or none, and every record kept is safe
// to use: a 32-bit id found again by look-up, a 32-digit hex digest, one plain file name that
// Windows could give a new file, and no id or file name twice.
#include "FuzzSupport.h"
#include "online/UpdateList.h"
#include "platform/Cp1252.h"
#include "platform/PathNames.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = Cp1252::toUnicode(FuzzSupport::bytes(data, size));
    const UpdateList list(body);
    FUZZ_CHECK(list.wellFormed() || list.records().isEmpty(), body);
    QSet<qint32> ids;
    QSet<QString> names;
    for (const UpdateListRecord& record : list.records()) {
        FUZZ_CHECK(record.count() == UpdateList::kFieldsPerRecord, body);
        FUZZ_CHECK(UpdateList::whyUnusable(record).isEmpty(), body);
        const std::optional<qint32> id = UpdateList::recordId(record);
        FUZZ_CHECK(id && list.find(*id) == &record, body);
        const QString name = record.value(QStringLiteral("filename"));
        FUZZ_CHECK(UpdateList::isPlainFileName(name) && PathNames::isWindowsName(name) &&
                       !name.contains(u'/') && !name.contains(u'\\'),
                   body);
        FUZZ_CHECK(!ids.contains(*id) && !names.contains(name.toLower()), body);
        ids.insert(*id);
        names.insert(name.toLower());
    }
    return 0;
}
