/*
 * Reads and writes a two-line account file (user name, then password) and tells whether such a
 * file is open to others. Saving goes through AtomicFile with owner-only rights and raises
 * RuntimeError on failure.
 */
#include "platform/Account.h"

#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <sys/stat.h>

Account Account::load(const QString& nativePath) {
    QFile f(nativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    Account a;
    auto line = [&](int i) {
        // A line past the end reads as empty, so a one-line file gives an empty password; the CR
        // is dropped so files with CRLF endings read the same.
        QByteArray l = i < lines.size() ? lines[i] : QByteArray();
        if (l.endsWith('\r'))
            l.chop(1);
        return QString::fromUtf8(l);
    };
    // Only the user name is trimmed; the password is kept exactly as written, blanks included.
    a.user = line(0).trimmed();
    a.password = line(1);
    return a;
}

void Account::save(const QString& nativePath) const {
    const QByteArray content = user.toUtf8() + '\n' + password.toUtf8() + '\n';
    QString error;
    if (!AtomicFile::write(nativePath, content, S_IRUSR | S_IWUSR, &error))
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Cannot write the account file '%1' (%2).").arg(nativePath, error));
}

std::optional<unsigned> Account::readableByOthers(const QString& nativePath) {
    struct stat info;
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (!(info.st_mode & (S_IRGRP | S_IROTH)))
        return std::nullopt;
    // A missing path or a non-regular file answers none. Otherwise the mode's permission, set-id
    // and sticky bits, e.g. 0644 for a file its group and others may read.
    return static_cast<unsigned>(info.st_mode & 07777);
}
