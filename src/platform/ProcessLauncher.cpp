#include "platform/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// How long one wait lasts before the event loop gets its turn.
constexpr int kWaitSliceMs = 50;

std::shared_ptr<ProcessLauncher>& current() {
    static std::shared_ptr<ProcessLauncher> launcher;
    return launcher;
}

void prepare(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(arguments);
    // A started program gets no input from us and writes where we write.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
}

} // namespace

qint64 ProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return 0;
    QProcess process;
    prepare(process, program, arguments);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    return pid > 0 ? pid : 0;
}

bool ProcessLauncher::runAndWait(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return false;
    QProcess process;
    prepare(process, program, arguments);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(kWaitSliceMs))
            break;
        QCoreApplication::processEvents();
    }
    return true;
}

ProcessLauncher& ProcessLauncher::instance() {
    static ProcessLauncher real;
    return current() ? *current() : real;
}

void ProcessLauncher::setInstance(std::shared_ptr<ProcessLauncher> launcher) {
    current() = std::move(launcher);
}
