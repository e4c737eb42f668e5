// The registry file reader: any bytes are read or refused without a fault, and whatever it reads
// is written so that reading it again gives the same keys and values, and writing that again the
// same text.
#include "FuzzSupport.h"
#include "platform/RegistryStore.h"

namespace {

QString describe(const RegValue& v) {
    return QStringLiteral("name \"%1\" type %2 text \"%3\" bytes %4")
        .arg(v.name)
        .arg(v.type)
        .arg(v.text, QString::fromLatin1(v.bytes.toHex()));
}

QString sameContent(const RegistryStore::Content& a, const RegistryStore::Content& b) {
    if (a.keys.size() != b.keys.size())
        return QStringLiteral("%1 keys, then %2").arg(a.keys.size()).arg(b.keys.size());
    for (qsizetype k = 0; k < a.keys.size(); ++k) {
        const auto& x = a.keys[k];
        const auto& y = b.keys[k];
        if (x.hive != y.hive || x.path != y.path)
            return QStringLiteral("key [%1\\%2], then [%3\\%4]").arg(x.hive, x.path, y.hive, y.path);
        if (x.values.size() != y.values.size())
            return QStringLiteral("key [%1\\%2]: %3 values, then %4")
                .arg(x.hive, x.path)
                .arg(x.values.size())
                .arg(y.values.size());
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            const RegValue& p = x.values[v];
            const RegValue& q = y.values[v];
            if (p.name != q.name || p.type != q.type || p.text != q.text || p.bytes != q.bytes)
                return QStringLiteral("key [%1\\%2]: %3, then %4")
                    .arg(x.hive, x.path, describe(p), describe(q));
        }
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryStore::Content read;
    if (!RegistryStore::parse(FuzzSupport::bytes(data, size), read, nullptr))
        return 0;
    const QByteArray written = RegistryStore::serialize(read);
    RegistryStore::Content reread;
    QString why;
    FUZZ_CHECK(RegistryStore::parse(written, reread, &why),
               why + QStringLiteral("\nwritten:\n") + QString::fromUtf8(written));
    const QString difference = sameContent(read, reread);
    FUZZ_CHECK(difference.isEmpty(), difference);
    FUZZ_CHECK(RegistryStore::serialize(reread) == written, QString::fromUtf8(written));
    return 0;
}
