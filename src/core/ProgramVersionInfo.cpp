// The program's own version resource: a genuine VS_VERSIONINFO block with its fixed version record,
// so that the version reader that reads the products' program files reads ours too. Every
// executable of the project links it (see CMakeLists.txt: the linker is told to keep the symbol).

#include "core/AppInfo.h"
#include "platform/VersionResource.h"

#include <cstdint>

struct VersionInfoBlock {
    std::uint16_t length;
    std::uint16_t valueLength;
    std::uint16_t type;
    char16_t key[16];
    std::uint16_t padding;
    FixedFileInfo value;
};
static_assert(sizeof(VersionInfoBlock) == 92);

namespace {

constexpr std::uint32_t kVersionMS = AppInfo::versionMajor << 16 | AppInfo::versionMinor;
constexpr std::uint32_t kVersionLS = AppInfo::versionBuild << 16 | AppInfo::versionRevision;

} // namespace

// The block travels as an ELF note, which the linker puts at the start of the file with the other notes:
// the reader, which looks for the block from the start, then reads no more than the file's first
// page, where it would otherwise scan the whole program up to its data.
struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descriptionSize;
    std::uint32_t type;
    char name[8];
    VersionInfoBlock block;
};
static_assert(sizeof(VersionNote) == 112);

// File OS VOS_NT_WINDOWS32 (0x40004), file type VFT_APP (1).
extern "C" {
__attribute__((used, retain, aligned(4),
               section(".note.talvo.version"))) extern const VersionNote talvo_version_info = {
    sizeof("Talvo"),
    sizeof(VersionInfoBlock),
    1,
    "Talvo",
    {
        sizeof(VersionInfoBlock),
        sizeof(FixedFileInfo),
        0,
        u"VS_VERSION_INFO",
        0,
        {VersionResource::fixedSignature, VersionResource::fixedStrucVersion, kVersionMS, kVersionLS,
         kVersionMS, kVersionLS, 0x3F, 0, 0x40004, 1, 0, 0, 0},
    },
};
}
