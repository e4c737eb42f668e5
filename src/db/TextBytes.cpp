/*
 * Converts between SQLite's UTF-8 bytes and the layer's QString without losing a byte. toText
 * walks the bytes with sequenceAt, turning each valid sequence into its UTF-16 units and every
 * other byte into a StandIn unit. toBytes and toSqliteBytes size their output with encodedSize and
 * fill it with encodeInto, which walk the text by the same rules, so the buffer is filled exactly.
 * Pure ASCII takes a Latin-1 shortcut in both directions. caseFolded and compareNoCase fold case
 * while leaving StandIn units as they are.
 */
#include "db/TextBytes.h"

#include "platform/StandIn.h"

#include <sqlite3.h>

namespace TextBytes {

namespace {

// Whether text[i] is a stand-in: of the range and not the second half of a pair.
bool standInAt(QStringView text, qsizetype i) {
    return StandIn::byteAt(text, i) >= 0;
}

bool holdsStandIn(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (standInAt(text, i))
            return true;
    }
    return false;
}

bool continuation(unsigned char b) {
    // Continuation bytes have the form 10xxxxxx.
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `p` (of `left` bytes), 0 when there is none.
int sequenceAt(const unsigned char* p, qsizetype left) {
    const unsigned char b = p[0];
    // C0 and C1 are left out of the two-byte range because they only begin overlong forms of
    // ASCII; lead bytes from F5 up and stray continuation bytes fall through to 0.
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        // After E0, a second byte below A0 would encode a value under U+0800, and after ED, one
        // from A0 up would encode a surrogate. Both give 0, so each byte of ED A0 80 becomes its
        // own StandIn unit.
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0)) // overlong; a surrogate
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
            return 0;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90)) // overlong; past U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

bool ascii(const char* p, qsizetype n) {
    // OR-ing every byte keeps the top bit if any byte has it, so one comparison at the end
    // decides; empty input counts as ASCII.
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

bool ascii(QStringView text) {
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

// The UTF-8 length of `text` as toBytes writes it.
qsizetype encodedSize(QStringView text) {
    qsizetype n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            n += 4;
            ++i;
        } else if (StandIn::inRange(c)) {
            n += 1; // a lone one: the second half of a pair was passed above
        } else {
            // Any other unit, lone surrogates included, takes three bytes; encodeInto writes such
            // surrogates as U+FFFD, also three bytes.
            n += 3;
        }
    }
    return n;
}

void encodeInto(QStringView text, char* out) {
    // out must hold exactly encodedSize(text) bytes, and the branches below match encodedSize's
    // one for one.
    auto* o = reinterpret_cast<unsigned char*>(out);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
            *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (StandIn::inRange(static_cast<char16_t>(c))) {
            *o++ = static_cast<unsigned char>(c - StandIn::kBase);
            continue;
        }
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
}

} // namespace

QString toText(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (ascii(bytes.data(), n))
        return QString::fromLatin1(bytes.data(), n);
    QString text(n, Qt::Uninitialized); // never more units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype units = 0;
    for (qsizetype i = 0; i < n;) {
        switch (sequenceAt(p + i, n - i)) {
        case 1:
            out[units++] = p[i++];
            break;
        case 2:
            // For C3 A9: (0x03 << 6) | 0x29 = 0xE9, which is U+00E9.
            out[units++] = static_cast<char16_t>(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            break;
        case 3:
            out[units++] =
                static_cast<char16_t>(((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            break;
        case 4: {
            const char32_t c = ((p[i] & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                               (p[i + 3] & 0x3F);
            // A character above U+FFFF needs a surrogate pair: two units from four bytes.
            out[units++] = QChar::highSurrogate(c);
            out[units++] = QChar::lowSurrogate(c);
            i += 4;
            break;
        }
        default:
            // A byte that begins no valid sequence becomes a StandIn unit, and decoding moves on
            // by one byte, so the bytes after it are tried afresh.
            out[units++] = StandIn::of(p[i++]);
            break;
        }
    }
    // Shrinks the text to the units written, at most n.
    text.truncate(units);
    return text;
}

QByteArray toBytes(QStringView text) {
    if (ascii(text))
        return text.toLatin1();
    QByteArray bytes(encodedSize(text), Qt::Uninitialized);
    encodeInto(text, bytes.data());
    return bytes;
}

char* toSqliteBytes(QStringView text, qsizetype& size) {
    const bool plain = ascii(text);
    size = plain ? text.size() : encodedSize(text);
    // The extra byte holds the terminating NUL written below.
    char* out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size) + 1));
    if (!out) {
        size = 0;
        return nullptr;
    }
    if (plain) {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = static_cast<char>(text[i].unicode());
    } else {
        encodeInto(text, out);
    }
    out[size] = 0;
    return out;
}

QString toUtf16(QStringView text) {
    QString out = text.toString();
    const qsizetype size = out.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = out.at(i);
        if (!c.isSurrogate())
            continue;
        // A proper pair is kept and both its units skipped; every lone surrogate, StandIn units
        // among them, becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < size && out.at(i + 1).isLowSurrogate())
            ++i;
        else
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString caseFolded(QStringView text) {
    // Without StandIn units, Qt can fold the whole text in one call.
    if (!holdsStandIn(text))
        return text.toString().toCaseFolded();
    QString folded;
    folded.reserve(text.size());
    qsizetype from = 0;
    // Each run between StandIn units is folded and each StandIn unit copied as it is: "aB", a unit
    // and "C" become "ab", the same unit and "c".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!standInAt(text, i))
            continue;
        folded += text.sliced(from, i - from).toString().toCaseFolded();
        folded += text[i];
        from = i + 1;
    }
    folded += text.sliced(from).toString().toCaseFolded();
    return folded;
}

int compareNoCase(QStringView a, QStringView b) {
    // Qt folds unit by unit without a copy: a lone surrogate (a stand-in) stays itself, and a pair is
    // folded as the character it makes, so the order is that of the texts caseFolded gives.
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace TextBytes
