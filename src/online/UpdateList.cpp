/*
 * Parses the update list: the body is cut at "###" into fields, and each run of kFieldsPerRecord
 * fields forms one record of "key=value" fields. A record is kept only with a decimal id as its
 * first field, a 32-digit hex filemd5 and a plain file name. Its id and its filename, compared
 * through NameCase::key, must not belong to a record kept before it. Each record that is left out
 * adds a line with its reason to m_problems. find reaches a kept record through m_byId, which
 * holds its index in m_records.
 */
#include "online/UpdateList.h"

#include "platform/NameCase.h"
#include "platform/PathNames.h"

#include <QSet>

#include <algorithm>

#include <limits>

namespace {

const QString kSeparator = QStringLiteral("###");

// How often the separator occurs, as a split would find it (without overlaps).
qsizetype separatorCount(const QString& body) {
    qsizetype count = 0;
    // The search goes on behind the whole separator, so "#####" counts once: "###" at 0, then only
    // "##" is left. "a###b###" counts 2.
    for (qsizetype at = body.indexOf(kSeparator); at >= 0;
         at = body.indexOf(kSeparator, at + kSeparator.size()))
        ++count;
    return count;
}

UpdateListRecord recordOf(const QStringList& fields, qsizetype first) {
    UpdateListRecord record;
    record.reserve(UpdateList::kFieldsPerRecord);
    for (qsizetype i = first; i < first + UpdateList::kFieldsPerRecord; ++i) {
        const QString& field = fields[i];
        // Cuts at the first "=" only: "filename=a=b" gives key "filename" and value "a=b". A field
        // without "=" is a key with an empty value.
        const qsizetype eq = field.indexOf(u'=');
        if (eq < 0)
            record.add(field, QString());
        else
            record.add(field.left(eq), field.mid(eq + 1));
    }
    return record;
}

bool isHexDigest(const QString& text) {
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

// Keys are compared without case, and the first match wins. A missing key answers empty, just like
// an empty value; contains tells the two apart.
QString UpdateListRecord::value(const QString& key) const {
    for (const auto& [k, v] : m_fields) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

bool UpdateListRecord::contains(const QString& key) const {
    for (const auto& field : m_fields) {
        if (field.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

UpdateList::UpdateList(const QString& body) {
    const std::optional<QStringList> all = fields(body);
    if (!all)
        return;
    m_wellFormed = true;
    QSet<QString> fileNames;
    for (qsizetype first = 0; first < all->size(); first += kFieldsPerRecord) {
        UpdateListRecord record = recordOf(*all, first);
        const qsizetype number = first / kFieldsPerRecord + 1; // counted from 1, as the bound line counts
        const std::optional<qint32> id = recordId(record);
        QString why = id ? whyUnusable(record) : QStringLiteral("no decimal id");
        const QString fileName = NameCase::key(record.value(QStringLiteral("filename")));
        // The reason found first is kept. A record that is left out claims neither its id nor its
        // filename, so a later record with the same id can still be kept.
        if (why.isEmpty() && m_byId.contains(*id))
            why = QStringLiteral("id %1 repeated").arg(*id);
        if (why.isEmpty() && fileNames.contains(fileName))
            why = QStringLiteral("filename repeated");
        if (!why.isEmpty()) {
            m_problems << QStringLiteral("record %1 left out: %2").arg(number).arg(why);
            continue;
        }
        fileNames.insert(fileName);
        // The index is taken before the append, so it points at this record.
        m_byId.insert(*id, m_records.size());
        m_records.append(std::move(record));
    }
    // Reaching exactly the record bound while the body holds more separators than were read means
    // records were cut off, not that the list ended there.
    if (all->size() == kMaxRecords * kFieldsPerRecord && separatorCount(body) > all->size())
        m_problems << QStringLiteral("records from %1 on left out: the list is read up to %2 records")
                          .arg(kMaxRecords + 1)
                          .arg(kMaxRecords);
    m_listed = m_records;
    m_listed.append(UpdateListRecord());
}

const UpdateListRecord* UpdateList::find(qint32 id) const {
    const auto at = m_byId.constFind(id);
    return at == m_byId.constEnd() ? nullptr : &m_records[*at];
}

std::optional<QStringList> UpdateList::fields(const QString& body, qsizetype maxRecords) {
    // A separator count that is not a multiple of kFieldsPerRecord rejects the whole body. Text
    // after the last separator is never part of a field.
    if (body.isEmpty() || separatorCount(body) % kFieldsPerRecord != 0)
        return std::nullopt;
    QStringList parts;
    // A negative bound counts as 0; the answer is then an empty list, not a rejection.
    const qsizetype wanted = std::max<qsizetype>(maxRecords, 0) * kFieldsPerRecord;
    qsizetype from = 0;
    while (parts.size() < wanted) {
        const qsizetype end = body.indexOf(kSeparator, from);
        if (end < 0)
            break;
        parts.append(body.mid(from, end - from));
        from = end + kSeparator.size();
    }
    return parts;
}

std::optional<qint32> UpdateList::recordId(const UpdateListRecord& record) {
    // Here the key must be exactly "id", with case, unlike value().
    if (record.isEmpty() || record.fields().first().first != u"id")
        return std::nullopt;
    const QString& text = record.fields().first().second;
    // At most 10 digits, added up in qint64 so that "9999999999" cannot overflow. "+5" and "-1"
    // are rejected, as is "2147483648" once it is above the qint32 maximum.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

QString UpdateList::whyUnusable(const UpdateListRecord& record) {
    if (!recordId(record))
        return QStringLiteral("no decimal id");
    if (!isHexDigest(record.value(QStringLiteral("filemd5"))))
        return QStringLiteral("filemd5 is not 32 hex digits");
    if (!isPlainFileName(record.value(QStringLiteral("filename"))))
        return QStringLiteral("filename is not a plain file name");
    return {};
}

bool UpdateList::isPlainFileName(const QString& name) {
    // The length and the Windows name check come first; any control character rejects the name as
    // well.
    if (name.size() > kMaxFileNameLength || !PathNames::isWindowsName(name))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}
