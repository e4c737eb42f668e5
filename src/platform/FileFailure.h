#pragma once

#include <QString>

#include <utility>

// Why something failed and the file or folder it concerns, as the text log and the user are told of
// it: the cause (Cause: the system's error number or one of the program's own; 0 where nothing failed)
// and the path of that file (its Windows path where it has one; empty where the cause alone names it).
struct FileFailure {
    FileFailure() = default;
    // Explicit, so that a lone cause never stands in for a failure where a file is meant to go along.
    explicit FileFailure(int cause) : cause(cause) {}
    FileFailure(int cause, QString file) : cause(cause), file(std::move(file)) {}

    int cause = 0;
    QString file;

    bool failed() const { return cause != 0; }
    bool operator==(const FileFailure&) const = default;

    // The failure of a file written whole (made beside its place and put there once complete), by its
    // Windows path: the folder it goes into where that refused it or has no room for it (a denied
    // access, a read-only medium, a full disk, a folder not there), so that the user is told what to
    // mend rather than a name the program made; the file itself for any other cause (a folder or a
    // pipe in its place, a name it cannot have).
    static FileFailure ofWholeWrite(int cause, const QString& file);
};
