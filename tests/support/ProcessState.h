#pragma once

#include "platform/FileLock.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <utility>

#include <sys/stat.h>

// Process-wide state that a test changes, put back as it was before whatever ends the test (an ASSERT
// that returns early included), so that no later test meets what this one set.

// Runs `restore` as the object goes: for a hook or setting that the program offers no getter for (the
// yield hook, say), put back by whoever set it.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> restore) : m_restore(std::move(restore)) {}
    ~AtScopeEnd() { m_restore(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> m_restore;
};

// An environment variable, set or removed as the test wants while the object lives; as it was before
// once the object goes, whoever changed it meanwhile.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    EnvironmentVariable(const char* name, const QByteArray& value) : EnvironmentVariable(name) { set(value); }
    ~EnvironmentVariable() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    void set(const QByteArray& value) const { qputenv(m_name, value); }
    void unset() const { qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The locks' wait bound and test hooks (FileLock), as the test sets them while the object lives; once it
// goes, the bound as it was before and no hook.
class LockSeams {
public:
    LockSeams() : m_bound(FileLock::bound()) {}
    explicit LockSeams(std::chrono::milliseconds bound) : LockSeams() { FileLock::setBound(bound); }
    ~LockSeams() {
        FileLock::setLockHook({});
        FileLock::setHeldHook({});
        FileLock::setBound(m_bound);
    }
    LockSeams(const LockSeams&) = delete;
    LockSeams& operator=(const LockSeams&) = delete;

    // Every try to lock the file that is at `nativePath` now (by its identity, whatever name opened it)
    // meets `error`, as a drive that refuses its locks answers; other files lock as they do. Answers false
    // where there is no such file.
    bool refuseLocksOf(const QString& nativePath, int error) const {
        struct stat entry;
        if (::stat(QFile::encodeName(nativePath).constData(), &entry) != 0)
            return false;
        FileLock::setLockHook([entry, error](int fd) {
            struct stat opened;
            return ::fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino
                       ? error
                       : 0;
        });
        return true;
    }

private:
    std::chrono::milliseconds m_bound;
};
