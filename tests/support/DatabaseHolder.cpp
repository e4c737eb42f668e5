#include "support/DatabaseHolder.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

DatabaseHolder::DatabaseHolder(const QString& nativePath, unsigned watchdogSeconds) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        m_whyNot = QStringLiteral("no sqlite3 shell on this machine");
        return;
    }
    const QByteArray program = QFile::encodeName(shell);
    const QByteArray path = QFile::encodeName(nativePath);
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        m_whyNot = QStringLiteral("no pipe");
        return;
    }
    // The statements wait in the pipe before the shell starts, so that nothing is written to a shell
    // that has gone. It says it holds the transaction through a command of its own system, which
    // writes at once where the shell's own output would wait in its buffer.
    const QByteArray statements("BEGIN EXCLUSIVE;\n.system echo taken\n");
    if (::write(input[1], statements.constData(), statements.size()) != statements.size()) {
        m_whyNot = QStringLiteral("the shell's input cannot be written");
        return;
    }
    const char* const argv[] = {program.constData(), "-bail", path.constData(), nullptr};
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only what a child of a process with threads may call; the alarm outlasts the exec.
        ::alarm(watchdogSeconds);
        if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(output[1], STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    QByteArray said;
    char buffer[64];
    ssize_t n = 0;
    while (m_pid > 0 && !said.contains("taken\n") && (n = ::read(output[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, n);
    ::close(output[0]);
    m_holding = said.contains("taken\n");
    if (!m_holding)
        m_whyNot = QStringLiteral("the shell did not begin the transaction: ") + QString::fromLocal8Bit(said);
}

DatabaseHolder::~DatabaseHolder() {
    release();
}

void DatabaseHolder::release() {
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_holding = false;
}
