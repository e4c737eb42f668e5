#pragma once

#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "db/Connection.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// A machine root with the program's workgroup file and one database opened on a connection.
class DbFixture : public ::testing::Test {
public:
    // The fault that `f` raises; none when it raises none.
    static std::optional<RuntimeError> raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e;
        }
        return std::nullopt;
    }

    // The number of the run-time fault that f raises; 0 when it raises none.
    static int faultOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        return 0;
    }

protected:
    static constexpr const char* dbPath = "C:\\Daten\\test.mdb";

    void build(const QString& statements) {
        DbBuilder::createDatabase(QString::fromLatin1(dbPath), statements);
        cn.open(QString::fromLatin1(dbPath), account.user, account.password, DbBuilder::workgroupPath());
    }

    QString all(const RowSetPtr& rs, const char* field) {
        QStringList out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out << rs->value(QString::fromUtf8(field)).toText();
        return out.join(u',');
    }

    TestRoot root;
    Account account = DbBuilder::createWorkgroup();
    Connection cn;
};
