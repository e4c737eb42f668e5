#include "platform/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

bool ProcessLauncher::startDetachedExactly(const QByteArray& program, const QList<QByteArray>& arguments,
                                           const QList<QPair<QByteArray, QByteArray>>& set, int* error) {
    int ignored = 0;
    int& cause = error ? *error : ignored;
    cause = 0;
    if (program.isEmpty()) {
        cause = ENOENT;
        return false;
    }
    // Everything the children use is made before the fork: after it, only calls that are safe in a
    // copy of a process with threads.
    QList<QByteArray> argumentBytes{program};
    argumentBytes += arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        bool replaced = false;
        for (const auto& [name, value] : set)
            replaced = replaced || variable.startsWith(name + '=');
        if (!replaced)
            variables << variable;
    }
    for (const auto& [name, value] : set)
        variables << name + '=' + value;
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The grandchild says through this pipe why it could not run the program; the pipe closes without a
    // word when it could.
    int report[2];
    if (input < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        cause = errno;
        if (input >= 0)
            ::close(input);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0)
        cause = errno;
    if (child == 0) {
        // A session of its own, and a second fork so that the program is nobody's child here.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::dup2(input, STDIN_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(input);
    ::close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int execError = 0;
        ssize_t got = 0;
        while ((got = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
        }
        started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
        // The program's own start refused, else the second fork.
        if (!started)
            cause = got == sizeof execError && execError ? execError : EAGAIN;
    }
    ::close(report[0]);
    return started;
}

ProcessLauncher& ProcessLauncher::instance() {
    static ProcessLauncher real;
    return current() ? *current() : real;
}

void ProcessLauncher::setInstance(std::shared_ptr<ProcessLauncher> launcher) {
    current() = std::move(launcher);
}
