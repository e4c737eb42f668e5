#pragma once

#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "builders/UpdDbBuilder.h"
#include "db/DbFixture.h"
#include "platform/RuntimeError.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A machine root with the program's workgroup file, where tests build update databases and open
// them through the facade.
class UpdDbFixture {
public:
    static inline const QString dbPath = QStringLiteral("C:\\Daten\\update.mdb");

    static int faultOf(const std::function<void()>& f) { return DbFixture::faultOf(f); }

    bool open(clsUpdDBgeneric& upd, const QString& path = dbPath) const {
        return upd.open_db(path, account.user, account.password, DbBuilder::workgroupPath());
    }

    // The values of one field over all rows, joined by ",".
    static QString column(const RowSetPtr& rs, const char* field) {
        if (!rs)
            return QStringLiteral("(none)");
        QStringList out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const Value v = rs->value(QString::fromUtf8(field));
            out << (v.isNull() ? QStringLiteral("Null") : v.toText());
        }
        rs->moveFirst();
        return out.join(u',');
    }

    // The same in ascending order (numbers by value): for row sets whose order nothing fixes.
    static QString sortedColumn(const RowSetPtr& rs, const char* field) {
        QStringList values = column(rs, field).split(u',', Qt::SkipEmptyParts);
        std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
            const auto x = Value::parseNumber(a);
            const auto y = Value::parseNumber(b);
            return x && y ? *x < *y : a < b;
        });
        return values.join(u',');
    }

    TestRoot root;
    Account account = DbBuilder::createWorkgroup();
};
