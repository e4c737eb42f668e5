#include "platform/CdDrives.h"

#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RealPath.h"
#include "platform/TestSeam.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>

namespace {

using Identity = CdDrives::Identity;
using Known = CdDrives::Known;
using Mount = CdDrives::Mount;

// The identity of the folder or file a path leads to; none where there is nothing.
std::optional<Identity> identityOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

// The identity of what `fd` holds open, or of its entry `name` (with fstatat's `flags`).
std::optional<Identity> identityOf(int fd, const char* name = "", int flags = AT_EMPTY_PATH) {
    struct stat st;
    if (::fstatat(fd, name, &st, flags) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

// The table writes blanks and other special characters in a path as octal escapes of one byte each
// ("\040", at most "\377"). Any other backslash (before a larger number, or before fewer than three
// octal digits) is no escape the kernel writes and is kept as written.
QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto digit = [&](qsizetype at, char highest) {
            return at < field.size() && field[at] >= '0' && field[at] <= highest;
        };
        if (field[i] == '\\' && digit(i + 1, '3') && digit(i + 2, '7') && digit(i + 3, '7')) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

// The folders where a part of the CD whose real folder is `real` is mounted: the mounts of its file
// system whose mounted folder lies in the CD's. The CD's own folder is among them where the CD is a
// file system of its own. A mount point that a later mount covers shows that later one; it is left
// out, and so is a part that `leftOut` leaves out by the name of the folder of `real` it lies in (empty
// for `real` itself).
QList<Identity> mountedParts(const QString& real, quint64 device, const QList<Mount>& mounts,
                             const std::function<bool(const QString& first)>& leftOut = {}) {
    QList<Identity> parts;
    const QByteArray deviceName =
        QByteArray::number(major(dev_t(device))) + ':' + QByteArray::number(minor(dev_t(device)));
    const Mount* holder = nullptr;
    for (const Mount& mount : mounts) {
        if (mount.device == deviceName && RealPath::isBelow(real, mount.point) &&
            (!holder || mount.point.size() >= holder->point.size()))
            holder = &mount;
    }
    if (!holder)
        return parts;
    const QString inside = holder->point == u"/" ? real : real.mid(holder->point.size());
    const QString onItsFileSystem = QDir::cleanPath(holder->root + u'/' + inside);
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const Mount& mount = mounts[i];
        const QString mounted = QDir::cleanPath(mount.root);
        if (mount.device != deviceName || !RealPath::isBelow(mounted, onItsFileSystem) ||
            (leftOut &&
             leftOut(mounted.mid(onItsFileSystem.size()).section(u'/', 0, 0, QString::SectionSkipEmpty))))
            continue;
        const bool covered = std::any_of(mounts.cbegin() + i + 1, mounts.cend(),
                                         [&](const Mount& later) { return later.point == mount.point; });
        if (covered)
            continue;
        if (const std::optional<Identity> part = identityOf(mount.point); part && !parts.contains(*part))
            parts << *part;
    }
    return parts;
}

QByteArray mountTable() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

std::shared_ptr<const CdDrives::Known> read(const QByteArray& named, quint64 generation) {
    auto known = std::make_shared<CdDrives::Known>();
    known->generation = generation;
    QStringList folders;
    for (const QString& folder : QFile::decodeName(named).split(u':', Qt::SkipEmptyParts))
        folders << QDir::cleanPath(folder);
    known->mounts = CdDrives::parseMountTable(mountTable());
    const QList<Mount>& mounts = known->mounts;
    QStringList optical;
    for (const Mount& mount : mounts) {
        if (mount.type == "iso9660" || mount.type == "udf")
            optical << mount.point;
    }
    optical.sort();
    folders << optical;
    char16_t letter = u'D';
    for (const QString& folder : std::as_const(folders)) {
        if (letter > u'Z')
            break;
        known->drives.append({QChar(letter++), folder});
        const std::optional<RealPath::Reach> reach = RealPath::of(folder);
        const QString real =
            reach ? reach->path() : QDir::cleanPath(QDir::current().absoluteFilePath(folder));
        known->realFolders << real;
        QList<Identity> identities;
        if (reach && reach->missing.isEmpty()) {
            if (const std::optional<Identity> own = identityOf(real)) {
                identities << *own;
                for (const Identity& part : mountedParts(real, own->device, mounts)) {
                    if (!identities.contains(part))
                        identities << part;
                }
            }
        }
        known->identities << identities;
    }
    return known;
}

struct State {
    std::mutex mutex;
    std::shared_ptr<const CdDrives::Known> known;
    QByteArray named; // TALVO_CDROM when it was read
    quint64 generation = 0;
    int mounts = -1; // the kernel's mount table, kept open to be asked whether it changed
    bool mountsOpened = false;
};

State& state() {
    static State s;
    return s;
}

// Whether a mount was made or removed since the last question: the mount table tells poll so.
bool mountsChanged(State& s) {
    if (!s.mountsOpened) {
        s.mountsOpened = true;
        s.mounts = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    }
    if (s.mounts < 0)
        return false;
    pollfd table{s.mounts, POLLPRI, 0};
    return ::poll(&table, 1, 0) > 0 && (table.revents & (POLLPRI | POLLERR)) != 0;
}

// Whether a drive's name leads to another folder than when the drives were read: one that was
// missing is there now, one that was there is gone, or it is another folder (a link pointed at
// another disc, a folder put in the place of one renamed away).
bool aNameLeadsElsewhere(const Known& known) {
    for (qsizetype i = 0; i < known.drives.size(); ++i) {
        const std::optional<Identity> now = identityOf(known.drives[i].folder);
        const QList<Identity>& then = known.identities[i];
        if (now.has_value() != !then.isEmpty() || (now && *now != then.first()))
            return true;
    }
    return false;
}

} // namespace

QString CdDrives::Known::realFolder(qsizetype drive) const {
    return identities[drive].isEmpty() ? QString() : realFolders[drive];
}

int CdDrives::Known::driveWithFolder(const Identity& folder) const {
    for (qsizetype i = 0; i < identities.size(); ++i) {
        if (identities[i].contains(folder))
            return int(i);
    }
    return -1;
}

namespace {

// The reading that a OneReading of this thread holds.
thread_local std::shared_ptr<const CdDrives::Known> heldReading;

} // namespace

CdDrives::OneReading::OneReading() {
    if (!heldReading)
        heldReading = m_held = known();
}

CdDrives::OneReading::~OneReading() {
    if (m_held)
        heldReading.reset();
}

namespace {

// The drives as they are now, whatever reading a OneReading holds.
std::shared_ptr<const Known> currentReading() {
    const QByteArray named = qgetenv("TALVO_CDROM");
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // Asked first, so that a change while the table is read is told at the next question.
    const bool mounts = mountsChanged(s);
    if (!s.known || mounts || named != s.named || aNameLeadsElsewhere(*s.known)) {
        s.known = read(named, ++s.generation);
        s.named = named;
    }
    return s.known;
}

} // namespace

std::shared_ptr<const CdDrives::Known> CdDrives::known() {
    return heldReading ? heldReading : currentReading();
}

void CdDrives::makeFoldersAbsolute() {
    const QString named = qEnvironmentVariable("TALVO_CDROM");
    QStringList folders;
    for (const QString& folder : named.split(u':', Qt::SkipEmptyParts))
        folders << QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QString absolute = folders.join(u':');
    if (absolute != named)
        qputenv("TALVO_CDROM", QFile::encodeName(absolute));
}

QList<CdDrives::Drive> CdDrives::list() {
    return known()->drives;
}

std::optional<QString> CdDrives::folderOf(QChar letter) {
    const QChar upper = letter.toUpper();
    if (upper < u'D' || upper > u'Z')
        return std::nullopt;
    for (const Drive& drive : known()->drives) {
        if (drive.letter == upper)
            return drive.folder;
    }
    return std::nullopt;
}

QList<CdDrives::Mount> CdDrives::parseMountTable(const QByteArray& table) {
    QList<Mount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Number, parent, device, root, mount point, options, optional fields, "-", type, source.
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 1 >= fields.size())
            continue;
        mounts.append({fields[2], unescaped(fields[3]), unescaped(fields[4]), fields[separator + 1]});
    }
    return mounts;
}

