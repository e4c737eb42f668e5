#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh machine root in a temporary folder, made the process's root for the test's lifetime:
// drive C with the program folder and the Windows, system and temporary folders.
class TestRoot {
public:
    TestRoot();
    // A machine root in a given folder that stays when the object goes (the demo machine).
    explicit TestRoot(const QString& folder);
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    QString dir() const { return m_path; }
    QString registryFile() const;
    // The native path of a Windows path inside this root.
    QString native(const QString& windowsPath) const;
    // Writes a file (and its folders) at a Windows path; answers the native path.
    QString writeFile(const QString& windowsPath, const QByteArray& content) const;
    QString makeDir(const QString& windowsPath) const;

private:
    void prepare();

    std::unique_ptr<QTemporaryDir> m_temp; // none for a given folder
    QString m_path;
    QByteArray m_oldEnv;
    bool m_hadEnv;
};
