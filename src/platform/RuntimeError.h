#pragma once

#include "platform/FileFailure.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

// A run-time fault as the program's own code raises and traps it: a number and a description.
// The numbers are the classic run-time error numbers the program's logs and callers rely on.
class RuntimeError : public std::exception {
public:
    enum : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        TypeMismatch = 13,
        BadFileName = 52,
        PathFileAccess = 75, // a file or folder that could not be written or read
        ObjectNotSet = 91,
        InvalidUseOfNull = 94,
        MemberNotSupported = 438,
        NoCurrentRow = 3021,
        ItemNotFound = 3265,
        // Faults of the database layer, numbered as the data-access library numbered them.
        InvalidArgument = 3001,
        NotUpdatable = 3251,
        ObjectClosed = 3704,
        DatabaseError = -2147467259, // a failure reported by the database engine
    };

    // `systemError`: the system's error number behind the fault, where it has one (see below);
    // `file`: the file or folder the fault concerns, where whoever raises it knows (see below).
    RuntimeError(int number, QString description, int systemError = 0, QString file = QString());
    // A fault with the standard description of its number.
    explicit RuntimeError(int number);

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    // The system's error number of the file operation behind a fault, for a cause shown in the
    // program's language (EROFS: a write into a database on a read-only medium); 0 when the fault
    // has none.
    int systemError() const noexcept { return m_systemError; }
    // The file or folder whose failure the fault is (its Windows path where it has one: a database, or
    // its folder where the folder refused the journal; a stored file that could not be written), so
    // that a page's cause line can name it; empty where the fault names none.
    const QString& file() const noexcept { return m_file; }
    // The two together.
    FileFailure failure() const { return {m_systemError, m_file}; }
    const char* what() const noexcept override { return m_what.c_str(); }

    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
    int m_systemError;
    QString m_file;
    std::string m_what;
};

// The last run-time fault that a trap turned into a failure answer (none, false, 0), as the
// Windows program's Err object keeps it: a caller that sees only the answer can log the cause.
// One thread; a caller clears it before the work whose failure it wants to explain.
class TrappedFault {
public:
    // An object-not-set fault is what using a none answer raises; it does not replace the fault
    // noted before it, which is why the answer was none.
    static void note(const RuntimeError& fault);
    static const std::optional<RuntimeError>& last();
    static void clear();
};
