/*
 * Makes a folder the process's machine root for the object's lifetime. prepare saves TALVO_ROOT,
 * points it and MachineRoot at the folder, and creates the base folders of drive C. The destructor
 * resets MachineRoot's root to an empty string and restores the variable or unsets it.
 */
#include "builders/TestRoot.h"

#include "platform/MachineRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TestRoot::TestRoot()
    : m_temp(std::make_unique<QTemporaryDir>()), m_path(m_temp->path()),
      m_hadEnv(qEnvironmentVariableIsSet("TALVO_ROOT")) {
    // Throwing here comes before prepare, so the environment and MachineRoot stay untouched.
    if (!m_temp->isValid())
        throw std::runtime_error("cannot create a temporary machine root");
    prepare();
}

TestRoot::TestRoot(const QString& folder)
    : m_path(QDir(folder).absolutePath()), m_hadEnv(qEnvironmentVariableIsSet("TALVO_ROOT")) {
    prepare();
}

void TestRoot::prepare() {
    m_oldEnv = qgetenv("TALVO_ROOT");
    // The variable holds the path in the file system's encoding.
    qputenv("TALVO_ROOT", QFile::encodeName(dir()));
    MachineRoot::setRootDir(dir());
    for (const char* folder :
         {"drive_c/Programme/TalvoUpdate", "drive_c/Windows/System32", "drive_c/Windows/Temp"})
        QDir(dir()).mkpath(QString::fromLatin1(folder));
}

TestRoot::~TestRoot() {
    MachineRoot::setRootDir(QString());
    if (m_hadEnv)
        qputenv("TALVO_ROOT", m_oldEnv);
    else
        qunsetenv("TALVO_ROOT");
}

QString TestRoot::registryFile() const {
    return dir() + QStringLiteral("/registry.reg");
}

QString TestRoot::native(const QString& windowsPath) const {
    return MachineRoot::toNative(windowsPath);
}

QString TestRoot::writeFile(const QString& windowsPath, const QByteArray& content) const {
    const QString path = native(windowsPath);
    // Parent folders are created first, so a file can be written into folders that do not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
    return path;
}

QString TestRoot::makeDir(const QString& windowsPath) const {
    const QString path = native(windowsPath);
    QDir().mkpath(path);
    return path;
}
