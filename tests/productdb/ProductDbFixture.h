#pragma once

#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "builders/UpdDbBuilder.h"
#include "db/DbFixture.h"
#include "platform/RuntimeError.h"
#include "productdb/clsDB103.h"
#include "productdb/clsDB228.h"
#include "productdb/clsDB229.h"
#include "productdb/clsDB230.h"
#include "productdb/clsDB231.h"
#include "productdb/clsDB232.h"
#include "productdb/clsDB233.h"
#include "productdb/clsDB234.h"
#include "productdb/clsDB235.h"
#include "productdb/clsDBgeneric.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// An incoming row set held in memory: the fields by name (a field's type follows the first row's
// value: numbers as 32-bit, byte arrays as long binary, everything else as text), then the rows.
inline RowSetPtr incoming(const QStringList& fields, const QList<QList<Value>>& rows) {
    auto rs = std::make_shared<RowSet>();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Value first = rows.isEmpty() ? Value() : rows.first().value(i);
        if (first.bytesData())
            rs->appendField(fields[i], Column::LongVarBinary, 0, Column::Long | Column::MayBeNull);
        else if (first.isNumber())
            rs->appendField(fields[i], Column::Integer, 0, Column::MayBeNull);
        else
            rs->appendField(fields[i], Column::VarChar, 255, Column::MayBeNull);
    }
    rs->open();
    for (const QList<Value>& row : rows) {
        rs->addNew();
        for (qsizetype i = 0; i < row.size(); ++i)
            rs->field(fields[i]) = row[i];
        rs->update();
    }
    if (!rows.isEmpty())
        rs->moveFirst();
    return rs;
}

// The product schemas that have a writer, newest first: the step suites run over each.
inline const QList<int> kWriterSchemas = {235, 234, 233, 232, 231, 230, 229};

// A new writer of a schema, unopened.
inline std::unique_ptr<ProductDBWriter> writerOf(int schema) {
    switch (schema) {
    case 103:
        return std::make_unique<clsDB103>();
    case 228:
        return std::make_unique<clsDB228>();
    case 229:
        return std::make_unique<clsDB229>();
    case 230:
        return std::make_unique<clsDB230>();
    case 231:
        return std::make_unique<clsDB231>();
    case 232:
        return std::make_unique<clsDB232>();
    case 233:
        return std::make_unique<clsDB233>();
    case 234:
        return std::make_unique<clsDB234>();
    default:
        return std::make_unique<clsDB235>();
    }
}

// A machine root with the program's workgroup file and account, a product database built from a
// schema file, and update databases opened through their facade.
class ProductDbFixture {
public:
    static inline const QString productPath = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    static inline const QString updatePath = QStringLiteral("C:\\Daten\\update.k7d");
    static inline const QString subPath = QStringLiteral("C:\\Lumora\\Substanzen\\");
    static inline const QString rezPath = QStringLiteral("C:\\Lumora\\Rezepte\\");

    static int faultOf(const std::function<void()>& f) { return DbFixture::faultOf(f); }

    void buildProduct(int schema) {
        DbBuilder::createFromSchema(productPath, QStringLiteral("productdb"), schema);
    }

    bool open(clsDBgeneric& db, const QString& path = productPath) const {
        return db.openDB(path, account.user, account.password, DbBuilder::workgroupPath(), subPath, rezPath);
    }
    bool open(clsUpdDBgeneric& upd) const {
        return upd.open_db(updatePath, account.user, account.password, DbBuilder::workgroupPath());
    }

    // One statement on the product database, outside any facade.
    RowSetPtr query(const QString& sql) const {
        clsDatabase db;
        db.open_db(productPath, account.user, account.password, DbBuilder::workgroupPath());
        return db.execute(sql);
    }
    // The values of one column over the rows of a statement, joined by ",".
    QString column(const QString& sql) const {
        const RowSetPtr rs = query(sql);
        if (!rs)
            return QStringLiteral("(none)");
        QStringList out;
        for (; !rs->eof(); rs->moveNext()) {
            const Value v = rs->value(0);
            out << (v.isNull() ? QStringLiteral("Null") : v.toText());
        }
        return out.join(u',');
    }

    TestRoot root;
    Account account = DbBuilder::createWorkgroup();
};
