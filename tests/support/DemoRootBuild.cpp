/*
 * Runs the demo builder on the temporary folder's "root" with the program, waiting without limit,
 * and keeps an error text when the folder or the build fails.
 */
#include "support/DemoRootBuild.h"

#include <QProcess>

DemoRootBuild::DemoRootBuild(const QString& builder, const QString& program) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QProcess demo;
    demo.start(builder, {root(), program});
    if (!demo.waitForFinished(-1) || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0)
        m_error = QStringLiteral("the demo builder failed: ") +
                  QString::fromLocal8Bit(demo.readAllStandardError()) + demo.errorString();
}
