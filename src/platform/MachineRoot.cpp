#include "platform/MachineRoot.h"

#include "platform/CdDrives.h"
#include "platform/DiskWrite.h"
#include "platform/NetworkDrives.h"
#include "platform/PathNames.h"
#include "platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>

namespace {

QString& overrideRoot() {
    static QString dir;
    return dir;
}

bool entryExists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

using RealPath::isBelow;

QString joined(const QString& base, const QString& name) {
    return base.endsWith(u'/') ? base + name : base + u'/' + name;
}

// Appends `components` to `base`, matching each existing component without regard to case
// (an exact match wins). Once a component is missing, the rest are appended as given.
QString resolveComponents(QString base, const QStringList& components) {
    bool matching = true;
    for (const QString& comp : components) {
        QString next = joined(base, comp);
        if (matching && !entryExists(next)) {
            const QStringList entries = QDir(base).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            matching = false;
            for (const QString& entry : entries) {
                if (entry.compare(comp, Qt::CaseInsensitive) == 0) {
                    next = joined(base, entry);
                    matching = true;
                    break;
                }
            }
        }
        base = next;
    }
    return base;
}

// Tests' hook between the opening of a CD's file and its judgement, and their record of open files.
struct OpeningSeams {
    std::mutex mutex;
    std::function<void(const QString&)> opened;
    QString record;
};

OpeningSeams& openingSeams() {
    static OpeningSeams seams;
    return seams;
}

// The real path of the file that `opened` holds open, as the system records it for the open file
// whatever its path names by now; empty when the system cannot tell.
QString openedRealPath(const QFile& opened) {
    const int fd = opened.handle();
    if (fd < 0)
        return QString();
    QString record;
    {
        const std::lock_guard lock(openingSeams().mutex);
        record = openingSeams().record;
    }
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

// Components of a Windows path tail: "." and empty parts dropped, ".." applied lexically without
// climbing above the start, as Windows does for a drive.
QStringList normalisedComponents(QStringView tail) {
    QStringList out;
    for (QStringView part : tail.tokenize(u'\\', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part.toString());
    }
    return out;
}

bool isDrivePath(const QString& windows) {
    return windows.size() >= 2 && windows[1] == u':' && windows[0].isLetter() && windows[0].unicode() < 128;
}

// A path behind Windows' prefix "\\?\" (taken without parsing) or "\\.\" (the device namespace)
// that names a drive's path or, as "UNC\server\share", a network path: that path without the prefix.
std::optional<QString> withoutDevicePrefix(const QString& windows) {
    if (!windows.startsWith(QStringLiteral("\\\\?\\")) && !windows.startsWith(QStringLiteral("\\\\.\\")))
        return std::nullopt;
    const QString rest = windows.mid(4);
    if (rest.startsWith(QStringLiteral("UNC\\"), Qt::CaseInsensitive))
        return QStringLiteral("\\\\") + rest.mid(4);
    if (isDrivePath(rest) && (rest.size() == 2 || rest[2] == u'\\'))
        return rest;
    return std::nullopt;
}

using Known = CdDrives::Known;
using Identity = CdDrives::Identity;

// The root's real path (empty while it does not exist), found again when the root or the mounts
// change.
QString realRoot(const QString& root, const Known& known) {
    static std::mutex mutex;
    static QString forRoot;
    static quint64 forGeneration = 0;
    static QString real;
    const std::lock_guard lock(mutex);
    if (root != forRoot || known.generation != forGeneration) {
        const std::optional<RealPath::Reach> reach = RealPath::of(root);
        real = reach && reach->missing.isEmpty() ? reach->existing : QString();
        forRoot = root;
        forGeneration = known.generation;
    }
    return real;
}

// A CD drive's folder by its real path, while it exists.
QString realCdFolder(const Known& known, qsizetype drive) {
    return known.identities[drive].isEmpty() ? QString() : known.realFolders[drive];
}

// Whether `is` answers true for the identity of a folder on the way down to `existing` (a real path
// without links), or of `existing` itself.
bool anyOnTheWay(const QString& existing, const std::function<bool(const Identity&)>& is) {
    for (qsizetype end = 0; end >= 0; end = existing.indexOf(u'/', end + 1)) {
        const std::optional<Identity> folder =
            CdDrives::identityOf(end == 0 ? QStringLiteral("/") : existing.left(end));
        if (!folder)
            return false;
        if (is(*folder))
            return true;
    }
    const std::optional<Identity> last = CdDrives::identityOf(existing);
    return last && is(*last);
}

// The CD drive (its index) that a walk reached lies on, by the text of its real path or by the
// identity of a folder on its way; -1 for none.
int cdOf(const RealPath::Reach& reach, const Known& known) {
    const QString path = reach.path();
    for (qsizetype i = 0; i < known.drives.size(); ++i) {
        if (isBelow(path, known.realFolders[i]))
            return int(i);
    }
    int drive = -1;
    const bool anyKnown =
        std::any_of(known.identities.cbegin(), known.identities.cend(),
                    [](const QList<Identity>& identities) { return !identities.isEmpty(); });
    if (anyKnown) {
        anyOnTheWay(reach.existing, [&](const Identity& folder) {
            drive = known.driveWithFolder(folder);
            return drive >= 0;
        });
    }
    return drive;
}

// Whether a real path lies in `folder`: below its real path, or in a folder that is `folder` by its
// identity. A CD drive's folder counts with every folder where a part of the CD is mounted again.
bool liesIn(const RealPath::Reach& reach, const QString& folder) {
    const std::shared_ptr<const Known> known = CdDrives::known();
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const std::optional<RealPath::Reach> inside = RealPath::of(clean);
    if (!inside || inside->throughDanglingLink)
        return false;
    const QString real = inside->path();
    if (isBelow(reach.path(), real))
        return true;
    QList<Identity> identities;
    for (qsizetype i = 0; i < known->drives.size(); ++i) {
        if (known->drives[i].folder == clean || known->realFolders[i] == real)
            identities << known->identities[i];
    }
    if (identities.isEmpty() && inside->missing.isEmpty()) {
        if (const std::optional<Identity> own = CdDrives::identityOf(real))
            identities << *own;
    }
    return !identities.isEmpty() &&
           anyOnTheWay(reach.existing, [&](const Identity& on) { return identities.contains(on); });
}

// Whether the file the system records for an open file at `recorded` (its real path, without
// links) lies in `folder`. The file may be gone from there by now (" (deleted)" is added then); its
// folder stays.
bool recordedFileLiesIn(const QString& recorded, const QString& folder) {
    const qsizetype slash = recorded.lastIndexOf(u'/');
    const RealPath::Reach reach{
        slash <= 0 ? QStringLiteral("/") : recorded.left(slash), {recorded.mid(slash + 1)}, false};
    return liesIn(reach, folder);
}

int openFolder(const QString& path) {
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether the system can open a path refusing every link on the way (openat2); where it cannot, a
// folder's answer is not used again.
std::atomic<bool> linklessOpening{true};

// Opens a real folder path, failing where a link stands anywhere on the way by now; where the system
// cannot tell, as it is.
int openRealFolder(const QString& real) {
    if (linklessOpening) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        const QByteArray path = QFile::encodeName(real);
        long fd;
        do {
            fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
            return int(fd);
        linklessOpening = false;
    }
    return openFolder(real);
}

bool isFolder(int fd, const Identity& identity) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && Identity{quint64(st.st_dev), quint64(st.st_ino)} == identity;
}

// The write door's answers for folders by the name they were asked by: where the folder really
// lies, which folder it is, and whether it is on a CD, as of one reading of the CD drives.
struct FolderAnswer {
    quint64 generation = 0;
    QString real;
    Identity identity;
    bool onCd = false;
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

} // namespace

QString MachineRoot::rootDir() {
    if (!overrideRoot().isEmpty())
        return overrideRoot();
    const QString env = qEnvironmentVariable("TALVO_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::homePath() + QStringLiteral("/.local/share/talvo-update");
}

void MachineRoot::setRootDir(const QString& dir) {
    overrideRoot() = dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

QString MachineRoot::driveDir(QChar letter) {
    if (const auto cd = CdDrives::folderOf(letter))
        return *cd;
    return rootDir() + QStringLiteral("/drive_") + letter.toLower();
}

QList<CdDrives::Drive> MachineRoot::drives() {
    QList<CdDrives::Drive> result;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString folder = driveDir(QChar(letter));
        if (QFileInfo(folder).isDir())
            result.append({QChar(letter), folder});
    }
    return result;
}

QString MachineRoot::programFolder() {
    return QStringLiteral("C:\\Programme\\TalvoUpdate");
}

bool MachineRoot::isInsideMachine(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return false;
    const QString root = rootDir();
    if (isBelow(clean, root))
        return true;
    const std::shared_ptr<const Known> known = CdDrives::known();
    if (isBelow(clean, realRoot(root, *known)))
        return true;
    for (qsizetype i = 0; i < known->drives.size(); ++i) {
        if (isBelow(clean, known->drives[i].folder) || isBelow(clean, realCdFolder(*known, i)))
            return true;
    }
    return false;
}

bool MachineRoot::isNativePath(const QString& path) {
    return path.startsWith(u'/') && isInsideMachine(path);
}

bool MachineRoot::staysInside(const QString& folder, const QString& nativePath) {
    const std::optional<RealPath::Reach> reach = RealPath::of(nativePath);
    return reach && !reach->throughDanglingLink && liesIn(*reach, folder);
}

bool MachineRoot::staysInside(const QString& folder, const QFile& opened) {
    const QString path = openedRealPath(opened);
    return !path.isEmpty() && recordedFileLiesIn(path, folder);
}

QString MachineRoot::toNative(const QString& path) {
    if (isNativePath(path))
        return QDir::cleanPath(path);
    QString windows = path;
    windows.replace(u'/', u'\\');
    while (const auto plain = withoutDevicePrefix(windows))
        windows = *plain;
    if (isDrivePath(windows))
        return onDrive(driveDir(windows[0]), windows.mid(2));
    if (windows.startsWith(QStringLiteral("\\\\"))) {
        // A network path: the folder of the drive mapped to it. Nothing else on the network is
        // reachable, so an unmapped one names a folder of the root that nobody builds.
        if (const auto mapping = NetworkDrives::driveOf(windows))
            return resolveComponents(driveDir(mapping->letter), normalisedComponents(mapping->rest));
        return resolveComponents(rootDir() + QStringLiteral("/unc"), normalisedComponents(windows));
    }
    if (windows.startsWith(u'\\')) {
        // Rooted but without a drive: the current drive, which is the system drive.
        return resolveComponents(driveDir(u'c'), normalisedComponents(windows));
    }
    // Relative to the current folder, the program folder.
    return toNative(programFolder() + u'\\' + windows);
}

QString MachineRoot::onDrive(const QString& driveFolder, const QString& pathOnDrive) {
    QString windows = pathOnDrive;
    windows.replace(u'/', u'\\');
    return resolveComponents(driveFolder, normalisedComponents(windows));
}

namespace {

// The drive a clean native path lies in, and the folder of that drive as the path spells it.
struct DriveMatch {
    QChar letter;
    QString folder;
    bool cd = false;
};

// The drive whose folder `clean` lies in. A drive's folder is the one toNative maps its letter to: a
// CD drive's folder for a CD drive's letter, else drive_x of the root, so drive_d of the root is on
// no drive while D: is a CD drive. Each folder counts by its own spelling and by its real path (a
// root or CD folder reached through a link); the letter of drive_x is spelled in small letters, as
// driveDir spells it. Where folders nest (a CD folder inside the root), the innermost wins. This is
// the drive by the path's spelling alone; driveOf judges whether the path is a file of it.
std::optional<DriveMatch> spelledDriveOf(const QString& clean, const Known& known) {
    std::optional<DriveMatch> best;
    const auto consider = [&](QChar letter, const QString& folder, bool cd) {
        if (isBelow(clean, folder) && (!best || folder.size() > best->folder.size()))
            best = DriveMatch{letter, folder, cd};
    };
    const QList<CdDrives::Drive>& cds = known.drives;
    for (qsizetype i = 0; i < cds.size(); ++i) {
        consider(cds[i].letter, cds[i].folder, true);
        consider(cds[i].letter, realCdFolder(known, i), true);
    }
    const QString root = MachineRoot::rootDir();
    for (const QString& rootForm : {root, realRoot(root, known)}) {
        if (rootForm.isEmpty() || !isBelow(clean, rootForm))
            continue;
        const QString prefix = joined(rootForm, QStringLiteral("drive_"));
        if (!clean.startsWith(prefix) || clean.size() < prefix.size() + 1)
            continue;
        const QChar letter = clean[prefix.size()];
        if (letter < u'a' || letter > u'z')
            continue;
        const bool isCd = std::any_of(cds.cbegin(), cds.cend(), [&](const CdDrives::Drive& cd) {
            return cd.letter == letter.toUpper();
        });
        if (!isCd)
            consider(letter.toUpper(), prefix + letter, false);
    }
    return best;
}

// The drive that a clean native path lies on (see spelledDriveOf). A path is on no drive where a link
// leads it off a CD, or where its part below the drive's folder holds a backslash: a Windows name
// cannot hold one, so it would name another file.
std::optional<DriveMatch> driveOf(const QString& clean, const Known& known) {
    std::optional<DriveMatch> best = spelledDriveOf(clean, known);
    if (!best)
        return best;
    if ((best->folder == u"/" ? clean : clean.mid(best->folder.size())).contains(u'\\'))
        return std::nullopt;
    if (best->cd && !MachineRoot::staysInside(best->folder, clean))
        return std::nullopt;
    return best;
}

} // namespace

QString MachineRoot::toWindows(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return nativePath;
    const std::optional<DriveMatch> drive = driveOf(clean, *CdDrives::known());
    if (!drive)
        return nativePath;
    QString tail = drive->folder == u"/" ? clean : clean.mid(drive->folder.size());
    tail.replace(u'/', u'\\');
    if (tail.isEmpty())
        tail = QStringLiteral("\\");
    return QString(drive->letter) + u':' + tail;
}

bool MachineRoot::isOnDrive(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    return clean.startsWith(u'/') && driveOf(clean, *CdDrives::known()).has_value();
}

bool MachineRoot::takesFiles(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return false;
    const std::shared_ptr<const Known> known = CdDrives::known();
    return driveOf(clean, *known) && reachesNoCd(nativePath, *known);
}

bool MachineRoot::reachesNoCd(const QString& nativePath, const Known& known) {
    if (known.drives.isEmpty())
        return true;
    // A folder is judged as itself, any other entry in its folder, as the door judges them. A write
    // through a link at the end makes or changes what it leads to: that is where the walk ends.
    struct stat st;
    const QByteArray encoded = QFile::encodeName(nativePath);
    const bool exists = ::lstat(encoded.constData(), &st) == 0;
    if (!exists || !S_ISLNK(st.st_mode)) {
        const bool isFolder = exists && S_ISDIR(st.st_mode);
        const std::optional<RealPath::Entry> entry = RealPath::entryOf(nativePath);
        if (isFolder || entry) {
            const WritableFolder folder = openWritableFolder(isFolder ? nativePath : entry->folder, known);
            if (folder.isOpen() || folder.error() == EROFS)
                return folder.isOpen();
        }
    }
    // A folder on the way is missing (nothing can be written there yet), the end is a link, or the
    // path names a folder by "..": where the walk ends.
    const std::optional<RealPath::Reach> reach = RealPath::of(nativePath);
    return reach && cdOf(*reach, known) < 0;
}

MachineRoot::WritableFolder::~WritableFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

MachineRoot::WritableFolder::WritableFolder(WritableFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error) {}

MachineRoot::WritableFolder& MachineRoot::WritableFolder::operator=(WritableFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

MachineRoot::WritableFolder MachineRoot::openWritableFolder(const QString& nativeFolder) {
    return openWritableFolder(nativeFolder, *CdDrives::known());
}

MachineRoot::WritableFolder MachineRoot::openWritableFolder(const QString& nativeFolder, const Known& known) {
    if (known.drives.isEmpty())
        return {AT_FDCWD, 0}; // no CD: the system takes the whole path as it is

    FolderAnswers& answers = folderAnswers();
    std::optional<FolderAnswer> kept;
    {
        const std::lock_guard lock(answers.mutex);
        const auto it = answers.byName.constFind(nativeFolder);
        if (it != answers.byName.cend() && it->generation == known.generation)
            kept = *it;
    }
    // The answer holds while the folder is still where it was found, with no link on the way there (a
    // link put in later, also above it, fails the opening), and the name still leads to it: by
    // itself where the name is that real path.
    if (kept && linklessOpening) {
        const int fd = openRealFolder(kept->real);
        if (fd >= 0 && isFolder(fd, kept->identity) &&
            (nativeFolder == kept->real || CdDrives::identityOf(nativeFolder) == kept->identity)) {
            if (!kept->onCd)
                return {fd, 0};
            ::close(fd);
            return {-1, EROFS};
        }
        if (fd >= 0)
            ::close(fd);
    }
    struct stat st;
    if (::stat(QFile::encodeName(nativeFolder).constData(), &st) != 0)
        return {-1, errno};
    if (!S_ISDIR(st.st_mode))
        return {-1, ENOTDIR};
    const Identity named{quint64(st.st_dev), quint64(st.st_ino)};
    const std::optional<RealPath::Reach> reach = RealPath::of(nativeFolder);
    if (!reach || !reach->missing.isEmpty())
        return {-1, reach ? ENOENT : ELOOP};
    // Opened where the walk found it: a link put on the way since fails the opening.
    const int fd = openRealFolder(reach->existing);
    if (fd < 0)
        return {-1, errno};
    const bool onCd = cdOf(*reach, known) >= 0;
    if (isFolder(fd, named)) {
        const std::lock_guard lock(answers.mutex);
        if (answers.byName.size() >= kMostFolderAnswers)
            answers.byName.clear();
        answers.byName.insert(nativeFolder, {known.generation, reach->existing, named, onCd});
    }
    if (!onCd)
        return {fd, 0};
    ::close(fd);
    return {-1, EROFS};
}

bool MachineRoot::makeFolder(const QString& path) {
    const QString native = toNative(path);
    const QString windows = toWindows(native);
    if (windows.size() == 3 && windows[1] == u':' && windows[2] == u'\\')
        return false; // a drive's own folder
    if (!PathNames::isWindowsName(QFileInfo(native).fileName()) || !takesFiles(native))
        return false;
    return DiskWrite::makeFolder(native) == 0;
}

bool MachineRoot::leadsOffACd(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return false;
    const std::optional<DriveMatch> drive = spelledDriveOf(clean, *CdDrives::known());
    return drive && drive->cd && !staysInside(drive->folder, clean);
}

MachineRoot::Opening MachineRoot::openForReading(const QString& nativePath, QFile& file) {
    const QString clean = QDir::cleanPath(nativePath);
    if (clean.startsWith(u'/')) {
        if (const std::optional<DriveMatch> drive = spelledDriveOf(clean, *CdDrives::known());
            drive && drive->cd)
            return openOnCd(drive->folder, clean, file);
    }
    file.setFileName(nativePath);
    return file.open(QIODevice::ReadOnly) ? Opening::Opened : Opening::NotOpened;
}

MachineRoot::Opening MachineRoot::openOnCd(const QString& cdFolder, const QString& nativePath, QFile& file) {
    file.setFileName(nativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing to open: a link there that leads nowhere is no file of the CD either.
        return entryExists(nativePath) && !staysInside(cdFolder, nativePath) ? Opening::OffTheCd
                                                                             : Opening::NotOpened;
    }
    std::function<void(const QString&)> opened;
    {
        const std::lock_guard lock(openingSeams().mutex);
        opened = openingSeams().opened;
    }
    if (opened)
        opened(nativePath);
    const QString recorded = openedRealPath(file);
    if (recorded.isEmpty()) {
        file.close();
        return Opening::Unjudged;
    }
    if (recordedFileLiesIn(recorded, cdFolder))
        return Opening::Opened;
    file.close();
    return Opening::OffTheCd;
}

void MachineRoot::setOpenedOnCdHook(std::function<void(const QString& nativePath)> hook) {
    const std::lock_guard lock(openingSeams().mutex);
    openingSeams().opened = std::move(hook);
}

void MachineRoot::setOpenFilesRecord(const QString& folder) {
    const std::lock_guard lock(openingSeams().mutex);
    openingSeams().record = folder;
}
