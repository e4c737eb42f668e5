#pragma once

#include <QString>

#include <memory>

// A disk that takes `left` more bytes into the files whose native path holds `where` (every file
// when `where` is empty) and then fails each write to them with ENOSPC, as a full disk does; a
// write that crosses the limit puts down what fits first. Other files are written as usual. The
// program's own file writes all go through the one door this fills (DiskWrite); SQLite's do not.
class FullDisk {
public:
    explicit FullDisk(qint64 left = 0, const QString& where = QString());
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Space returns (or goes): the disk takes `left` more bytes from now on.
    void setLeft(qint64 left);
    qint64 left() const;
    // How many writes met the full disk.
    int refused() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