// ---- what lies on a CD ------------------------------------------------------------------------

namespace {

using RealPath::isBelow;

// Whether `is` answers true for the identity of a folder on the way down to `existing` (a real path
// without links), or of `existing` itself.
bool anyOnTheWay(const QString& existing, const std::function<bool(const Identity&)>& is) {
    for (qsizetype end = 0; end >= 0; end = existing.indexOf(u'/', end + 1)) {
        const std::optional<Identity> folder =
            identityOf(end == 0 ? QStringLiteral("/") : existing.left(end));
        if (!folder)
            return false;
        if (is(*folder))
            return true;
    }
    const std::optional<Identity> last = identityOf(existing);
    return last && is(*last);
}

// The CDs a question is about, as one reading of the drives knows them: their folders' real paths and
// the identities of their folders and of every folder where a part of one is mounted again.
struct Cds {
    QStringList realFolders;
    QList<Identity> identities;
};

// Every CD drive of a reading.
Cds everyCd(const Known& known) {
    Cds cds{known.realFolders, {}};
    for (const QList<Identity>& identities : known.identities)
        cds.identities << identities;
    return cds;
}

// The CD drive folder `cdFolder`: the drives named so or with its real path, or the folder itself where
// it is no drive's. None where its name leads nowhere.
std::optional<Cds> theCd(const QString& cdFolder, const Known& known) {
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(cdFolder));
    const std::optional<RealPath::Reach> inside = RealPath::of(clean);
    if (!inside || inside->throughDanglingLink)
        return std::nullopt;
    Cds cd{{inside->path()}, {}};
    for (qsizetype i = 0; i < known.drives.size(); ++i) {
        if (known.drives[i].folder == clean || known.realFolders[i] == cd.realFolders.first())
            cd.identities << known.identities[i];
    }
    if (cd.identities.isEmpty() && inside->missing.isEmpty()) {
        if (const std::optional<Identity> own = identityOf(cd.realFolders.first()))
            cd.identities << *own;
    }
    return cd;
}

