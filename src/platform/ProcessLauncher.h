#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Starts programs with an argument vector, never through a shell. The program-wide instance can be
// replaced (tests record what would be started).
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts a program that outlives ours; answers its process id, or 0 when it could not be started.
    virtual qint64 startDetached(const QString& program, const QStringList& arguments);
    // Starts a program and waits until it has ended, letting the event loop run meanwhile in short
    // slices. Answers false when it could not be started.
    virtual bool runAndWait(const QString& program, const QStringList& arguments);

    static ProcessLauncher& instance();
    // Replaces the program-wide instance; none returns to the real one.
    static void setInstance(std::shared_ptr<ProcessLauncher> launcher);
};
