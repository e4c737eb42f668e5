#pragma once

#include <QString>

#include <memory>

class clsDBgeneric;
class clsSystem;

// The member set every product object answers: the system object, the settings store and each
// edition. A class that does not offer a member raises run-time fault 438 when it is used.
class clsProductInterface {
public:
    virtual ~clsProductInterface() = default;

    // A product setting by key; "" when absent. How keys compare and whether a write may add a key
    // depends on the class.
    virtual QString setting(const QString& name) const = 0;
    virtual void setSetting(const QString& name, const QString& val) = 0;

    // The interface identifier (family key and version), or the family key alone.
    virtual QString name(bool withVersion = true) const = 0;
    // The display name, with a blank and fullversion() unless withVersion is false.
    virtual QString fullname(bool withVersion = true) const = 0;
    virtual QString fullversion() const = 0;
    virtual qint16 version() const = 0;
    // The product-database facade; only the main editions have one.
    virtual std::shared_ptr<clsDBgeneric> db() const;
    virtual std::shared_ptr<clsSystem> System() const = 0;

    // "92" -> "9.2", "111" -> "11.1": the version with a point before its last digit.
    static QString versionWithPoint(int version);
};
