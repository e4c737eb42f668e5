#include "platform/InstanceLock.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class InstanceLockTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("TalvoUpdate.lock"); }
    QTemporaryDir dir;
};

TEST_F(InstanceLockTest, OnlyAHolderThatStillHoldsItKeepsAnotherOut) {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    {
        InstanceLock first(path());
        ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
        EXPECT_TRUE(first.isHeld());
        EXPECT_EQ(readFile(path()), pid);
        InstanceLock second(path());
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
        EXPECT_FALSE(second.isHeld());
        first.release();
        // The file stays, without a number, so that taking it again needs no space.
        EXPECT_EQ(readFile(path()), "");
        EXPECT_EQ(second.tryTake(), InstanceLock::Result::Taken);
    }
    // A file that an ended instance left, with its number or in an older program's form, holds nothing.
    for (const QByteArray& left : {QByteArray("999999\n"), QByteArray("4242\nTalvoUpdate\nhost\n")}) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(left);
        f.close();
        InstanceLock lock(path());
        EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken) << left.constData();
        EXPECT_EQ(readFile(path()), pid);
        EXPECT_TRUE(lock.failure().isEmpty());
    }
}

TEST_F(InstanceLockTest, AFullDiskCostsTheNumberNotTheLock) {
    QFile::remove(path());
    FullDisk disk(0);
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Taken);
    EXPECT_EQ(lock.failure(), "write \"" + path() + "\": No space left on device");
    EXPECT_EQ(readFile(path()), "");
    InstanceLock other(path());
    EXPECT_EQ(other.tryTake(), InstanceLock::Result::HeldByAnother);
}

TEST_F(InstanceLockTest, ALockThatCannotBeTestedSaysWhy) {
    ASSERT_TRUE(QDir().mkpath(path()));
    InstanceLock lock(path());
    EXPECT_EQ(lock.tryTake(), InstanceLock::Result::Failed);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.failure(), "open \"" + path() + "\": Is a directory");
}

} // namespace
