/*
 * Looks up one key of one section in INI text. readString reads the file, bounded by kMaxBytes,
 * and passes its bytes to readStringFrom, which asks lookup for the value and falls back to the
 * default when lookup finds none. lookup decodes the bytes, walks the lines in order and stops at
 * the first matching key or when the matching section ends.
 */
#include "platform/IniFile.h"

#include "platform/BoundedRead.h"
#include "platform/Cp1252.h"
#include "platform/NameCase.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

// Bytes after a FF FE mark are read as two-byte UTF-16 code units, so an odd trailing byte is
// dropped (size / 2); any other text is read as Windows-1252.
QString decode(const QByteArray& raw) {
    if (raw.startsWith("\xFF\xFE")) {
        const QByteArray body = raw.mid(2);
        return QString(reinterpret_cast<const QChar*>(body.constData()), body.size() / 2);
    }
    return Cp1252::toUnicode(raw);
}

std::optional<QString> lookup(const QByteArray& contents, const QString& section, const QString& key) {
    const QString text = decode(contents);
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    bool inSection = false;
    bool seenSection = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            if (inSection)
                return std::nullopt; // only the first section of that name counts
            const qsizetype close = line.indexOf(u']');
            // Without a closing bracket the name runs to the end of the line, so "[abc" names
            // section "abc".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // Once seenSection is set, a later section of the same name is never entered again.
            inSection = !seenSection && NameCase::same(name, wantedSection);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !NameCase::same(QStringView(line).left(eq).trimmed(), wantedKey))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // For example, "\"a b\"" becomes a b, while a lone "\"" stays as it is because it is
        // shorter than two characters.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

QString IniFile::readString(const QString& nativePath, const QString& section, const QString& key,
                            const QString& defaultValue, int size) {
    // A file that cannot be read is read as an empty one: the default.
    return readStringFrom(BoundedRead::read(nativePath, kMaxBytes).bytes.value_or(QByteArray()), section, key,
                          defaultValue, size);
}

QString IniFile::readStringFrom(const QByteArray& contents, const QString& section, const QString& key,
                                const QString& defaultValue, int size) {
    if (size <= 0)
        return QString();
    QString value;
    if (const auto found = lookup(contents, section, key))
        value = *found;
    else
        value = QString(defaultValue).remove(QRegularExpression(QStringLiteral("\\s+$")));
    // A size of 1 gives an empty string, and a size of 4 keeps at most 3 characters.
    return value.left(size - 1);
}
