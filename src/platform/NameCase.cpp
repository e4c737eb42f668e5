/*
 * Compares names by upper-casing one character at a time: key builds the upper-cased text, while
 * compare walks both texts together and stops at the first difference.
 */
#include "platform/NameCase.h"

namespace {

// The next character of `text` from `i` (a surrogate pair as one, a lone surrogate as itself),
// upper-cased; `i` moves past it.
char32_t nextUpper(QStringView text, qsizetype& i) {
    const char16_t unit = text[i++].unicode();
    // ASCII takes a shortcut: only a to z change, by 0x20.
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? unit - 0x20 : unit;
    char32_t c = unit;
    // A high surrogate followed by a low one counts as one character; a lone surrogate stays as it
    // is.
    if (QChar::isHighSurrogate(unit) && i < text.size() && text[i].isLowSurrogate())
        c = QChar::surrogateToUcs4(unit, text[i++].unicode());
    return QChar::toUpper(c);
}

} // namespace

namespace NameCase {

QString key(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const char32_t c = nextUpper(name, i);
        // A character above U+FFFF goes back as its two surrogate units.
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return out;
}

int compare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextUpper(a, i);
        const char32_t y = nextUpper(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text runs out first, it orders before the other: "ab" against "abc" gives -1.
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

bool same(QStringView a, QStringView b) {
    return a.size() == b.size() && compare(a, b) == 0;
}

bool startsWith(QStringView text, QStringView prefix) {
    return text.size() >= prefix.size() && same(text.first(prefix.size()), prefix);
}

} // namespace NameCase
