// Dates read from the texts of database fields: any text gives the date and time that Qt's general
// parser finds in it in one of the two stored forms ("yyyy-MM-dd HH:mm:ss", then "yyyy-MM-dd"), or
// no date where that parser finds none. The general parser reads local time, so the process runs in
// a zone without daylight-saving time, where every such time exists.
#include "FuzzSupport.h"
#include "db/Value.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC0", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QDateTime read = Value::parseDate(text);

    const QString trimmed = text.trimmed();
    QDateTime general = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!general.isValid())
        general = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    FUZZ_CHECK(read.isValid() == general.isValid(), text);
    if (read.isValid()) {
        FUZZ_CHECK(read.date() == general.date() && read.time() == general.time(), text);
        FUZZ_CHECK(read.timeSpec() == Qt::UTC, text);
    }
    return 0;
}
