// The version-resource reader over any file: it answers a block with the right signature or none.
#include "FuzzSupport.h"
#include "platform/VersionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path =
        FuzzSupport::writeScratch(QStringLiteral("program.exe"), FuzzSupport::bytes(data, size));
    const FixedFileInfo info = VersionResource::read(path);
    FUZZ_CHECK(info.signature == 0 || info.signature == VersionResource::fixedSignature,
               QString::number(info.signature, 16));
    FUZZ_CHECK(info.signature == 0 || info.strucVersion == VersionResource::fixedStrucVersion,
               QString::number(info.strucVersion, 16));
    return 0;
}
