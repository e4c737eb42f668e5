#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

// Reading a file whole that comes from outside the program (a CD's update.inf, an INI file, the
// registry file), or opening one for a reader that reads a bounded window of it (a program file's
// version): only a regular file is read, and only up to a bound that no real file of its kind
// reaches. A device or a pipe in its place (endless zeros, a writer that never ends) neither fills the
// memory nor keeps the reader waiting, and a file beyond the bound counts as unreadable, as one that
// does not open does; one whose size says so is refused before a byte of it is read.
namespace BoundedRead {

struct Contents {
    std::optional<QByteArray> bytes; // the whole file; none when it could not be read
    // Why not (Cause::text names it): the system's error number, Cause::kNoRegularFile for a pipe, a
    // socket or a device, EISDIR for a folder, Cause::kTooLarge beyond the bound; 0 when read.
    int error = 0;
};

// Opens a file and reads it; a pipe is not waited for.
Contents read(const QString& nativePath, qint64 bound);
// Reads a file that the caller opened for reading and has not read from yet, judged as it was opened.
Contents read(QFile& opened, qint64 bound);

// Opens a regular file for reading, without waiting on a pipe, for a reader that looks through a
// bounded part of it itself (a program file's version). Answers 0, or the error number as
// Contents::error gives it, `file` left closed.
int open(const QString& nativePath, QFile& file);

} // namespace BoundedRead