// Whether a walk reached lies on one of `cds`: below a real path of theirs, or in a folder that is
// theirs by its identity.
bool liesOn(const RealPath::Reach& reach, const Cds& cds) {
    const QString path = reach.path();
    for (const QString& real : cds.realFolders) {
        if (isBelow(path, real))
            return true;
    }
    return !cds.identities.isEmpty() && anyOnTheWay(reach.existing, [&](const Identity& folder) {
        return cds.identities.contains(folder);
    });
}

bool liesOn(const RealPath::Reach& reach, const QString& cdFolder) {
    const std::optional<Cds> cd = theCd(cdFolder, *CdDrives::known());
    return cd && liesOn(reach, *cd);
}

// Tests' hooks between the opening of a CD's file and its judgement and before the door opens a folder,
// and their record of open files. The program's own runs ask them at the cost of an atomic load each.
struct OpeningSeams {
    TestSeam<std::function<void(const QString&)>> opened;
    TestSeam<std::function<void(const QString&)>> openingFolder;
    TestSeam<std::function<void(const QString&)>> judgingFolder;
    TestSeam<QString> record;
};

OpeningSeams& openingSeams() {
    static OpeningSeams seams;
    return seams;
}

// The real path of what `fd` holds open, as the system records it for the descriptor whatever its
// path names by now; empty when the system cannot tell.
QString recordedPath(int fd) {
    if (fd < 0)
        return QString();
    const QString record = openingSeams().record.get();
    const QByteArray entry =
        (record.isEmpty() ? QByteArrayLiteral("/proc/self/fd") : QFile::encodeName(record)) + '/' +
        QByteArray::number(fd);
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(entry.constData(), target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        return QString();
    target.truncate(size);
    return QFile::decodeName(target);
}

// Whether the file the system records at `recorded` (its real path, without links) lies on the CD
// drive folder `cdFolder`. The file may be gone from there by now (" (deleted)" is added then); its
// folder stays.
bool recordedFileLiesOn(const QString& recorded, const QString& cdFolder) {
    const qsizetype slash = recorded.lastIndexOf(u'/');
    const RealPath::Reach reach{
        slash <= 0 ? QStringLiteral("/") : recorded.left(slash), {recorded.mid(slash + 1)}, false};
    return liesOn(reach, cdFolder);
}

} // namespace

