#include "platform/QtState.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include "support/FileIdentity.h"
#include "support/PipeWatchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder by name, hidden ones too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What the run leaves of Qt's state, written back into the kept folder (there with a state of its own,
// or missing) at the end: a state beyond the bound the kept file's reader keeps is refused before
// anything is made or written, named by the kept file; a state the end cannot read back is refused,
// named by the run's file; either is said once, and the kept folder stays as it was. A state of exactly
// the bound goes back, making the folder where it is missing.
TEST(QtStateTest, AStateGoesBackOnlyWhereItsReaderTakesItWholeAndElseSaysWhyOnce) {
    enum class Kept { Missing, State };
    const struct Row {
        const char* what;
        Kept kept;
        std::function<bool(const QString& runFile)> run; // what Qt leaves in the run's folder
        bool back;                                       // the kept file holds the run's state after
        int error;                                       // the cause said; 0: none
        bool namesRunFile;
    } rows[] = {
        {"one byte past the bound, the folder missing", Kept::Missing,
         [](const QString& file) { return writeFile(file, QByteArray(QtState::kBound + 1, 'x')); }, false,
         Cause::kPastReadBound, false},
        {"one byte past the bound over a kept state", Kept::State,
         [](const QString& file) { return writeFile(file, QByteArray(QtState::kBound + 1, 'x')); }, false,
         Cause::kPastReadBound, false},
        {"a FIFO", Kept::State,
         [](const QString& file) {
             return QFile::remove(file) && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
         },
         false, Cause::kNoRegularFile, true},
        {"more than is read of it", Kept::State,
         [](const QString& file) {
             return ::truncate(QFile::encodeName(file).constData(), QtState::kRunBound + 1) == 0;
         },
         false, Cause::kTooLarge, true},
        {"exactly the bound, the folder missing", Kept::Missing,
         [](const QString& file) { return writeFile(file, QByteArray(QtState::kBound, 'x')); }, true, 0,
         false},
        {"exactly the bound over a kept state", Kept::State,
         [](const QString& file) { return writeFile(file, QByteArray(QtState::kBound, 'x')); }, true, 0,
         false},
        {"nothing written in the run", Kept::Missing, [](const QString&) { return true; }, false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir machine;
        const QString folder = machine.path() + "/qt";
        const QString kept = folder + "/QtProject.conf";
        if (row.kept == Kept::State) {
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_TRUE(writeFile(kept, "[Andere]\nwert=1\n"));
        }
        const QByteArray identity = fileIdentity(kept);
        const QStringList before = entriesOf(machine.path());
        std::optional<QtState::Unkept> said;
        std::optional<QtState::Unkept> again;
        QString runFile;
        QByteArray runState;
        {
            QtState state(folder);
            ASSERT_FALSE(state.unkept().has_value());
            ASSERT_FALSE(state.runFolder().isEmpty());
            runFile = state.runFolder() + "/QtProject.conf";
            ASSERT_TRUE(row.run(runFile));
            // A pipe left there holds up no end: a reader that waits on it is released, and fails the row.
            std::unique_ptr<PipeWatchdog> watchdog;
            if (QFileInfo(runFile).isFile())
                runState = bytesOf(runFile);
            else
                watchdog = std::make_unique<PipeWatchdog>(runFile);
            said = state.writeBack();
            again = state.writeBack();
            if (watchdog) {
                EXPECT_FALSE(watchdog->stop());
            }
        }
        EXPECT_FALSE(again.has_value());
        if (row.error == 0) {
            EXPECT_FALSE(said.has_value())
                << said->path.toStdString() << ": " << Cause::text(said->error).toStdString();
        } else {
            EXPECT_TRUE(said.has_value());
            EXPECT_EQ(said.value_or(QtState::Unkept{}).error, row.error);
            EXPECT_EQ(said.value_or(QtState::Unkept{}).path, row.namesRunFile ? runFile : kept);
        }
        if (row.back) {
            EXPECT_EQ(bytesOf(kept), runState);
            EXPECT_EQ(entriesOf(folder), QStringList{"QtProject.conf"});
        } else {
            EXPECT_EQ(fileIdentity(kept), identity);
            EXPECT_EQ(entriesOf(machine.path()), before);
            if (row.kept == Kept::State) {
                EXPECT_EQ(bytesOf(kept), "[Andere]\nwert=1\n");
                EXPECT_EQ(entriesOf(folder), QStringList{"QtProject.conf"});
            }
        }
    }
}

} // namespace
