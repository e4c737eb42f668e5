#pragma once

#include <QString>
#include <exception>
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

    RuntimeError(int number, QString description);
    // A fault with the standard description of its number.
    explicit RuntimeError(int number);

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
    std::string m_what;
};
