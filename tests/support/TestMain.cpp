// The main of every test program: GoogleTest with GoogleMock, and for each test a fresh folder of its
// own for Qt's user settings, so that no test finds what another kept there and none writes into the
// home of whoever runs the tests.
#include "support/QtSettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <memory>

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
        return RUN_ALL_TESTS();
    }
    const QTemporaryDir between(folderTemplate());
    OwnQtSettings::useFolder(between.path());
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* ownSettings = new OwnQtSettings(between.path());
    listeners.Append(ownSettings);
    const int result = RUN_ALL_TESTS();
    delete listeners.Release(ownSettings);
    return result;
}
