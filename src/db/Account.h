#pragma once

#include <QString>

#include <optional>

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
    // Writes an account file readable and writable by its owner only, from its creation on (the
    // secret is never in a file others may read); raises on failure, leaving an earlier file as it
    // was.
    void save(const QString& nativePath) const;

    // The permission bits (as 0644) of an account file that others than its owner may read; none
    // when only the owner may, or when there is no such file.
    static std::optional<unsigned> readableByOthers(const QString& nativePath);
};
