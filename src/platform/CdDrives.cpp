#include "platform/CdDrives.h"

#include "platform/RealPath.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

using Identity = CdDrives::Identity;
using Mount = CdDrives::Mount;

// The table writes blanks and other special characters in a path as octal escapes ("\040").
QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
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
// out.
QList<Identity> mountedParts(const QString& real, quint64 device, const QList<Mount>& mounts) {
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
        if (mount.device != deviceName || !RealPath::isBelow(QDir::cleanPath(mount.root), onItsFileSystem))
            continue;
        const bool covered = std::any_of(mounts.cbegin() + i + 1, mounts.cend(),
                                         [&](const Mount& later) { return later.point == mount.point; });
        if (covered)
            continue;
        if (const std::optional<Identity> part = CdDrives::identityOf(mount.point);
            part && !parts.contains(*part))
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
    const QList<Mount> mounts = CdDrives::parseMountTable(mountTable());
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
            if (const std::optional<Identity> own = CdDrives::identityOf(real)) {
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

// Whether the folder of a drive that was missing when the drives were read is there now.
bool missingFolderAppeared(const CdDrives::Known& known) {
    for (qsizetype i = 0; i < known.drives.size(); ++i) {
        if (known.identities[i].isEmpty() && CdDrives::identityOf(known.drives[i].folder))
            return true;
    }
    return false;
}

} // namespace

std::optional<CdDrives::Identity> CdDrives::identityOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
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

std::shared_ptr<const CdDrives::Known> CdDrives::known() {
    if (heldReading)
        return heldReading;
    const QByteArray named = qgetenv("TALVO_CDROM");
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // Asked first, so that a change while the table is read is told at the next question.
    const bool mounts = mountsChanged(s);
    if (!s.known || mounts || named != s.named || missingFolderAppeared(*s.known)) {
        s.known = read(named, ++s.generation);
        s.named = named;
    }
    return s.known;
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
