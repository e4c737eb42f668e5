#include "platform/Cause.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace Cause {

namespace {

std::atomic<TextLookup> g_lookup{nullptr};

QString systemText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
}

} // namespace

int ofKind(mode_t mode, OpenedAs as) {
    if (S_ISLNK(mode))
        return ELOOP;
    if (as == OpenedAs::Folder)
        return S_ISDIR(mode) ? 0 : ENOTDIR;
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : kNoRegularFile;
}

int ofPath(const QString& nativePath, OpenedAs as) {
    struct stat st;
    if (::stat(QFile::encodeName(nativePath).constData(), &st) != 0)
        return errno;
    return ofKind(st.st_mode, as);
}

namespace {

int mediumFirst(int error, int statResult, const struct statvfs& vfs) {
    return (error == EACCES || error == EPERM) && statResult == 0 && (vfs.f_flag & ST_RDONLY) ? EROFS : error;
}

} // namespace

int ofRefusedWrite(int error, int fd) {
    struct statvfs vfs;
    return mediumFirst(error, ::fstatvfs(fd, &vfs), vfs);
}

int ofRefusedWrite(int error, const QString& nativePath) {
    struct statvfs vfs;
    return mediumFirst(error, ::statvfs(QFile::encodeName(nativePath).constData(), &vfs), vfs);
}

int textId(int cause) {
    switch (cause) {
    case ENOSPC:
    case EDQUOT:
        return 5921;
    case EACCES:
    case EPERM:
        return 5922;
    case EROFS:
        return 5923;
    case EIO:
    case EREMOTEIO: // a network file system's server failed at it
        return 5924;
    case EFBIG:
        return 5925;
    case EINVAL: // a name that the file system, or Windows, cannot give a file
    case EILSEQ: // a name in characters that the file system cannot hold
        return 5927;
    case kNoRegularFile:
        return 5928;
    case kHeldByAnother:
        return 5929;
    case kTooLarge:
        return 5930;
    case kNotADatabase:
        return 5932;
    case kWalWithoutShm:
        return 5933;
    case kUnfinishedJournal:
        return 5934;
    case kDamagedWal:
        return 5935;
    case kAccountRefused:
        return 5936;
    case kEngine:
        return 5937;
    case kNoZipLibrary:
        return 5939;
    case kPastReadBound:
        return 5970;
    case kDamagedDatabase:
        return 5958;
    case kLockedInProgram:
        return 5959;
    case kDamagedSettings:
        return 5960;
    case kNotKeptAsWritten:
        return 5961;
    case kNoPackEntry:
        return 5975;
    case kSecondName:
        return 5980;
    case kSettingMissing:
        return 5982;
    case kSettingNoPath:
        return 5983;
    case kNoAssociatedProgram:
        return 5991;
    case EISDIR:
        return 5940;
    case ENOTDIR:
        return 5941;
    case ELOOP: // the program opens its files through no link (O_NOFOLLOW): this is a link it refused
        return 5942;
    case ENOLCK:
        return 5943;
    case ENOENT:
        return 5944;
    case ENAMETOOLONG:
        return 5945;
    case EAGAIN: // EWOULDBLOCK too
        return 5946;
    case EDEADLK:
        return 5947;
    case EOPNOTSUPP: // ENOTSUP too
        return 5948;
    case ENOSYS:
        return 5949;
    case EBUSY:
        return 5950;
    case EMFILE:
    case ENFILE:
        return 5951;
    case ENXIO:
    case ENODEV:
        return 5952;
    case ETXTBSY:
        return 5953;
    case ENOEXEC: // a file the system cannot run: a Windows program, a script without its "#!" line
        return 5990;
    case EEXIST:
        return 5954;
    case EXDEV:
        return 5955;
    case ENOMEM:
        return 5956;
    case ENOTEMPTY:
        return 5957;
    case ENOMEDIUM: // a drive without its disc
        return 5962;
    case ESTALE: // a file of a network drive removed or replaced on the server while it was open
        return 5963;
    case ETIMEDOUT: // a network drive's server that does not answer
        return 5964;
    // A network drive whose server is out of reach, or whose connection (or serving process) has gone.
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
        return 5965;
    case EBADF: // opened for reading only, where a network drive locks only files open for writing
        return 5966;
    // The file system finds its own records damaged, or their checksums wrong.
    case EUCLEAN:
    case EBADMSG:
        return 5967;
    default:
        return 0;
    }
}

TextLookup setTextLookup(TextLookup lookup) {
    return g_lookup.exchange(lookup);
}

QString text(int cause) {
    const TextLookup lookup = g_lookup.load();
    if (lookup) {
        if (const int id = textId(cause)) {
            const QString own = lookup(id);
            if (!own.isEmpty())
                return own;
        }
    }
    if (cause >= kFirstOwn)
        return QStringLiteral("cause %1").arg(cause);
    const QString prefix = lookup ? lookup(kSystemErrorTextId) : QString();
    return prefix.isEmpty() ? systemText(cause) : prefix + u' ' + systemText(cause);
}

} // namespace Cause
