// The ANSI code page both ways: every byte string comes back unchanged through Unicode, and a text
// becomes one byte per character and is stable after one pass.
#include "FuzzSupport.h"
#include "platform/Cp1252.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray raw = FuzzSupport::bytes(data, size);
    const QString decoded = Cp1252::toUnicode(raw);
    FUZZ_CHECK(decoded.size() == raw.size(), decoded);
    FUZZ_CHECK(Cp1252::fromUnicode(decoded) == raw, QString::fromLatin1(raw.toHex()));

    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    const QByteArray encoded = Cp1252::fromUnicode(text);
    FUZZ_CHECK(encoded.size() == text.toUcs4().size(), text);
    const QString once = Cp1252::roundTrip(text);
    FUZZ_CHECK(Cp1252::roundTrip(once) == once, text);
    return 0;
}
