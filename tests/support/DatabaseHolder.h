#pragma once

#include <QString>

#include <sys/types.h>

// Another program holding a database in a write transaction: a child process runs the sqlite3 shell
// on the file, begins an exclusive transaction and keeps it open until the holder goes (or it is
// released), so that every other connection that reads or writes the file finds it locked. Its
// watchdog ends it after `watchdogSeconds` even when the test that started it hangs, letting the lock
// go.
class DatabaseHolder {
public:
    explicit DatabaseHolder(const QString& nativePath, unsigned watchdogSeconds = 120);
    ~DatabaseHolder();
    DatabaseHolder(const DatabaseHolder&) = delete;
    DatabaseHolder& operator=(const DatabaseHolder&) = delete;

    // Whether the shell began the transaction and holds it.
    bool holds() const { return m_holding; }
    // Why it does not, where it does not.
    const QString& whyNot() const { return m_whyNot; }
    // Ends the transaction and the shell; the lock goes with them.
    void release();

private:
    pid_t m_pid = -1;
    int m_input = -1; // the test's end of the shell's input, which keeps it waiting
    bool m_holding = false;
    QString m_whyNot;
};
