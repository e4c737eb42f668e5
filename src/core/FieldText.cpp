/*
 * Trims blanks and cuts texts by UTF-16 unit counts, the way database fields count them.
 */
#include "core/FieldText.h"

#include <algorithm>

namespace FieldText {

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString cutToSize(QStringView text, qsizetype units) {
    if (text.size() <= units)
        return text.toString();
    qsizetype cut = std::max<qsizetype>(units, 0);
    // Example: units 3 where units 2 and 3 form a pair. The cut moves back to 2 and drops the
    // whole pair. text[cut] always exists here because size exceeds units.
    if (cut > 0 && text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
        --cut;
    return text.first(cut).toString();
}

} // namespace FieldText
