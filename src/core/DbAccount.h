#pragma once

#include <QString>

class ILogObject;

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

    // Warns through `log` when others than its owner may read the account file, and tells why when it
    // cannot be read; the account itself is never logged.
    static void checkAccountFile(ILogObject* log);
    // Why the account file could not be read when dbUser or dbPassword read it last (Cause::text names
    // it), without reading it again; 0 where it could. A database that refuses the empty account such
    // a file gave is named by this file and cause, not by the workgroup file.
    static int accountFileCause();
};
