// A response's header block, as the transport merges it into its request: any bytes, read as
// Windows-1252 text, merged twice (a re-sent request meets its old answer), every name read back,
// then the digest test over the same bytes as body.
#include "FuzzSupport.h"
#include "online/clsWispQueue.h"
#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString block = Cp1252::toUnicode(input);
    clsWispQueue q;
    q.add(QStringLiteral("doc"), QString(), 1);
    q.setHeader(block);
    q.setHeader(block);
    const QString merged = q.header();
    // Every entry is a line of its own; a "Content-Type:" line without a value removes even the
    // entry the method set, so the block may be empty.
    FUZZ_CHECK(merged.isEmpty() || merged.endsWith(QStringLiteral("\r\n")), merged);
    for (const QString& line : block.split(QStringLiteral("\r\n")))
        q.header(line.section(u':', 0, 0).trimmed());
    q.header(QStringLiteral("HTTP"));
    q.setByteData(input);
    q.dataIntegrity();
    return 0;
}
