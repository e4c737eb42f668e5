#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The keyed texts a product object holds, in the order their keys were added. Keys compare exactly,
// or, with Qt::CaseInsensitive, as Windows compares the names of registry values (NameCase).
class SettingsTable {
public:
    explicit SettingsTable(Qt::CaseSensitivity keys = Qt::CaseSensitive) : m_case(keys) {}

    // The value of the key; "" when absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const { return find(key) >= 0; }
    // Replaces the value of a present key (keeping its spelling); answers false when it is absent.
    bool replace(const QString& key, const QString& value);
    // Replaces the value of a present key or adds the key at the end.
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    const QList<QPair<QString, QString>>& entries() const { return m_entries; }

private:
    qsizetype find(const QString& key) const;

    Qt::CaseSensitivity m_case;
    QList<QPair<QString, QString>> m_entries;
};
