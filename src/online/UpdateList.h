#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One update of the update service's list: text fields of key and value in list order, keys
// compared without regard to letter case.
class UpdateListRecord {
public:
    void add(const QString& key, const QString& value) { m_fields.append({key, value}); }
    void reserve(qsizetype fields) { m_fields.reserve(fields); }
    // The value of the first field of that key; empty when the record has none.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;
    const QList<std::pair<QString, QString>>& fields() const { return m_fields; }
    qsizetype count() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }

private:
    QList<std::pair<QString, QString>> m_fields;
};

// The update list as the service sends it: fields each ended by "###", eight to a record, a field
// being a key, "=" and a value. Only records that are safe to use are kept: an `id` in decimal
// digits that fits 32 bits, a `filemd5` of 32 hex digits and a `filename` that is one plain file
// name; the first record of an id or of a file name (any letter case) wins. Only the first
// kMaxRecords records are read: a list longer than that is no list a user could work through, and
// reading it whole would hold the window for long.
class UpdateList {
public:
    static constexpr int kFieldsPerRecord = 8;
    static constexpr qsizetype kMaxFileNameLength = 200;
    static constexpr qsizetype kMaxRecords = 1000;

    UpdateList() = default;
    // Splits `body`; a body that is not whole records of eight fields gives no records at all.
    explicit UpdateList(const QString& body);

    // The usable records in list order.
    const QList<UpdateListRecord>& records() const { return m_records; }
    // The usable records followed by one empty record, as the update-service client answers them;
    // empty when the body did not split into whole records.
    const QList<UpdateListRecord>& listed() const { return m_listed; }
    // The usable record of that id, or none.
    const UpdateListRecord* find(qint32 id) const;
    // Records left out, one line each (their place in the list and why).
    const QStringList& problems() const { return m_problems; }
    // Whether the body split into whole records (an empty body does not).
    bool wellFormed() const { return m_wellFormed; }

    // The fields of the first `maxRecords` records of `body` split at "###" (the text behind the last
    // separator is never a field); none when the body is empty or does not split into whole records.
    static std::optional<QStringList> fields(const QString& body, qsizetype maxRecords = kMaxRecords);
    // The id of a record's first field "id=<decimal>", when it is one.
    static std::optional<qint32> recordId(const UpdateListRecord& record);
    // Why the record may not be used; empty when it may.
    static QString whyUnusable(const UpdateListRecord& record);
    // Whether `name` is one plain file name that the download can be saved under: a name that Windows
    // can give a new file (PathNames::isWindowsName), at most kMaxFileNameLength characters, and
    // without the control characters beyond ASCII (U+007F to U+009F) that the rule lets pass, as the
    // name stands in the text log and the windows.
    static bool isPlainFileName(const QString& name);

private:
    QList<UpdateListRecord> m_records;
    QList<UpdateListRecord> m_listed;
    QHash<qint32, qsizetype> m_byId;
    QStringList m_problems;
    bool m_wellFormed = false;
};
