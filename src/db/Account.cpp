#include "db/Account.h"

#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Writes `data` as the file `nativePath` whole, readable and writable by its owner only from its
// creation on: into a new file beside it, made through the write door and given its permissions before
// any byte goes in, then renamed over the target (the root's own entry: a link there is replaced, not
// followed, and a folder on a CD takes no file). Answers 0 or the error number; on failure the target
// is as it was and no new file is left.
int writeForOwner(const QString& nativePath, const QByteArray& data) {
    DiskWrite::NewFile file(nativePath);
    if (!file.open())
        return file.error();
    if (!file.setPermissions(S_IRUSR | S_IWUSR))
        return errno ? errno : EPERM;
    if (!file.write(data) || !file.commit(DiskWrite::NewFile::Rename::Synced))
        return file.error();
    return 0;
}

} // namespace

Account Account::load(const QString& nativePath, int* cause) {
    const BoundedRead::Contents contents = BoundedRead::read(nativePath, kMaxBytes);
    if (cause)
        *cause = contents.bytes ? 0 : contents.error;
    if (!contents.bytes)
        return {};
    const QList<QByteArray> lines = contents.bytes->split('\n');
    Account a;
    auto line = [&](int i) {
        QByteArray l = i < lines.size() ? lines[i] : QByteArray();
        if (l.endsWith('\r'))
            l.chop(1);
        return QString::fromUtf8(l);
    };
    a.user = line(0).trimmed();
    a.password = line(1);
    return a;
}

void Account::save(const QString& nativePath) const {
    const QByteArray content = user.toUtf8() + '\n' + password.toUtf8() + '\n';
    // A file that load would not read is not written: the earlier one stays, and readable.
    if (content.size() > kMaxBytes)
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Cannot write the account file '%1' (%2: %3 bytes, at most %4).")
                               .arg(nativePath, Cause::text(Cause::kPastReadBound))
                               .arg(content.size())
                               .arg(kMaxBytes),
                           Cause::kPastReadBound);
    if (const int error = writeForOwner(nativePath, content))
        throw RuntimeError(
            RuntimeError::DatabaseError,
            QStringLiteral("Cannot write the account file '%1' (%2).").arg(nativePath, Cause::text(error)));
}

std::optional<unsigned> Account::readableByOthers(const QString& nativePath) {
    struct stat info;
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (!(info.st_mode & (S_IRGRP | S_IROTH)))
        return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 07777);
}
