#pragma once

#include <QString>

// A folder that the program makes for one run, for a library that keeps its files there by their path
// and takes its own locks beside them (Qt's settings): nothing in it is anyone's but this run's. It is
// made through the write door beside the entry it stands for, under a fresh name marked as the
// program's (PathNames::temporaryName of that entry), never through a link and never on a CD, mode
// 0700; it goes with its files when the object goes. While the run lives it holds a lock on the
// folder (FileLock, one try), which tells it from the leftover of a run that was killed: a later run
// removes such leftovers, and only them, also while another run beside it holds its own.
//
// A folder that another run took for a leftover before this one locked it (held by that run, or
// removed) is left to that run, and another name is tried. Any other failure (a file system that takes
// no lock: ENOLCK, EOPNOTSUPP, ENOSYS) removes the folder just made and ends the tries with its cause:
// a run leaves at most its own folder, and only when it is killed.
class RunFolder {
public:
    // Makes a new folder beside `nativeTarget`.
    explicit RunFolder(const QString& nativeTarget);
    // Removes the folder with its files.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool isMade() const { return m_fd >= 0; }
    // The folder, native; empty where it could not be made.
    const QString& path() const { return m_path; }
    // Why it could not be made: the error number, or Cause::kHeldByAnother where every name tried was
    // another run's (there already, or taken for a leftover before it was locked); 0 where it was.
    int error() const { return m_error; }

    // Removes each folder beside `nativeTarget` named as a run folder for it whose lock no run holds,
    // with its files, and nothing else: an entry of another name or kind stays, as does a folder that
    // holds more than files.
    static void removeLeftoversOf(const QString& nativeTarget);

    // How many fresh names are tried, each taken meanwhile by another run.
    static constexpr int kMostNames = 100;

private:
    QString m_path;
    int m_fd = -1; // the folder, opened for reading and locked
    int m_error = 0;
};
