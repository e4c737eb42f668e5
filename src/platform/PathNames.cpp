#include "platform/PathNames.h"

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
    if (name.isEmpty() || onlyDotsAndBlanks(name) || hasControlCharacter(name))
        return false;
    for (const QChar c : name) {
        if (isSeparator(c) || c == u':')
            return false;
    }
    return true;
}

bool isWindowsName(const QString& name) {
    if (name.isEmpty() || name.endsWith(u' ') || name.endsWith(u'.') || hasControlCharacter(name))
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

} // namespace PathNames
