#include "platform/MachineRoot.h"

#include "platform/CdDrives.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/NameCase.h"
#include "platform/NetworkDrives.h"
#include "platform/PathNames.h"
#include "platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

// Appends `components` to `base`, matching each existing component as Windows compares names
// (NameCase; an exact match wins). Once a component is missing, the rest are appended as given.
QString resolveComponents(QString base, const QStringList& components) {
    bool matching = true;
    for (const QString& comp : components) {
        QString next = joined(base, comp);
        if (matching && !entryExists(next)) {
            const QStringList entries = QDir(base).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            matching = false;
            for (const QString& entry : entries) {
                if (NameCase::same(entry, comp)) {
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
        if (isBelow(clean, known->drives[i].folder) || isBelow(clean, known->realFolder(i)))
            return true;
    }
    return false;
}

bool MachineRoot::isNativePath(const QString& path) {
    return path.startsWith(u'/') && isInsideMachine(path);
}

QString MachineRoot::toNative(const QString& given) {
    // A byte that was no UTF-8 (a path named on the command line keeps its bytes) names the character
    // Windows read it as, so the file is named by that character's UTF-8 and two names differing in
    // such a byte stay two files.
    const QString path = Cp1252::ansiText(given);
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
    QString windows = Cp1252::ansiText(pathOnDrive);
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
        consider(cds[i].letter, known.realFolder(i), true);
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
    if (best->cd && !CdDrives::staysOn(best->folder, clean))
        return std::nullopt;
    return best;
}

} // namespace

QString MachineRoot::toWindows(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return nativePath;
    const CdDrives::OneReading oneReading;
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
    const CdDrives::OneReading oneReading;
    return clean.startsWith(u'/') && driveOf(clean, *CdDrives::known()).has_value();
}

bool MachineRoot::takesFiles(const QString& nativePath) {
    const QString clean = QDir::cleanPath(nativePath);
    if (!clean.startsWith(u'/'))
        return false;
    const CdDrives::OneReading oneReading;
    return driveOf(clean, *CdDrives::known()) && !CdDrives::reachesACd(nativePath);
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
    const CdDrives::OneReading oneReading;
    const std::optional<DriveMatch> drive = spelledDriveOf(clean, *CdDrives::known());
    return drive && drive->cd && !CdDrives::staysOn(drive->folder, clean);
}

MachineRoot::Opening MachineRoot::openForReading(const QString& nativePath, QFile& file, int* error) {
    const QString clean = QDir::cleanPath(nativePath);
    if (clean.startsWith(u'/')) {
        if (const std::optional<DriveMatch> drive = spelledDriveOf(clean, *CdDrives::known());
            drive && drive->cd)
            return CdDrives::openOnCd(drive->folder, clean, file, error);
    }
    // A pipe there would keep the opening waiting for a writer.
    const int fd = DiskWrite::openWithoutWaiting(nativePath);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Opening::Opened;
    // A descriptor that the file object does not take is a fault of reading, not of the file.
    if (error)
        *error = fd < 0 ? errno : EIO;
    if (fd >= 0)
        ::close(fd);
    return Opening::NotOpened;
}
