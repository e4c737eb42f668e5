#pragma once

#include "db/RowSet.h"
#include "db/Value.h"

#include <QString>

// The parameter rows of one install action (fields `parameter` and `wert`), read by name and
// converted. A row that is missing or a value that does not convert (Null included) raises the
// run-time fault that ends the installation. The texts are the pack's characters as the pack reader
// hands them on.
class ActionParameters {
public:
    explicit ActionParameters(RowSetPtr rows) : m_rows(std::move(rows)) {}

    // False when the pack answered no row set: every parameter then keeps its default.
    bool hasRows() const { return m_rows != nullptr; }
    bool exists(const QString& name) const;

    QString text(const QString& name) const;
    // "true"/"false" in any case, or a number (0 is false).
    bool truth(const QString& name) const { return value(name).toBool(); }
    qint32 whole(const QString& name) const { return value(name).toInt32(); }

private:
    // The value of the first row of that name; raises 3021 when there is none.
    Value value(const QString& name) const;

    RowSetPtr m_rows;
};
