#include "platform/VersionResource.h"
#include "builders/VersionFileBuilder.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using VFB = VersionFileBuilder;

class VersionResourceTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("f%1.exe").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(VersionResourceTest, FindsTheFirstValidBlockAfterTheKey) {
    struct Case {
        const char* what;
        QByteArray content;
        quint32 ms;
        quint32 ls;
    };
    const QByteArray good = VFB::block(5, 6, 10, 3);
    const QByteArray badSignature = VFB::block(9, 9, 9, 9, 0xFEEF04BC);
    const QByteArray badStructure = VFB::block(9, 9, 9, 9, 0xFEEF04BD, 0x00020000);
    const Case cases[] = {
        {"block inside a file", VFB::file(good), 0x00050006, 0x000A0003},
        {"block at an odd offset", VFB::file(good, 1027), 0x00050006, 0x000A0003},
        {"block at the start", good, 0x00050006, 0x000A0003},
        {"a key without a record, then a block", VFB::file(badSignature + good), 0x00050006, 0x000A0003},
        {"wrong structure version, then a block", VFB::file(badStructure + good), 0x00050006, 0x000A0003},
        {"two blocks: the first counts", VFB::file(VFB::block(1, 2, 3, 4) + good), 0x00010002, 0x00030004},
        {"wrong signature only", VFB::file(badSignature), 0, 0},
        {"cut off after the key", VFB::file(good).left(1024 + 60), 0, 0},
        {"no block", QByteArray(4096, 'x'), 0, 0},
        {"empty file", QByteArray(), 0, 0},
    };
    for (const Case& c : cases) {
        const FixedFileInfo info = VersionResource::read(write(c.content));
        EXPECT_EQ(info.fileVersionMS, c.ms) << c.what;
        EXPECT_EQ(info.fileVersionLS, c.ls) << c.what;
        EXPECT_EQ(info.signature, c.ms ? VersionResource::fixedSignature : 0u) << c.what;
    }
}

TEST_F(VersionResourceTest, MissingFileGivesZeros) {
    const FixedFileInfo info = VersionResource::read(dir.filePath(QStringLiteral("missing.exe")));
    EXPECT_EQ(info.signature, 0u);
    EXPECT_EQ(info.fileVersionMS, 0u);
    EXPECT_EQ(VersionResource::read(dir.path()).fileVersionMS, 0u);
}

// Only a regular file is looked through, and only its first kScannedBytes: a pipe with or without a
// writer is not waited for, a device of endless zeros and a folder give zeros, and a block beyond the
// window of a file larger than it is not found, while one within it is. The cases run in a process of
// their own with a watchdog and little memory to spare.
TEST_F(VersionResourceTest, OnlyTheFirstPartOfARegularFileIsLookedThrough) {
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        const QByteArray good = VFB::block(5, 6, 10, 3);
        // A sparse file beyond the window with the block at `offset`.
        const auto largeWithBlockAt = [&](qint64 offset) {
            return [&good, offset](const QString& path) {
                QFile f(path);
                return OddFiles::sparseFile(path, VersionResource::kScannedBytes + 4096) &&
                       f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(good) == good.size();
            };
        };
        OddFiles odd;
        struct Case {
            const char* what;
            std::function<bool(const QString&)> make;
            quint32 ms;
        };
        QList<Case> cases = {
            {"a file beyond the window, its block at the start", largeWithBlockAt(0), 0x00050006},
            {"a file beyond the window, its block within it at its end",
             largeWithBlockAt(VersionResource::kScannedBytes - good.size()), 0x00050006},
            {"a file beyond the window, its block just beyond it",
             largeWithBlockAt(VersionResource::kScannedBytes - good.size() + 1), 0},
        };
        // A file beyond the window is looked through, not refused: the rows above stand for it.
        for (const OddFiles::Kind& kind : odd.kinds(VersionResource::kScannedBytes)) {
            if (kind.cause != Cause::kTooLarge)
                cases.append({kind.what, kind.make, 0});
        }
        for (const Case& c : cases) {
            const QString path = dir.filePath(QStringLiteral("f%1.exe").arg(++count));
            if (!c.make(path)) {
                faults << QStringLiteral("%1: not made").arg(c.what);
                continue;
            }
            const FixedFileInfo info = VersionResource::read(path);
            if (info.fileVersionMS != c.ms)
                faults << QStringLiteral("%1: %2").arg(c.what).arg(info.fileVersionMS, 8, 16, QChar(u'0'));
        }
    });
}

TEST(OwnVersionResource, EveryExecutableCarriesTheProgramVersion) {
    const FixedFileInfo info = VersionResource::read(QStringLiteral("/proc/self/exe"));
    EXPECT_EQ(info.signature, VersionResource::fixedSignature);
    EXPECT_EQ(info.fileVersionMS, 0x00050006u);
    EXPECT_EQ(info.fileVersionLS, 0u);
}

} // namespace
