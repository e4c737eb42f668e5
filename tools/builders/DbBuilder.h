#pragma once

#include "core/AppInfo.h"
#include "db/Account.h"

#include <QString>

// Builds databases for tests: a database file from SQL statements, and a workgroup file with an
// account together with the program's account file.
class DbBuilder {
public:
    static QString workgroupPath() { return QStringLiteral("C:\\Programme\\TalvoUpdate\\system.mdw"); }
    static QString accountPath() { return AppInfo::accountFile(); }

    // Creates (or replaces) a database at a Windows path of the current machine root and runs the
    // statements (separated by ";") in it. The layer's collation is available. Answers the native path.
    static QString createDatabase(const QString& windowsPath, const QString& statements);
    // The same at a native path (outside any machine root too).
    static QString createDatabaseFile(const QString& nativePath, const QString& statements);
    // The same from the DDL file schemas/<kind>-<number>.sql of the source tree.
    static QString createFromSchema(const QString& windowsPath, const QString& kind, int number);

    // The statements of a database kind from the project's schemas folder (schemas/<name>.sql).
    static QString schema(const QString& name);

    // Creates the workgroup file with one account of a fresh random password and writes the
    // account file in the program folder. Answers the account.
    static Account createWorkgroup(const QString& user = QStringLiteral("tester"),
                                   const QString& windowsPath = workgroupPath());
};
