#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// Starts programs with an argument vector, never through a shell. A program named without "/" is
// looked up in PATH. The program-wide instance can be replaced (tests record what would be started).
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts a program that outlives ours; answers its process id, or 0 when it could not be started,
    // with `error` (when given) set to the system's cause (ENOENT for a program not found, EACCES for a
    // file without its execute bit, ENOEXEC for one the system cannot run).
    virtual qint64 startDetached(const QString& program, const QStringList& arguments, int* error = nullptr);
    // Starts a program and waits until it has ended, letting the event loop run meanwhile in short
    // slices. Answers false when it could not be started, with `error` as startDetached sets it.
    virtual bool runAndWait(const QString& program, const QStringList& arguments, int* error = nullptr);

    // Starts a program that outlives ours with its name and each argument exactly as the bytes given,
    // which a text cannot always carry: a file name that is no UTF-8 (given in a code page) reaches it
    // as this program read it. It runs in this process's environment with the variables of `set`
    // (name, value) set, in a session of its own, gets no input from us and writes where we write.
    // Answers false when it could not be started, with the system's error number why in `error` where
    // given (the program's own start, a fork or a pipe that failed).
    static bool startDetachedExactly(const QByteArray& program, const QList<QByteArray>& arguments,
                                     const QList<QPair<QByteArray, QByteArray>>& set = {},
                                     int* error = nullptr);

    static ProcessLauncher& instance();
    // Replaces the program-wide instance; none returns to the real one.
    static void setInstance(std::shared_ptr<ProcessLauncher> launcher);
};
