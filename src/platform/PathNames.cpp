#include "platform/PathNames.h"

#include "platform/Cp1252.h"
#include "platform/NameCase.h"
#include "platform/TestSeam.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

constexpr char kTemporaryEnding[] = ".talvo-new";
constexpr qsizetype kRandomLetters = 6;
// The leading dot, the dot before the random letters, the letters and the ending.
constexpr qsizetype kTemporaryAdded = 2 + kRandomLetters + sizeof kTemporaryEnding - 1;

bool isSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

bool onlyDotsAndBlanks(const QString& name) {
    for (const QChar c : name) {
        if (c != u'.' && c != u' ')
            return false;
    }
    return true;
}

// A port's number in a device name: 1 to 9, and the superscripts ¹ ² ³, which Windows' path rules
// take for digits too. A byte that was no UTF-8 (its stand-in, as an update database's SubID keeps it)
// counts as the character Windows reads it as, as the file's name will hold it.
bool isPortDigit(QStringView c) {
    const QString digit = Cp1252::ansiText(c);
    return digit.size() == 1 &&
           ((digit[0] >= u'1' && digit[0] <= u'9') || QStringView(u"\u00B9\u00B2\u00B3").contains(digit[0]));
}

// Windows' device names: a file or folder of that name, also with any extension ("NUL.txt",
// "aux.tar.gz") and with blanks before it ("CON .txt"), in any case, names the device instead.
bool isDeviceName(const QString& name) {
    QStringView base = QStringView(name).left(name.indexOf(u'.'));
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (NameCase::same(base, device))
            return true;
    }
    return base.size() == 4 && (NameCase::startsWith(base, u"COM") || NameCase::startsWith(base, u"LPT")) &&
           isPortDigit(base.sliced(3));
}

// A component that names an entry of the folder it is joined to, or a device: what
// isSafeFileName asks but for the device names.
bool staysInFolder(const QString& name) {
    if (name.isEmpty() || onlyDotsAndBlanks(name) || PathNames::hasControlCharacter(name))
        return false;
    for (const QChar c : name) {
        if (isSeparator(c) || c == u':')
            return false;
    }
    return true;
}

// Whether every component between separators, the first and the last included, passes `check`.
bool eachComponent(const QString& path, bool (*check)(const QString&)) {
    QString component;
    for (const QChar c : path) {
        if (!isSeparator(c)) {
            component += c;
            continue;
        }
        if (!check(component))
            return false;
        component.clear();
    }
    return check(component);
}

} // namespace

namespace PathNames {

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

bool isSafeFileName(const QString& name) {
    return staysInFolder(name) && !isDeviceName(name);
}

bool isWindowsName(const QString& name) {
    if (name.isEmpty() || name.endsWith(u' ') || name.endsWith(u'.') || hasControlCharacter(name) ||
        isDeviceName(name))
        return false;
    for (const QChar c : name) {
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            return false;
    }
    return true;
}

bool isSafeRelativePath(const QString& path) {
    return eachComponent(path, isSafeFileName);
}

bool namesADevice(const QString& path) {
    return eachComponent(path, staysInFolder) && !isSafeRelativePath(path);
}

QString cutToFit(const QString& name, qsizetype addedBytes) {
    // Encoded once: the cut falls at the last character that ends within the limit. A byte that
    // continues a character (10xxxxxx) is no place to cut, so the cut steps back over those; each
    // character kept is one UTF-16 unit, or two for one of four bytes (a surrogate pair). A text
    // that is not proper UTF-16 (a lone surrogate) is encoded one unit to one replacement, so the
    // count holds for it as well.
    const QByteArray encoded = QFile::encodeName(name);
    const qsizetype limit = NAME_MAX - addedBytes;
    if (encoded.size() <= limit)
        return name;
    qsizetype cut = std::max<qsizetype>(limit, 0);
    while (cut > 0 && (static_cast<uchar>(encoded[cut]) & 0xC0) == 0x80)
        --cut;
    qsizetype units = 0;
    for (qsizetype i = 0; i < cut; ++i) {
        const uchar byte = static_cast<uchar>(encoded[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return name.left(units);
}

namespace {

TestSeam<std::function<QString()>>& lettersHook() {
    static TestSeam<std::function<QString()>> hook;
    return hook;
}

} // namespace

void setTemporaryLettersHook(std::function<QString()> hook) {
    lettersHook().set(std::move(hook));
}

QString temporaryName(const QString& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out = u'.' + cutToFit(name, kTemporaryAdded) + u'.';
    const auto hook = lettersHook().get();
    if (const QString given = hook ? hook() : QString(); given.size() == kRandomLetters)
        return out + given + QLatin1String(kTemporaryEnding);
    for (qsizetype i = 0; i < kRandomLetters; ++i)
        out += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return out + QLatin1String(kTemporaryEnding);
}

bool isTemporaryName(const QString& entry, const QString& name) {
    const QString start = u'.' + cutToFit(name, kTemporaryAdded) + u'.';
    const QLatin1String ending(kTemporaryEnding);
    if (entry.size() != start.size() + kRandomLetters + ending.size() || !entry.startsWith(start) ||
        !entry.endsWith(ending))
        return false;
    const QStringView letters = QStringView(entry).mid(start.size(), kRandomLetters);
    return std::all_of(letters.begin(), letters.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

} // namespace PathNames
