#pragma once

#include <QString>
#include <QStringView>

// Texts made to fit a database field, as the program writes a pack's names into one.
namespace FieldText {

// The text without its leading and trailing blanks (spaces only: tabs, line breaks, U+00A0 and
// U+3000 stay), as the program trims a name it reads or writes.
QString trimBlanks(QStringView text);

// The text cut to at most `units` UTF-16 units, the size a field counts in. The cut ends before a
// character that would not fit whole: a surrogate pair is kept or dropped together, so no half of a
// character (which the database would make U+FFFD) is left at the end. A text that fits is answered
// as it is.
QString cutToSize(QStringView text, qsizetype units);

} // namespace FieldText
