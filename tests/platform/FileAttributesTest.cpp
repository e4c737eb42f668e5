/*
 * Tests FileAttributes against a file in a temporary folder. Each test checks the user.DOSATTRIB
 * extended attribute and the write permission bits directly, and compares them with what read
 * returns. Read-only is expected only in the permission bits and the other flags only in the
 * attribute, which is removed once no flag is left. The fixture skips every test whose folder
 * refuses user extended attributes.
 */
#include "platform/FileAttributes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

class FileAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("f.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The probe attribute is removed again, so each test starts from a file with no
        // attributes; GTEST_SKIP ends the test without running its body.
        if (::setxattr(raw(), "user.test", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder has no user extended attributes";
        ::removexattr(raw(), "user.test");
    }
    // The encoded name is kept in the member encoded, so the returned pointer stays valid until
    // the next call; a local QByteArray would be freed on return.
    const char* raw() {
        encoded = QFile::encodeName(path);
        return encoded.constData();
    }
    // Returns the raw bytes of user.DOSATTRIB, or an empty array once getxattr fails, as it does
    // when the attribute is absent or longer than the 64-byte buffer.
    QByteArray xattr() {
        char buf[64];
        const ssize_t n = ::getxattr(raw(), "user.DOSATTRIB", buf, sizeof buf);
        return n < 0 ? QByteArray() : QByteArray(buf, n);
    }

    QTemporaryDir dir;
    QString path;
    QByteArray encoded;
};

TEST_F(FileAttributesTest, WritesSambaTextFormAndReadsItBack) {
    using FA = FileAttributes;
    ASSERT_TRUE(FA::write(path, FA::ReadOnly | FA::Hidden | FA::Archive));
    EXPECT_EQ(xattr(), QByteArray("0x22", 5)); // with Samba's terminating NUL; read-only is not stored
    struct stat st;
    ASSERT_EQ(::stat(raw(), &st), 0);
    // Read-only shows here as no write bit left for user, group or other.
    EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
    EXPECT_EQ(FA::read(path), FA::ReadOnly | FA::Hidden | FA::Archive);

    // Only the archive attribute left: the file is writable again.
    ASSERT_TRUE(FA::write(path, FA::Archive));
    EXPECT_EQ(FA::read(path), quint32(FA::Archive));
    ASSERT_EQ(::stat(raw(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    // Nothing left: the attribute goes away.
    ASSERT_TRUE(FA::write(path, 0));
    EXPECT_TRUE(xattr().isEmpty());
    EXPECT_EQ(FA::read(path), 0u);
}

TEST_F(FileAttributesTest, ReadsWhatSambaWrites) {
    struct Case {
        QByteArray stored;
        quint32 expected;
    };
    const Case cases[] = {
        {QByteArray("0x2", 4), FileAttributes::Hidden},
        {QByteArray("0x27"), FileAttributes::Hidden | FileAttributes::System | FileAttributes::Archive},
        // The binary form begins with the same text, then its own fields.
        {QByteArray("0x20\0\x03\0\x03\0\0\0", 12), FileAttributes::Archive},
        // Read-only in the attribute does not count: the write permission says it.
        {QByteArray("0x1", 4), 0},
        {QByteArray("junk"), 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::setxattr(raw(), "user.DOSATTRIB", c.stored.constData(), c.stored.size(), 0), 0);
        EXPECT_EQ(FileAttributes::read(path), c.expected) << c.stored.toStdString();
    }
}

TEST_F(FileAttributesTest, MissingPathHasNoAttributes) {
    const QString missing = dir.filePath(QStringLiteral("none"));
    EXPECT_FALSE(FileAttributes::read(missing).has_value());
    EXPECT_FALSE(FileAttributes::write(missing, 0));
    // A folder reads as Directory even though no attribute was stored on it.
    EXPECT_EQ(FileAttributes::read(dir.path()), quint32(FileAttributes::Directory));
}

} // namespace
