#include "core/modFileVersion.h"
#include "builders/TestRoot.h"
#include "builders/VersionFileBuilder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using VFB = VersionFileBuilder;

TEST(FileVersionNumber, ComputesTheComparableNumber) {
    TestRoot root;
    struct Case {
        quint16 major, minor, build, revision;
        qint64 expected;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 100010000},
        {5, 6, 10, 0, 500715360}, // build and revision are one field: 10 × 65536
        {5, 6, 0, 3, 500060003},
        {5, 40000, 0, 0, 1000000000}, // a minor part above 32768 raises the major part
        {5, 32768, 0, 0, 927680000},  // exactly half: to the even neighbour, 6
        {4, 32768, 0, 0, 727680000},  // exactly half: to the even neighbour, 4
        {22, 0, 0, 0, 2200000000},    // beyond 32 bits, without a fault
        {21, 9999, 65535, 65535, 6494957295},
        {1, 0, 65535, 65535, 4394967295},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("C:\\Prog\\p%1.exe").arg(++n);
        root.writeFile(path, VFB::file(VFB::block(c.major, c.minor, c.build, c.revision)));
        EXPECT_EQ(modFileVersion::fileVersionNumber(path), c.expected)
            << c.major << "." << c.minor << "." << c.build << "." << c.revision;
    }
}

TEST(FileVersionNumber, NoVersionResourceGivesZero) {
    TestRoot root;
    root.writeFile("C:\\Prog\\plain.exe", QByteArray(2048, 'x'));
    for (const QString& path : QStringList{"C:\\Prog\\plain.exe", "C:\\Prog\\missing.exe", "C:\\Prog", ""})
        EXPECT_EQ(modFileVersion::fileVersionNumber(path), 0) << path.toStdString();
    EXPECT_EQ(modFileVersion::readVersionInfo("C:\\Prog\\plain.exe").signature, 0u);
}

TEST(FileVersionNumber, OurOwnProgramFileIsVersion56) {
    TestRoot root;
    // The program file in the program folder is a link to the running executable.
    ASSERT_TRUE(QFile::link(QFile::symLinkTarget("/proc/self/exe"),
                            root.native("C:\\Programme\\TalvoUpdate") + "/TalvoUpdate.exe"));
    EXPECT_EQ(modFileVersion::fileVersionNumber("C:\\Programme\\TalvoUpdate\\TalvoUpdate.exe"), 500060000);
    const FixedFileInfo info = modFileVersion::readVersionInfo("C:\\Programme\\TalvoUpdate\\TalvoUpdate.exe");
    EXPECT_EQ(info.fileVersionMS >> 16, 5u);
    EXPECT_EQ(info.fileVersionMS & 0xFFFF, 6u);
}

// The version lies at the start of the program file, so reading it reads no more than the file's
// first page: that page alone, copied, holds it.
TEST(FileVersionNumber, OurVersionLiesInTheFirstPageOfTheProgramFile) {
    TestRoot root;
    for (const QString& program : {QFile::symLinkTarget("/proc/self/exe"), QStringLiteral(TALVO_PROGRAM)}) {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << program.toStdString();
        root.writeFile("C:\\Prog\\head.exe", file.read(4096));
        EXPECT_EQ(modFileVersion::fileVersionNumber("C:\\Prog\\head.exe"), 500060000)
            << program.toStdString();
    }
}

} // namespace
