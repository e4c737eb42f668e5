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

    // An account file holds two short lines; one larger than this is no account file.
    static constexpr qint64 kMaxBytes = 64 * 1024;

    // Reads an account file: the user name on the first line, the password on the second.
    // Answers an invalid account when the file is missing, cannot be read (a pipe or a device in its
    // place is neither waited for nor read; one beyond kMaxBytes is not read) or holds no user name;
    // `cause` gets why it could not be read (Cause::text names it), or 0.
    static Account load(const QString& nativePath, int* cause = nullptr);
    // Writes an account file readable and writable by its owner only, from its creation on (the
    // secret is never in a file others may read); raises on failure, leaving an earlier file as it
    // was. An account whose file would be larger than kMaxBytes, which load does not read, is refused
    // before anything is written.
    void save(const QString& nativePath) const;

    // The permission bits (as 0644) of an account file that others than its owner may read; none
    // when only the owner may, or when there is no such file.
    static std::optional<unsigned> readableByOthers(const QString& nativePath);
};
