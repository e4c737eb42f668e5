#include "db/Account.h"

#include "platform/RuntimeError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes `data` as the file `nativePath`: into a new temporary file beside it, created for its owner
// only and given `mode` before any byte goes in, synced, then renamed over the target. On failure
// the target is as it was, the temporary file is gone and `error` says which step failed.
bool writeWhole(const QString& nativePath, const QByteArray& data, mode_t mode, QString& error) {
    const auto fail = [&error](const char* step) {
        error =
            QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    const QByteArray target = QFile::encodeName(nativePath);
    QByteArray temp = target + ".XXXXXX";
    // mkostemp creates the file for its owner only (0600, less what the umask takes away).
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("create temporary file");
    const auto writeAll = [fd, &data] {
        QFile out;
        return out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
               out.write(data) == data.size() && out.flush();
    };
    const char* failedStep = nullptr;
    if (::fchmod(fd, mode) != 0)
        failedStep = "set permissions";
    else if (!writeAll() || ::fsync(fd) != 0)
        failedStep = "write";
    if (::close(fd) != 0 && !failedStep)
        failedStep = "close";
    if (!failedStep && ::rename(temp.constData(), target.constData()) != 0)
        failedStep = "rename";
    if (failedStep) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail(failedStep);
    }
    const int dirFd = ::open(QFile::encodeName(QFileInfo(nativePath).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

Account Account::load(const QString& nativePath) {
    QFile f(nativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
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
    QString error;
    if (!writeWhole(nativePath, content, S_IRUSR | S_IWUSR, error))
        throw RuntimeError(RuntimeError::DatabaseError,
                           QStringLiteral("Cannot write the account file '%1' (%2).").arg(nativePath, error));
}

std::optional<unsigned> Account::readableByOthers(const QString& nativePath) {
    struct stat info;
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (!(info.st_mode & (S_IRGRP | S_IROTH)))
        return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 07777);
}
