#pragma once

#include "db/Account.h"

#include <QString>

#include <functional>

struct stat;

// A workgroup file: a small SQLite database of accounts, each a user name (without regard to case)
// with a salted password hash; the password itself is never stored.
class Workgroup {
public:
    // Creates a new workgroup file (an existing file is replaced) holding the given accounts. A file
    // on a CD is neither: that raises, with the system error EROFS.
    static void create(const QString& nativePath, const QList<Account>& accounts);
    // Adds an account to an existing workgroup file, or gives an existing one a new password.
    static void addAccount(const QString& nativePath, const Account& account);
    // Whether the file exists, is a workgroup file and holds the account with that password.
    static bool verify(const QString& nativePath, const QString& user, const QString& password);
    // The same, raising DatabaseError where it does not: with the cause of a file that does not open
    // as a database (SqliteHandle::open), and Cause::kAccountRefused where the file holds no
    // such account. Reads no more of the file than SQLite reads to find the account.
    static void checkAccount(const QString& nativePath, const QString& user, const QString& password);

    // Tests give two states of the file the same times here: the hook sees the file's status as the
    // check reads it to tell whether the file changed since an account matched, and may change it.
    // Empty: the status as the system gives it.
    using StatusHook = std::function<void(struct stat& status)>;
    static void setStatusHook(StatusHook hook);
};
