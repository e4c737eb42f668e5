// The main of every test program: GoogleTest with GoogleMock, and for each test a fresh folder of its
// own for Qt's user settings, so that no test finds what another kept there and none writes into the
// home of whoever runs the tests.
#include "support/QtSettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <memory>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the folder of the test that runs, for a test program that a test starts anew.
constexpr const char* kTestsFolder = "TALVO_TEST_QT_SETTINGS";

QString folderTemplate() {
    return QDir::tempPath() + QStringLiteral("/talvo-tests-qt-XXXXXX");
}

class OwnQtSettings : public ::testing::EmptyTestEventListener {
public:
    // `between`: the folder for what Qt writes outside a test (before the first, after the last).
    explicit OwnQtSettings(QString between) : m_between(std::move(between)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        m_test = std::make_unique<QTemporaryDir>(folderTemplate());
        useFolder(m_test->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Pointed elsewhere first, so that nothing Qt writes later makes the test's folder anew.
        useFolder(m_between);
        m_test.reset();
    }

    static void useFolder(const QString& folder) {
        QtSettingsFolder::use(folder);
        qputenv(kTestsFolder, QFile::encodeName(folder));
    }

private:
    QString m_between;
    std::unique_ptr<QTemporaryDir> m_test;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // A test program that a test runs anew (as GoogleTest runs a death test) often ends at once, with no
    // chance to remove folders of its own: it keeps Qt's settings in the folder of the test that ran it,
    // where it may write there.
    const QByteArray testsFolder = qgetenv(kTestsFolder);
    if (!testsFolder.isEmpty() && ::access(testsFolder.constData(), W_OK | X_OK) == 0) {
        QtSettingsFolder::use(QFile::decodeName(testsFolder));
        // Nor can it remove the machine roots and other temporary folders it made: they are made in
        // that folder too, which the test removes as it ends. Another user the test acts as may pass
        // through it, and make temporary files beside them as in the system's temporary folder.
        const QByteArray temporary = testsFolder + "/tmp";
        if ((::mkdir(temporary.constData(), 0700) == 0 || errno == EEXIST) &&
            ::chmod(testsFolder.constData(), 0711) == 0 && ::chmod(temporary.constData(), 01777) == 0) {
            qputenv("TMPDIR", temporary);
            // Qt's runtime folder then goes there too, for whichever user the test acts as.
            qunsetenv("XDG_RUNTIME_DIR");
        }
        return RUN_ALL_TESTS();
    }
    const QTemporaryDir between(folderTemplate());
    OwnQtSettings::useFolder(between.path());
    // Where the system names no runtime folder, Qt makes one of its own in the temporary folder and
    // keeps it: here it is the run's and goes with it.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QFile::encodeName(between.path()) + "/runtime";
        if (::mkdir(runtime.constData(), 0700) == 0)
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* ownSettings = new OwnQtSettings(between.path());
    listeners.Append(ownSettings);
    const int result = RUN_ALL_TESTS();
    delete listeners.Release(ownSettings);
    return result;
}
