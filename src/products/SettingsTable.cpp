/*
 * Stores settings as an ordered list of key/value pairs searched linearly, comparing keys exactly
 * or through NameCase according to the case mode.
 */
#include "products/SettingsTable.h"

#include "platform/NameCase.h"

qsizetype SettingsTable::find(const QString& key) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_case == Qt::CaseSensitive ? m_entries[i].first == key : NameCase::same(m_entries[i].first, key))
            return i;
    }
    return -1;
}

QString SettingsTable::value(const QString& key) const {
    const qsizetype i = find(key);
    return i < 0 ? QString() : m_entries[i].second;
}

bool SettingsTable::replace(const QString& key, const QString& value) {
    const qsizetype i = find(key);
    if (i < 0)
        return false;
    m_entries[i].second = value;
    return true;
}

void SettingsTable::set(const QString& key, const QString& value) {
    // The key is appended only when replace finds no match, so set never adds a second entry for a
    // key.
    if (!replace(key, value))
        m_entries.append({key, value});
}

void SettingsTable::remove(const QString& key) {
    // Removing an absent key does nothing.
    const qsizetype i = find(key);
    if (i >= 0)
        m_entries.removeAt(i);
}
