#pragma once

#include <QString>

// A workgroup account: user name and password. The program's own account is configuration, kept
// in a file readable by its owner only; it is never a constant in the code and never logged.
class Account {
public:
    QString user;
    QString password;

    bool isValid() const { return !user.isEmpty(); }

    // Reads an account file: the user name on the first line, the password on the second.
    // Answers an invalid account when the file is missing or holds no user name.
    static Account load(const QString& nativePath);
    // Writes an account file readable and writable by its owner only; raises on failure.
    void save(const QString& nativePath) const;
};
