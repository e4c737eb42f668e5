#include "platform/VersionResource.h"
#include "builders/VersionFileBuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(OwnVersionResource, EveryExecutableCarriesTheProgramVersion) {
    const FixedFileInfo info = VersionResource::read(QStringLiteral("/proc/self/exe"));
    EXPECT_EQ(info.signature, VersionResource::fixedSignature);
    EXPECT_EQ(info.fileVersionMS, 0x00050006u);
    EXPECT_EQ(info.fileVersionLS, 0u);
}

} // namespace
