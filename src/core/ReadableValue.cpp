#include "core/ReadableValue.h"

namespace ReadableValue {

QString of(const QString& value) {
    if (value.size() <= kLength)
        return value;
    qsizetype cut = kLength;
    if (value.at(cut - 1).isHighSurrogate() && value.at(cut).isLowSurrogate())
        --cut;
    return value.left(cut) + QChar(u'\u2026');
}

} // namespace ReadableValue
