// The registry file reader: any bytes are read or refused without a fault, and whatever it reads
// is written so that reading it again gives the same keys and values, and writing that again the
// same text. A string value holds the bytes it was read with, whatever their number: those that its
// text cannot hold are kept beside it.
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

// The same file with a type that no string has in place of each "hex(" type ("hex(2):" becomes
// "hex(102):"), so that the reader keeps the data of each such value as raw bytes.
QByteArray withRawTypes(const QByteArray& raw) {
    if (raw.startsWith("\xFF\xFE")) {
        QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2);
        text.replace(QStringLiteral("hex("), QStringLiteral("hex(10"), Qt::CaseInsensitive);
        return QByteArray("\xFF\xFE", 2) +
               QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        out.append(raw[i]);
        if (raw[i] == '(' && i >= 3 && QByteArray(raw.constData() + i - 3, 3).toLower() == "hex")
            out.append("10");
    }
    return out;
}

// Empty when each string value holds the bytes it was read with: in its text, or beside it where the
// text cannot hold them (an odd number of bytes, the text being what they read as); `raw` is the
// same file read by withRawTypes.
QString sameBytes(const RegistryStore::Content& read, const RegistryStore::Content& raw) {
    for (qsizetype k = 0; k < read.keys.size(); ++k) {
        const auto& key = read.keys[k];
        for (qsizetype i = 0; i < key.values.size(); ++i) {
            const RegValue& v = key.values[i];
            if (!RegValue::isStringType(v.type))
                continue;
            const QByteArray text(reinterpret_cast<const char*>(v.text.utf16()), v.text.size() * 2);
            if (!v.bytes.isEmpty() &&
                (v.bytes.size() % 2 == 0 || !v.bytes.startsWith(text) || v.bytes.size() != text.size() + 1))
                return QStringLiteral("key [%1\\%2]: %3").arg(key.hive, key.path, describe(v));
            // The same value read as raw bytes, where the file's change left its key and name alone.
            if (k >= raw.keys.size() || raw.keys[k].hive != key.hive || raw.keys[k].path != key.path ||
                i >= raw.keys[k].values.size())
                continue;
            const RegValue& bytes = raw.keys[k].values[i];
            if (bytes.name == v.name && !RegValue::isStringType(bytes.type) &&
                bytes.bytes != (v.bytes.isEmpty() ? text : v.bytes))
                return QStringLiteral("key [%1\\%2]: %3, as raw bytes %4")
                    .arg(key.hive, key.path, describe(v), describe(bytes));
        }
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    RegistryStore::Content read;
    if (!RegistryStore::parse(input, read, nullptr))
        return 0;
    RegistryStore::Content raw;
    if (RegistryStore::parse(withRawTypes(input), raw, nullptr)) {
        const QString lost = sameBytes(read, raw);
        FUZZ_CHECK(lost.isEmpty(), lost);
    }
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
