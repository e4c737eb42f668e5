#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) that a test fills to the last byte, to show what a real
// full disk does where the one door of the program's writes (FullDisk) does not reach. Mounting
// needs root; without it, or where the system refuses, `mounted` is false and `whyNot` says why,
// for the test's skip message.
class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 size);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }

    // The bytes that an unprivileged writer can still put there.
    qint64 freeBytes() const;
    // Fills the file system with a file of its own until `left` bytes stay free (rounded down to
    // whole pages, the unit tmpfs counts in); answers whether it got there.
    bool fillUntil(qint64 left);
    // Frees the filling (space returns).
    void empty();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
