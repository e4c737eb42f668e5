/*
 * Fills the update service's request documents and form data from their settings by plain text
 * replacement. The list and pack documents share withInterfaces; a pack template made once is then
 * filled for each update by packDocument. Only the interface identifiers and the update state are
 * encoded: the id and the language number are digits (a minus sign at most).
 */
#include "online/ServiceDocuments.h"

namespace ServiceDocuments {

namespace {

QString withInterfaces(const QString& setting, const QString& availableInterfaces) {
    QString ids = availableInterfaces;
    ids.remove(u'"');
    return setting.toLower().replace(QStringLiteral("%availableinterfaces%"), encodeValue(ids));
}

} // namespace

QString encodeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // Each character is checked once, so a "%" that is put in stays "%25" and is not encoded
        // twice; "a&b" becomes "a%26b".
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'&')
            out += QStringLiteral("%26");
        else if (c == u'+')
            out += QStringLiteral("%2B");
        else
            out += c;
    }
    return out;
}

QString listDocument(const QString& setting, const QString& availableInterfaces, const QString& updState) {
    return withInterfaces(setting, availableInterfaces)
        .replace(QStringLiteral("%updstate%"), encodeValue(updState));
}

QString packTemplate(const QString& setting, const QString& availableInterfaces) {
    return withInterfaces(setting, availableInterfaces);
}

QString packDocument(const QString& packTemplate, qint32 id) {
    // Replaces in a copy, so the same template can be filled again for the next id.
    return QString(packTemplate).replace(QStringLiteral("%updid%"), QString::number(id));
}

QString formData(const QString& setting, qint16 language) {
    return setting.toLower().replace(QStringLiteral("%lng%"), QString::number(language));
}

} // namespace ServiceDocuments
