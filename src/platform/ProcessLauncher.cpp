#include "platform/ProcessLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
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

// Sets `error` (when given) to `value`.
void tell(int* error, int value) {
    if (error)
        *error = value;
}

// Reads a whole value from a pipe; false at its end (or a failure) before one came.
template <typename T> bool readValue(int fd, T& value) {
    ssize_t got = 0;
    while ((got = ::read(fd, &value, sizeof value)) < 0 && errno == EINTR) {
    }
    return got == sizeof value;
}

// Waits for a child that ends at once.
void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A program started by us: its argument vector and environment, made before the fork (after it,
// the child calls only what is safe in a copy of a process with threads), and a pipe through which the
// child says why the system did not run the program; the pipe closes without a word when it did.
class Start {
public:
    Start(const QByteArray& program, const QList<QByteArray>& arguments, QList<QByteArray> environment)
        : m_bytes{program}, m_environment(std::move(environment)) {
        if (program.isEmpty()) {
            m_error = ENOENT;
            return;
        }
        m_bytes += arguments;
        for (QByteArray& bytes : m_bytes)
            m_argv.push_back(bytes.data());
        m_argv.push_back(nullptr);
        for (QByteArray& variable : m_environment)
            m_envp.push_back(variable.data());
        m_envp.push_back(nullptr);
        m_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (m_input < 0 || ::pipe2(m_report, O_CLOEXEC) != 0)
            m_error = errno;
    }
    // A program named by text: a name without "/" is found as a shell finds it, and the path that was
    // found is run in this process's environment.
    Start(const QString& program, const QStringList& arguments)
        : Start(QFile::encodeName(program.contains(u'/') || program.isEmpty()
                                      ? program
                                      : QStandardPaths::findExecutable(program)),
                encoded(arguments), environment({})) {}
    ~Start() {
        for (const int fd : {m_input, m_report[0], m_report[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    // This process's environment with the variables of `set` (name, value) set.
    static QList<QByteArray> environment(const QList<QPair<QByteArray, QByteArray>>& set) {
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
        return variables;
    }

    // Why nothing can be started; 0 while it can.
    int error() const { return m_error; }

    // In the child: becomes the program, or says why it could not and ends.
    [[noreturn]] void runInChild() const {
        ::dup2(m_input, STDIN_FILENO);
        // A program gets the signals' defaults, whatever this one ignores.
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(m_argv[0], m_argv.data(), m_envp.data());
        const int error = errno;
        (void)!::write(m_report[1], &error, sizeof error);
        ::_exit(127);
    }
    // In the parent, once the child is forked: 0 where the system ran the program, else its cause.
    int outcome() {
        ::close(m_report[1]);
        m_report[1] = -1;
        int error = 0;
        return readValue(m_report[0], error) ? error : 0;
    }

private:
    static QList<QByteArray> encoded(const QStringList& arguments) {
        QList<QByteArray> bytes;
        for (const QString& argument : arguments)
            bytes << QFile::encodeName(argument);
        return bytes;
    }

    QList<QByteArray> m_bytes;
    QList<QByteArray> m_environment;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
    int m_input = -1;
    int m_report[2] = {-1, -1};
    int m_error = 0;
};

// Starts a program that outlives ours, in a session of its own and nobody's child here; answers its
// process id, or 0 with the cause in `error`.
qint64 startOnItsOwn(Start& start, int* error) {
    const auto failed = [error](int cause) {
        tell(error, cause);
        return qint64(0);
    };
    tell(error, 0);
    if (start.error())
        return failed(start.error());
    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return failed(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            start.runInChild();
        const pid_t told = grandchild > 0 ? grandchild : -errno;
        (void)!::write(pidPipe[1], &told, sizeof told);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(pidPipe[1]);
    pid_t grandchild = 0;
    const bool told = child > 0 && readValue(pidPipe[0], grandchild);
    ::close(pidPipe[0]);
    if (child < 0)
        return failed(forkError);
    reap(child);
    if (!told || grandchild <= 0)
        return failed(told ? -grandchild : ECHILD);
    if (const int cause = start.outcome())
        return failed(cause);
    return grandchild;
}

// Waits until the child has ended, letting the event loop run between short waits.
void awaitEnd(pid_t pid) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        // Wakes as the child ends where the system tells it so; else after the slice.
        pollfd ready{pidFd, POLLIN, 0};
        ::poll(pidFd >= 0 ? &ready : nullptr, pidFd >= 0 ? 1 : 0, kWaitSliceMs);
        QCoreApplication::processEvents();
    }
    if (pidFd >= 0)
        ::close(pidFd);
}

} // namespace

qint64 ProcessLauncher::startDetached(const QString& program, const QStringList& arguments, int* error) {
    Start start(program, arguments);
    return startOnItsOwn(start, error);
}

bool ProcessLauncher::runAndWait(const QString& program, const QStringList& arguments, int* error) {
    tell(error, 0);
    Start start(program, arguments);
    if (start.error()) {
        tell(error, start.error());
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0)
        start.runInChild();
    if (child < 0) {
        tell(error, errno);
        return false;
    }
    if (const int cause = start.outcome()) {
        reap(child);
        tell(error, cause);
        return false;
    }
    awaitEnd(child);
    return true;
}

bool ProcessLauncher::startDetachedExactly(const QByteArray& program, const QList<QByteArray>& arguments,
                                           const QList<QPair<QByteArray, QByteArray>>& set, int* error) {
    Start start(program, arguments, Start::environment(set));
    return startOnItsOwn(start, error) > 0;
}

ProcessLauncher& ProcessLauncher::instance() {
    static ProcessLauncher real;
    return current() ? *current() : real;
}

void ProcessLauncher::setInstance(std::shared_ptr<ProcessLauncher> launcher) {
    current() = std::move(launcher);
}
