#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <sys/types.h>

// What may stand where the program reads a file whole and is no file it can read: a pipe no one
// writes (an opening that waits would wait for good), a pipe whose writer never ends and a link to a
// device of endless zeros (a reader that reads to the end reads without end), a folder, and a sparse
// file one byte beyond the reader's bound (it costs no disk). Each kind is made at a path by `make`;
// `cause` is the error number a reader of files whole refuses it with (BoundedRead). The
// writers started go with the object.
class OddFiles {
public:
    struct Kind {
        const char* what;
        std::function<bool(const QString& path)> make;
        int cause;
    };

    OddFiles() = default;
    ~OddFiles();
    OddFiles(const OddFiles&) = delete;
    OddFiles& operator=(const OddFiles&) = delete;

    // The kinds for a reader whose bound is `bound` bytes.
    QList<Kind> kinds(qint64 bound);

    // A pipe at `path` into which a process of its own writes without end.
    bool endlessPipe(const QString& path);
    // A sparse file of `size` bytes.
    static bool sparseFile(const QString& path, qint64 size);
    // What stands at `path` (a link not followed): its kind, inode and size, which a pipe keeps while it
    // is written; "missing" when nothing does.
    static QString entry(const QString& path);

    // Holds the address space that the process may still take to `extra` bytes beyond what it holds now
    // (for a process of its own that checks a reader: see WatchedProcess.h).
    static bool limitMemory(qint64 extra);

private:
    QList<pid_t> m_writers;
};
