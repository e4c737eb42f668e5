#pragma once

#include "db/Value.h"

#include <QString>
#include <QStringList>

// Whoever knows the detected products (the product registry) answers their interface identifiers:
// each in double quotes, joined by commas ("uni0","lumora0","lumora92").
class IProductList {
public:
    virtual ~IProductList() = default;
    virtual QString availableInterfaces() = 0;

    // The identifiers of such a list without their quotes.
    static QStringList identifiers(const QString& list);
    // For a statement's IN list: "?, ?, ..." with the list's identifiers appended to `params`, so
    // they are bound, never joined into the text; empty when the list names none.
    static QString sqlInList(const QString& list, Params& params);
    // The identifier of a row of a table `anwendung` (name and version) as SQL, Null joined as
    // empty and compared with the layer's case-insensitive collation.
    static QString identifierSql() {
        return QStringLiteral(
            "(ifnull(anwendung.name, '') || ifnull(anwendung.version, '')) COLLATE UNOCASE");
    }
};