bool CdDrives::staysOn(const QString& cdFolder, const QString& nativePath) {
    const std::optional<RealPath::Reach> reach = RealPath::of(nativePath);
    return reach && !reach->throughDanglingLink && liesOn(*reach, cdFolder);
}

bool CdDrives::reachesACd(const QString& nativePath) {
    const std::shared_ptr<const Known> known = CdDrives::known();
    if (known->drives.isEmpty())
        return false;
    const std::optional<RealPath::Reach> reach = RealPath::of(nativePath);
    return !reach || liesOn(*reach, everyCd(*known));
}

CdDrives::Opening CdDrives::openOnCd(const QString& cdFolder, const QString& nativePath, QFile& file,
                                     int* error) {
    // A pipe there would keep the opening waiting for a writer.
    const int fd = DiskWrite::openWithoutWaiting(nativePath);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A descriptor that the file object does not take is a fault of reading, not of the file.
        if (error)
            *error = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        // Nothing to open: a link there that leads nowhere is no file of the CD either.
        struct stat st;
        const bool exists = ::lstat(QFile::encodeName(nativePath).constData(), &st) == 0;
        return exists && !staysOn(cdFolder, nativePath) ? Opening::OffTheCd : Opening::NotOpened;
    }
    if (const std::function<void(const QString&)> opened = openingSeams().opened.get())
        opened(nativePath);
    const QString recorded = recordedPath(file.handle());
    if (recorded.isEmpty()) {
        file.close();
        return Opening::Unjudged;
    }
    if (recordedFileLiesOn(recorded, cdFolder))
        return Opening::Opened;
    file.close();
    return Opening::OffTheCd;
}

void CdDrives::setOpenedOnCdHook(std::function<void(const QString& nativePath)> hook) {
    openingSeams().opened.set(std::move(hook));
}

void CdDrives::setOpeningFolderHook(std::function<void(const QString& nativeFolder)> hook) {
    openingSeams().openingFolder.set(std::move(hook));
}

void CdDrives::setJudgingFolderHook(std::function<void(const QString& nativeFolder)> hook) {
    openingSeams().judgingFolder.set(std::move(hook));
}

void CdDrives::setOpenFilesRecord(const QString& folder) {
    openingSeams().record.set(folder);
}

// ---- the write door's folder ------------------------------------------------------------------

CdDrives::WritableFolder::~WritableFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

CdDrives::WritableFolder::WritableFolder(WritableFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error),
      m_isBesideTheDrives(other.m_isBesideTheDrives) {}

CdDrives::WritableFolder& CdDrives::WritableFolder::operator=(WritableFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_isBesideTheDrives = other.m_isBesideTheDrives;
    }
    return *this;
}

