#pragma once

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
};
