// The INI reader over any file: the first line of the input is the section, the second the key,
// the rest the file. The answer always fits the buffer size, and the file read from its path gives
// what its contents give.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const qsizetype sectionEnd = input.indexOf('\n');
    const qsizetype keyEnd = sectionEnd < 0 ? -1 : input.indexOf('\n', sectionEnd + 1);
    if (keyEnd < 0)
        return 0;
    const QString section = QString::fromUtf8(input.left(sectionEnd));
    const QString key = QString::fromUtf8(input.mid(sectionEnd + 1, keyEnd - sectionEnd - 1));
    const QByteArray contents = input.mid(keyEnd + 1);
    const QString path = FuzzSupport::writeScratch(QStringLiteral("file.ini"), contents);
    for (const int bufferSize : {0, 1, 2, 260, 4096}) {
        const QString value =
            IniFile::readString(path, section, key, QStringLiteral("default  "), bufferSize);
        FUZZ_CHECK(value.size() <= qMax(0, bufferSize - 1),
                   QStringLiteral("size %1: \"%2\"").arg(bufferSize).arg(value));
        FUZZ_CHECK(
            value == IniFile::readStringFrom(contents, section, key, QStringLiteral("default  "), bufferSize),
            QStringLiteral("size %1: the path and the contents differ").arg(bufferSize));
    }
    return 0;
}