namespace {

// The line for the notice hook, kept until there is a hook where it comes before one.
struct Notice {
    std::mutex mutex;
    std::function<void(const QString&)> hook;
    QString pending;
    bool told = false;
};

Notice& notice() {
    static Notice n;
    return n;
}

void tellOnce(const QString& line) {
    std::function<void(const QString&)> hook;
    {
        Notice& n = notice();
        const std::lock_guard lock(n.mutex);
        if (n.told)
            return;
        n.told = true;
        if (!n.hook) {
            n.pending = line;
            return;
        }
        hook = n.hook;
    }
    hook(line);
}

// Whether the system can open a path refusing every link on the way (openat2): not asked yet, yes,
// no. Tests can make it answer as a system without it does.
enum class Linkless { Unknown, Available, Missing };
std::atomic<Linkless> linklessOpening{Linkless::Unknown};
std::atomic<bool> linklessTakenAway{false};

long openat2Call(const QByteArray& path) {
    if (linklessTakenAway) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The answers of a system that has no openat2, or whose rules forbid it.
bool isMissingAnswer(int error) {
    return error == ENOSYS || error == EPERM || error == E2BIG;
}

bool canOpenWithoutLinks() {
    Linkless state = linklessOpening;
    if (state == Linkless::Unknown) {
        const long fd = openat2Call(QByteArrayLiteral("/"));
        const int error = errno;
        if (fd >= 0)
            ::close(int(fd));
        state = fd < 0 && isMissingAnswer(error) ? Linkless::Missing : Linkless::Available;
        if (linklessOpening.exchange(state) == Linkless::Unknown && state == Linkless::Missing)
            tellOnce(QStringLiteral("Schreibzugriffe: openat2 steht nicht zur Verfügung (%1), jeder "
                                    "Ordner wird bei jedem Schreiben neu geprüft")
                         .arg(Cause::text(error)));
    }
    return state == Linkless::Available;
}

// Opens a real folder path, failing where a link stands anywhere on the way by now; -1 where it
// cannot be opened so.
int openWithoutLinks(const QString& real) {
    if (!canOpenWithoutLinks())
        return -1;
    return int(openat2Call(QFile::encodeName(real)));
}

// Whether `child`, an entry of the root held open by `root`, is the folder of one of the machine's
// drives: drive_x of a letter that is no CD drive's (while D: is a CD drive, the root's drive_d is no
// drive's folder), told by its identity, whatever name the folder was reached by.
bool isDriveFolder(int root, const Identity& child, const Known& known) {
    char name[] = "drive_a";
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const QChar drive = QChar(letter).toUpper();
        if (std::any_of(known.drives.cbegin(), known.drives.cend(),
                        [&](const CdDrives::Drive& cd) { return cd.letter == drive; }))
            continue;
        name[6] = letter;
        if (identityOf(root, name, AT_SYMLINK_NOFOLLOW) == child)
            return true;
    }
    return false;
}

// The folders where the root `rootFolder`, or a part of it that is none of its drives' folders, is
// mounted again (a bind mount of its qt/ into a drive, say): each lies beside the drives as the part it
// shows does. Read once for each reading of the drives and root.
QList<Identity> rootMountedAgain(const QString& rootFolder, const Known& known) {
    struct Kept {
        std::mutex mutex;
        quint64 generation = 0;
        QString root;
        QList<Identity> parts;
    };
    static Kept kept;
    const std::lock_guard lock(kept.mutex);
    if (kept.generation == known.generation && kept.root == rootFolder)
        return kept.parts;
    kept.generation = known.generation;
    kept.root = rootFolder;
    kept.parts.clear();
    const std::optional<RealPath::Reach> reach = RealPath::of(rootFolder);
    const std::optional<Identity> root =
        reach && reach->missing.isEmpty() ? identityOf(reach->path()) : std::nullopt;
    if (!root)
        return kept.parts;
    const auto isADrivesFolder = [&](const QString& first) {
        if (first.size() != 7 || !first.startsWith(QLatin1String("drive_")) || first[6] < u'a' ||
            first[6] > u'z')
            return false;
        const QChar letter = first[6].toUpper();
        return std::none_of(known.drives.cbegin(), known.drives.cend(),
                            [&](const CdDrives::Drive& cd) { return cd.letter == letter; });
    };
    kept.parts = mountedParts(reach->path(), root->device, known.mounts, isADrivesFolder);
    return kept.parts;
}

// What the door finds for a folder it opened: whether it refuses it (EROFS where it is a CD's or lies
// in one, EACCES where this user may not enter it, 0 where it takes writes) and whether it is the
// machine root's folder or lies in one of the root's folders beside the drives.
struct Judgement {
    int refusal = 0;
    bool isBesideTheDrives = false;
};

// Judges the folder held open by `fd` in one walk up from it by "..": by the identities of the folder
// and of every folder above it as the system reaches them from the descriptor, against the CDs of
// `known`, the root's folder `root` (none: nothing lies beside the drives) and the folders where the
// root's places beside the drives are mounted again (`rootParts`), never by a name. The
// walk ends at the top of the system where CDs are known, else as soon as it passed the root. A folder
// above it that cannot be reached, or a way up that ends elsewhere than at the top of the system,
// counts as a CD's where CDs are known: nothing is written where that cannot be told. A folder this
// user may not enter is refused as the system refuses any write into it (EACCES), CD or none.
Judgement judged(int fd, const Known& known, const std::optional<Identity>& root,
                 const QList<Identity>& rootParts) {
    const Cds cds = everyCd(known);
    const bool cdsKnown = !cds.identities.isEmpty();
    std::optional<Identity> here = identityOf(fd);
    Judgement found{0, root && here == root};
    bool rootPassed = !root || found.isBesideTheDrives;
    bool onCd = cdsKnown;
    int at = fd;
    int above = -1;
    while (here && (cdsKnown || !rootPassed)) {
        if (cdsKnown && cds.identities.contains(*here))
            break;
        if (!rootPassed && rootParts.contains(*here))
            rootPassed = found.isBesideTheDrives = true;
        int next;
        do {
            next = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        if (next < 0) {
            const bool mayNotEnter = at == fd && errno == EACCES;
            if (above >= 0)
                ::close(above);
            return mayNotEnter ? Judgement{EACCES, false} : Judgement{cdsKnown ? EROFS : 0, false};
        }
        const std::optional<Identity> parent = identityOf(next);
        if (!rootPassed && parent == root) {
            rootPassed = true;
            found.isBesideTheDrives = !isDriveFolder(next, *here, known);
        }
        if (parent == here) {
            // The top, where ".." leads back to itself: the root of the system, or the root of a tree
            // that was mounted and is taken away by now (a part of the CD, maybe), which is not told.
            onCd = cdsKnown && here != identityOf(QStringLiteral("/"));
            ::close(next);
            break;
        }
        if (above >= 0)
            ::close(above);
        above = at = next;
        here = parent;
    }
    if (above >= 0)
        ::close(above);
    if (onCd)
        return {EROFS, false};
    return found;
}

// The write door's answers for folders by the name they were asked by: where the folder really
// lies, which folder it is, whether it is on a CD and whether it lies beside the drives of the root it
// was judged against, as of one reading of the CD drives.
struct FolderAnswer {
    quint64 generation = 0;
    QString root;
    QString real;
    Identity identity;
    bool onCd = false;
    bool isBesideTheDrives = false;
};

struct FolderAnswers {
    std::mutex mutex;
    QHash<QString, FolderAnswer> byName;
};

FolderAnswers& folderAnswers() {
    static FolderAnswers answers;
    return answers;
}

// A bound that no real run reaches; beyond it the answers start again.
constexpr qsizetype kMostFolderAnswers = 4096;

CdDrives::WritableFolder answer(int fd, const Judgement& judgement) {
    if (judgement.refusal == 0)
        return {fd, 0, judgement.isBesideTheDrives};
    ::close(fd);
    return {-1, judgement.refusal};
}

// The kept answer for `nativeFolder`, opened where it still holds: its real path opens without a link
// on the way (a link put in later, also above it, fails the opening) to the same folder, and the name
// still leads there (by itself where the name is that real path).
std::optional<std::pair<int, FolderAnswer>> keptAnswer(const QString& nativeFolder) {
    std::optional<FolderAnswer> kept;
    {
        FolderAnswers& answers = folderAnswers();
        const std::lock_guard lock(answers.mutex);
        const auto it = answers.byName.constFind(nativeFolder);
        if (it != answers.byName.cend())
            kept = *it;
    }
    if (!kept)
        return std::nullopt;
    const int fd = openWithoutLinks(kept->real);
    if (fd < 0)
        return std::nullopt;
    if (identityOf(fd) == kept->identity &&
        (nativeFolder == kept->real || identityOf(nativeFolder) == kept->identity))
        return std::make_pair(fd, *kept);
    ::close(fd);
    return std::nullopt;
}

// Judges the folder `nativeFolder` held open by `fd` anew and keeps the answer where it is the CD's
// (EROFS) or none, with or without a CD.
CdDrives::WritableFolder judgedAndKept(const QString& nativeFolder, int fd, const QString& rootFolder) {
    if (const std::function<void(const QString&)> judging = openingSeams().judgingFolder.get())
        judging(nativeFolder);
    const std::shared_ptr<const Known> now = currentReading();
    const Judgement judgement = judged(fd, *now, identityOf(rootFolder), rootMountedAgain(rootFolder, *now));
    if (canOpenWithoutLinks() && (judgement.refusal == 0 || judgement.refusal == EROFS)) {
        const QString real = recordedPath(fd);
        const std::optional<Identity> identity = identityOf(fd);
        if (!real.isEmpty() && real.startsWith(u'/') && identity) {
            FolderAnswers& answers = folderAnswers();
            const std::lock_guard lock(answers.mutex);
            if (answers.byName.size() >= kMostFolderAnswers)
                answers.byName.clear();
            answers.byName.insert(nativeFolder, {now->generation, rootFolder, real, *identity,
                                                 judgement.refusal == EROFS, judgement.isBesideTheDrives});
        }
    }
    return answer(fd, judgement);
}

} // namespace

CdDrives::WritableFolder CdDrives::openWritableFolder(const QString& nativeFolder,
                                                      const QString& rootFolder) {
    if (const std::function<void(const QString&)> opening = openingSeams().openingFolder.get())
        opening(nativeFolder);
    // The drives are asked after the folder is opened, so that a CD mounted over a folder on the way
    // before the opening is known to the judgement. A kept answer holds for the reading and the root
    // it was found with.
    if (const auto kept = keptAnswer(nativeFolder)) {
        const auto [fd, answered] = *kept;
        if (currentReading()->generation == answered.generation && answered.root == rootFolder)
            return answer(fd, {answered.onCd ? EROFS : 0, answered.isBesideTheDrives});
        return judgedAndKept(nativeFolder, fd, rootFolder);
    }
    // The folder as the system resolves its name, judged as what was opened.
    int fd;
    do {
        fd = ::open(QFile::encodeName(nativeFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {-1, errno};
    return judgedAndKept(nativeFolder, fd, rootFolder);
}

void CdDrives::setNoticeHook(std::function<void(const QString& line)> hook) {
    QString pending;
    {
        Notice& n = notice();
        const std::lock_guard lock(n.mutex);
        n.hook = hook;
        if (hook)
            pending = std::exchange(n.pending, QString());
    }
    if (!pending.isEmpty())
        hook(pending);
}

void CdDrives::setLinklessOpeningMissing(bool missing) {
    linklessTakenAway = missing;
    linklessOpening = Linkless::Unknown;
    const std::lock_guard lock(notice().mutex);
    notice().told = false;
    notice().pending.clear();
}
