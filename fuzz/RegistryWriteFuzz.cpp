// The registry writer with any key, value name and value: a write either fails and leaves a
// readable file, or succeeds and a fresh reader finds the value exactly as it was written. A string
// value may come as a read gives it, with its bytes beside its text (any number of them, and a text
// that may or may not still be what they read as): its bytes are kept while the text cannot hold them
// and still reads as them.
#include "FuzzSupport.h"
#include "platform/RegistryStore.h"

#include <QFile>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Names come as UTF-8 or, to reach every UTF-16 unit (lone surrogates included), as UTF-16.
QString text(FuzzedDataProvider& input) {
    const bool utf16 = input.ConsumeBool();
    const std::string raw = input.ConsumeRandomLengthString(200);
    if (utf16)
        return RegValue::textOf(QByteArray::fromStdString(raw));
    return QString::fromStdString(raw);
}

QString describe(const RegValue& v) {
    return QStringLiteral("name \"%1\" (%2) type %3 text \"%4\" (%5) bytes %6")
        .arg(v.name,
             QString::fromLatin1(
                 QByteArray(reinterpret_cast<const char*>(v.name.utf16()), v.name.size() * 2).toHex()))
        .arg(v.type)
        .arg(v.text,
             QString::fromLatin1(
                 QByteArray(reinterpret_cast<const char*>(v.text.utf16()), v.text.size() * 2).toHex()),
             QString::fromLatin1(v.bytes.toHex()));
}

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no file>");
}

void checkReadable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    RegistryStore::Content content;
    QString why;
    FUZZ_CHECK(RegistryStore::parse(f.readAll(), content, &why), why + u'\n' + fileText(path));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const RegHive hive = input.ConsumeBool() ? RegHive::CurrentUser : RegHive::LocalMachine;
    const QString key = text(input);
    RegValue value;
    value.name = text(input);
    static constexpr quint32 kTypes[] = {RegValue::Sz,     RegValue::ExpandSz, RegValue::MultiSz,
                                         RegValue::Binary, RegValue::Dword,    RegValue::None};
    value.type = input.ConsumeBool() ? input.ConsumeIntegral<quint32>() : input.PickValueInArray(kTypes);
    const bool stringType = RegValue::isStringType(value.type);
    const bool withBytes = stringType && input.ConsumeBool();
    if (!stringType || withBytes)
        value.bytes = QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
    if (stringType)
        value.text = withBytes && input.ConsumeBool() ? RegValue::textOf(value.bytes) : text(input);
    // What the write keeps: a string's bytes only while they are its data, read as the store reads
    // them (a leading U+FEFF is a unit of the text, no byte-order mark).
    RegValue expected = value;
    if (stringType && (value.bytes.size() % 2 == 0 || RegValue::textOf(value.bytes) != value.text))
        expected.bytes.clear();

    const QString path = FuzzSupport::scratchFolder() + QStringLiteral("/registry.reg");
    QFile::remove(path);
    if (!RegistryStore(path).setValue(hive, key, value)) {
        checkReadable(path);
        return 0;
    }
    checkReadable(path);
    const RegistryStore reader(path);
    const std::optional<RegValue> back = reader.value(hive, key, value.name);
    FUZZ_CHECK(back.has_value(),
               QStringLiteral("key \"%1\", %2 not found in\n%3").arg(key, describe(value), fileText(path)));
    FUZZ_CHECK(*back == expected,
               QStringLiteral("key \"%1\": wrote %2, read %3").arg(key, describe(value), describe(*back)));
    return 0;
}
