#pragma once

#include <QString>

// A setting's value or name as a message or a text-log line shows it: whole up to kLength UTF-16 units,
// a longer one cut there and ended with "…", so that a box or a line stays readable whatever a pack or
// the settings hold. The cut falls between two characters: never inside a surrogate pair, and a stand-in of a
// byte (one unit) stays whole. The value and the name themselves are kept and stored whole; only what is
// shown is cut.
namespace ReadableValue {

constexpr qsizetype kLength = 100;

QString of(const QString& value);

} // namespace ReadableValue
