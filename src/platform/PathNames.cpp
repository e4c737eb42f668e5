#include "platform/PathNames.h"

#include <QFile>

#include <climits>

namespace {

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

// Windows' device names: a file or folder of that name, also with any extension ("NUL.txt",
// "aux.tar.gz") and with blanks before it ("CON .txt"), in any case, names the device instead.
bool isDeviceName(const QString& name) {
    QStringView base = QStringView(name).left(name.indexOf(u'.'));
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (base.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    return base.size() == 4 &&
           (base.startsWith(u"COM", Qt::CaseInsensitive) || base.startsWith(u"LPT", Qt::CaseInsensitive)) &&
           base[3] >= u'1' && base[3] <= u'9';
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
    if (name.isEmpty() || onlyDotsAndBlanks(name) || hasControlCharacter(name) || isDeviceName(name))
        return false;
    for (const QChar c : name) {
        if (isSeparator(c) || c == u':')
            return false;
    }
    return true;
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
    // Every component between separators, the first and the last included, must be a file name.
    QString component;
    for (const QChar c : path) {
        if (!isSeparator(c)) {
            component += c;
            continue;
        }
        if (!isSafeFileName(component))
            return false;
        component.clear();
    }
    return isSafeFileName(component);
}

QString cutToFit(const QString& name, qsizetype addedBytes) {
    QString cut = name;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() + addedBytes > NAME_MAX)
        cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
    return cut;
}

} // namespace PathNames
