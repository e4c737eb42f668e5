/*
 * Builds run-time faults that carry a number, a description and an optional system cause and file,
 * and keeps the last trapped fault in one function-local slot that note, last and clear all share.
 * The text that what() returns is formed once in the constructor, as "#number: description", so
 * reading it later allocates nothing. note keeps an earlier fault when an object-not-set fault
 * follows it, and a caller clears the slot before the work it wants to explain.
 */
#include "platform/RuntimeError.h"

RuntimeError::RuntimeError(int number, QString description, int systemError, QString file)
    : m_number(number), m_description(std::move(description)), m_systemError(systemError),
      m_file(std::move(file)),
      m_what(QStringLiteral("#%1: %2").arg(number).arg(m_description).toStdString()) {}

// Delegates with the standard text and leaves the system error at 0 and the file empty:
// RuntimeError(91) describes "Object variable or With block variable not set".
RuntimeError::RuntimeError(int number) : RuntimeError(number, standardDescription(number)) {}

QString RuntimeError::standardDescription(int number) {
    switch (number) {
    case Overflow:
        return QStringLiteral("Overflow");
    case SubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case TypeMismatch:
        return QStringLiteral("Type mismatch");
    case BadFileName:
        return QStringLiteral("Bad file name or number");
    case ObjectNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case InvalidUseOfNull:
        return QStringLiteral("Invalid use of Null");
    case MemberNotSupported:
        return QStringLiteral("Object doesn't support this property or method");
    case NoCurrentRow:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                              "Requested operation requires a current record.");
    case ItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                              "name or ordinal.");
    case InvalidArgument:
        return QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in "
                              "conflict with one another.");
    case NotUpdatable:
        return QStringLiteral("Current Recordset does not support updating.");
    case ObjectClosed:
        return QStringLiteral("Operation is not allowed when the object is closed.");
    case DatabaseError:
        return QStringLiteral("Unspecified database error");
    // Any number without a case here, PathFileAccess (75) among them, gets this generic text.
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

namespace {

std::optional<RuntimeError>& trapped() {
    // The slot is made on first use, so it exists before any caller notes into it, whatever the
    // order of static initialization.
    static std::optional<RuntimeError> fault;
    return fault;
}

} // namespace

void TrappedFault::note(const RuntimeError& fault) {
    // An object-not-set fault only fills an empty slot. After a noted Overflow (6), a following 91
    // leaves 6 as the last fault; when the slot is empty, the 91 is kept.
    if (fault.number() == RuntimeError::ObjectNotSet && trapped())
        return;
    trapped() = fault;
}

const std::optional<RuntimeError>& TrappedFault::last() {
    return trapped();
}

void TrappedFault::clear() {
    trapped().reset();
}
