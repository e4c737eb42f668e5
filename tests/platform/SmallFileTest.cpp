#include "platform/SmallFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class SmallFileTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QString pipe() {
        const QString path = dir.filePath("pipe");
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QTemporaryDir dir;
};

// A regular file is read whole up to the bound; one beyond it, a device (endless zeros), a pipe that
// no one writes (it is not waited for) and a missing file are unreadable, each with why.
TEST_F(SmallFileTest, OnlyARegularFileUpToTheBoundIsRead) {
    const struct Case {
        const char* what;
        QString path;
        std::optional<QByteArray> bytes;
        QString why;
    } cases[] = {
        {"a small file", write("a.inf", "[update]"), QByteArray("[update]"), ""},
        {"a file as large as the bound", write("b.inf", QByteArray(16, 'x')), QByteArray(16, 'x'), ""},
        {"an empty file", write("c.inf", ""), QByteArray(""), ""},
        {"a file one byte beyond the bound", write("d.inf", QByteArray(17, 'x')), std::nullopt,
         "it holds more than 16 bytes"},
        {"a device of endless zeros", "/dev/zero", std::nullopt, "it is no regular file"},
        {"a pipe that no one writes", pipe(), std::nullopt, "it is no regular file"},
        {"a missing file", dir.filePath("fehlt.inf"), std::nullopt, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmallFile::Contents byPath = SmallFile::read(c.path, 16);
        EXPECT_EQ(byPath.bytes, c.bytes);
        EXPECT_EQ(byPath.why, c.why);
        // The same for a file the caller opened (a pipe is left out: opening it would wait).
        QFile opened(c.path);
        if (c.path.endsWith("pipe") || !opened.open(QIODevice::ReadOnly))
            continue;
        const SmallFile::Contents byFile = SmallFile::read(opened, 16);
        EXPECT_EQ(byFile.bytes, c.bytes);
        EXPECT_EQ(byFile.why, c.why);
    }
}

} // namespace
