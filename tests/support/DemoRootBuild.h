#pragma once

#include <QString>
#include <QTemporaryDir>

// A demo machine root as ./run.sh builds it: the demo builder run on a folder "root" inside a
// temporary folder that goes with the object.
class DemoRootBuild {
public:
    DemoRootBuild(const QString& builder, const QString& program);

    // The builder's error output; empty when the root was built.
    QString error() const { return m_error; }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // A path beside the root, for a test's own files.
    QString beside(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_error;
};
