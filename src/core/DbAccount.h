#pragma once

#include <QString>

// The workgroup file and the program's account with which the program opens its own databases
// (install log, pack and update databases). The account is configuration: the file "account" in
// the program folder, written by whoever sets up the machine; it is never logged or shown.
class DbAccount {
public:
    static QString dbUser();
    static QString dbPassword();
    // The workgroup file: as start-up set it, else the registry value "sysdb".
    static QString sysdbPath();
    static void setSysdbPath(const QString& path);
};
