/*
 * Shortens long values for display by cutting them with FieldText and adding an ellipsis.
 */
#include "core/ReadableValue.h"

#include "core/FieldText.h"

namespace ReadableValue {

QString of(const QString& value) {
    if (value.size() <= kLength)
        return value;
    return FieldText::cutToSize(value, kLength) + QChar(u'\u2026');
}

} // namespace ReadableValue
