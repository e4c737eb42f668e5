/*
 * Reads an install action's parameters by name: each lookup re-filters the shared row set to
 * `parameter = ?`, so every call replaces the filter left by the one before.
 */
#include "install/ActionParameters.h"

#include "platform/RuntimeError.h"

namespace {
const QString kByName = QStringLiteral("parameter = ?");
}

bool ActionParameters::exists(const QString& name) const {
    if (!m_rows)
        return false;
    m_rows->setFilter(kByName, {name});
    return !m_rows->eof();
}

QString ActionParameters::text(const QString& name) const {
    return value(name).toText();
}

Value ActionParameters::value(const QString& name) const {
    if (!m_rows)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    m_rows->setFilter(kByName, {name});
    // A name with no row raises NoCurrentRow, while exists() makes the same test without raising.
    if (m_rows->eof())
        throw RuntimeError(RuntimeError::NoCurrentRow);
    return m_rows->value(u"wert");
}
