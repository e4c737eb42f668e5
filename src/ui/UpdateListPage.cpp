/*
 * Builds the update list as HTML. The templates are read from the program's Qt resources as
 * Windows-1252 text, and their "###name###" placeholders are filled in one pass. One filled item
 * is appended per record where the frame's list marker stands, and each record's detail section is
 * cut out of the item unless its id is in the open set. toggledId reads the id back from a
 * "toggle:" link, and isWebAddress decides whether a readme address becomes a link.
 */
#include "ui/UpdateListPage.h"

#include "online/UpdateList.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QHash>
#include <QUrl>

// Q_INIT_RESOURCE must stand outside any namespace: it keeps the templates in every program that
// links this static library.
static void initTemplateResources() {
    Q_INIT_RESOURCE(templates);
}

namespace UpdateListPage {

namespace {

const QString kListMarker = QStringLiteral("<!--###LIST###-->");
const QString kDetailBegin = QStringLiteral("<!--###DETAIL###-->");
const QString kDetailEnd = QStringLiteral("<!--###/DETAIL###-->");
const QString kTogglePrefix = QStringLiteral("toggle:");

// Replaces every "###name###" of `text` whose name `values` holds, in one pass, so that a value put
// in is never searched for placeholders again.
QString fill(const QString& text, const QHash<QString, QString>& values) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        // Placeholders are read as pairs of "###": the text between one and the next is taken as
        // the name.
        const qsizetype open = text.indexOf(QStringLiteral("###"), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QStringLiteral("###"), open + 3);
        if (close < 0)
            break;
        const auto value = values.constFind(text.mid(open + 3, close - open - 3));
        if (value == values.constEnd()) {
            // Not ours: keep the first "###" and look on from the second one.
            out += QStringView(text).mid(pos, close - pos);
            // For example, in "x###1###id###" with only "id" known, "x###1" is copied, the scan
            // resumes at the second "###", and "###id###" is replaced, giving "x###1" followed by
            // the value.
            pos = close;
            continue;
        }
        out += QStringView(text).mid(pos, open - pos);
        out += *value;
        pos = close + 3;
    }
    // This adds the rest after the last placeholder, or the whole text when there is none; an
    // unpaired "###" is kept as it is.
    out += QStringView(text).mid(pos);
    return out;
}

QString detailText(const QString& readmeUrl) {
    // An address that is not http or https shows as escaped plain text and never as a link.
    if (!isWebAddress(readmeUrl))
        return readmeUrl.toHtmlEscaped();
    const QString escaped = readmeUrl.toHtmlEscaped();
    // The escaped address serves both as the href and as the shown text.
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
}

QString withoutDetail(const QString& item) {
    const qsizetype begin = item.indexOf(kDetailBegin);
    const qsizetype end = item.indexOf(kDetailEnd, begin);
    // If either marker is missing, the item stays whole; the end marker is looked for only from
    // the begin marker on.
    if (begin < 0 || end < 0)
        return item;
    // Cuts from the begin marker through the end marker, both markers included.
    return item.left(begin) + item.mid(end + kDetailEnd.size());
}

} // namespace

QString resourceAddress() {
    return QStringLiteral("qrc:/TMPL");
}

QString templateText(const QString& name) {
    // A function-local static registers the resources once, on the first call.
    static const bool registered = (initTemplateResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/TMPL/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A template that cannot be opened gives an empty text, so the page built from it has no frame
    // or no rows.
    return Cp1252::toUnicode(file.readAll()).remove(QChar(0));
}

QString build(const QList<UpdateListRecord>& records, const QSet<QString>& open) {
    // Both spellings of the picture placeholder, "exename_\\" and "exename_\", lead to the
    // resource address.
    const QHash<QString, QString> exename{{QStringLiteral("exename_\\\\"), resourceAddress()},
                                          {QStringLiteral("exename_\\"), resourceAddress()}};
    // Frame and item are filled once before the loop. Because fill takes a single pass, the record
    // values put in later are never scanned for placeholders.
    const QString frame = fill(templateText(QStringLiteral("LIST.TMPL")), exename);
    const QString item = fill(templateText(QStringLiteral("ITEM.TMPL")), exename);
    QString rows;
    for (const UpdateListRecord& record : records) {
        const QString id = record.value(QStringLiteral("id"));
        // The open set is matched against the raw id, before escaping.
        const bool isOpen = open.contains(id);
        const QHash<QString, QString> values{
            {QStringLiteral("id"), id.toHtmlEscaped()},
            {QStringLiteral("name"), record.value(QStringLiteral("name")).toHtmlEscaped()},
            {QStringLiteral("short_info"), record.value(QStringLiteral("info")).toHtmlEscaped()},
            {QStringLiteral("long_info"), detailText(record.value(QStringLiteral("readme_url")))},
            {QStringLiteral("size"), record.value(QStringLiteral("size")).toHtmlEscaped()},
            {QStringLiteral("arrow"), isOpen ? QStringLiteral("up") : QStringLiteral("down")},
        };
        rows += fill(isOpen ? item : withoutDetail(item), values);
    }
    // Every list marker in the frame receives the rows; a frame without one shows no rows.
    return QString(frame).replace(kListMarker, rows);
}

QString toggledId(const QString& link) {
    // For example, "toggle:42" gives "42"; "toggle:" alone gives an empty id, just as any other
    // link does.
    return link.startsWith(kTogglePrefix) ? link.mid(kTogglePrefix.size()) : QString();
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // StrictMode refuses addresses with invalid characters instead of correcting them; an address
    // such as "http:foo" has no host and is refused.
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

} // namespace UpdateListPage
