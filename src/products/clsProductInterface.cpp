/*
 * Default db() raising the not-supported fault, and the version formatter.
 */
#include "products/clsProductInterface.h"

#include "platform/RuntimeError.h"

std::shared_ptr<clsDBgeneric> clsProductInterface::db() const {
    throw RuntimeError(RuntimeError::MemberNotSupported);
}

QString clsProductInterface::versionWithPoint(int version) {
    const QString digits = QString::number(version);
    // A single digit has no point: 7 stays "7", 0 stays "0".
    if (digits.size() < 2)
        return digits;
    return digits.left(digits.size() - 1) + u'.' + digits.right(1);
}
