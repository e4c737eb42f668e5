#include "platform/QtState.h"

#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString QtState::kFileName = QStringLiteral("QtProject.conf");

namespace {

using Unkept = QtState::Unkept;

Unkept unkeptBy(const QString& path, int error) {
    return {path, error};
}

// Why the state cannot be kept in `folder`; none where it can.
std::optional<Unkept> refusedIn(const QString& folder) {
    const QString file = folder + u'/' + QtState::kFileName;
    struct stat entry;
    if (::lstat(QFile::encodeName(folder).constData(), &entry) != 0) {
        const int error = errno == ENOENT ? DiskWrite::mayWrite(folder, DiskWrite::Writer::Root) : errno;
        return error ? std::optional(unkeptBy(folder, error)) : std::nullopt;
    }
    if (const int kind = Cause::ofKind(entry.st_mode, Cause::OpenedAs::Folder))
        return unkeptBy(folder, kind);
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return unkeptBy(folder, errno);
    if (::lstat(QFile::encodeName(file).constData(), &entry) != 0) {
        if (errno != ENOENT)
            return unkeptBy(file, errno);
    } else if (const int kind = Cause::ofKind(entry.st_mode)) {
        return unkeptBy(file, kind);
    } else if (::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), R_OK | W_OK, AT_EACCESS) != 0) {
        return unkeptBy(file, errno);
    }
    if (const int error = DiskWrite::mayWrite(file, DiskWrite::Writer::Root))
        return unkeptBy(folder, error);
    return std::nullopt;
}

// The state in the state folder `folder`: the bytes of its file, none where it has none; or why it
// cannot be kept there. The file is read only where it is a regular file when it is opened.
struct Stored {
    std::optional<QByteArray> bytes;
    std::optional<Unkept> refused;
};
Stored readStored(const QString& folder) {
    if (std::optional<Unkept> refused = refusedIn(folder))
        return {std::nullopt, std::move(refused)};
    const QString file = folder + u'/' + QtState::kFileName;
    const int fd = DiskWrite::openEntry(file, O_RDONLY, 0, DiskWrite::Link::Refused, DiskWrite::Writer::Root);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {std::nullopt, unkeptBy(file, errno)};
    }
    QFile opened;
    if (!opened.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {std::nullopt, unkeptBy(file, EIO)};
    }
    BoundedRead::Contents contents = BoundedRead::read(opened, QtState::kBound);
    if (!contents.bytes)
        return {std::nullopt, unkeptBy(file, contents.error)};
    return {std::move(contents.bytes), std::nullopt};
}

// Puts `bytes` in place of the state file `file` as one whole file through the door, with the
// permission bits of the file it replaces, as Qt keeps them where it writes the file itself (unlike
// DiskWrite::writeWhole, which gives a new file's). Answers 0 or the error number.
int replaceStateFile(const QString& file, const QByteArray& bytes) {
    struct stat entry;
    const bool replaces = ::lstat(QFile::encodeName(file).constData(), &entry) == 0;
    DiskWrite::NewFile state(file, DiskWrite::Writer::Root);
    if (!state.open())
        return state.error();
    if (replaces)
        state.setPermissions(entry.st_mode & 0777);
    if (state.write(bytes) && state.commit())
        return 0;
    return state.error() ? state.error() : EIO;
}

} // namespace

QtState::QtState(QString stateFolder) : m_stateFolder(std::move(stateFolder)) {
    Stored stored = readStored(m_stateFolder);
    RunFolder::removeLeftoversOf(m_stateFolder);
    auto run = std::make_unique<RunFolder>(m_stateFolder);
    if (!run->isMade()) {
        m_unkept = stored.refused
                       ? std::move(stored.refused)
                       : unkeptBy(m_stateFolder.left(m_stateFolder.lastIndexOf(u'/')), run->error());
        return;
    }
    if (stored.bytes) {
        // A new file in a folder that nobody else may enter; it need not survive a crash.
        const QString file = run->path() + u'/' + kFileName;
        DiskWrite::File copy;
        if (!copy.open(file, DiskWrite::File::Mode::CreateNew, DiskWrite::Writer::Root) ||
            !copy.write(*stored.bytes) || !copy.close())
            stored = {std::nullopt, unkeptBy(file, copy.error())};
    }
    m_run = std::move(run);
    m_unkept = std::move(stored.refused);
    m_goesBack = !m_unkept;
    m_stored = stored.bytes.value_or(QByteArray());
}

QtState::~QtState() = default;

QString QtState::runFolder() const {
    return m_run ? m_run->path() : QString();
}

std::optional<QtState::Unkept> QtState::writeBack() {
    if (!m_goesBack || !m_run)
        return std::nullopt;
    const QString runFile = m_run->path() + u'/' + kFileName;
    const QString file = m_stateFolder + u'/' + kFileName;
    const BoundedRead::Contents now = BoundedRead::read(runFile, kRunBound);
    std::optional<Unkept> refused;
    if (!now.bytes) {
        // Missing: Qt wrote nothing in the run. Anything else there cannot go back whole.
        if (now.error == ENOENT)
            return std::nullopt;
        refused = unkeptBy(runFile, now.error);
    } else if (*now.bytes == m_stored) {
        // Nothing changed: the state folder's file stays the very file it was.
        return std::nullopt;
    } else if (now.bytes->size() > kBound) {
        // The state folder's reader would refuse it at the next start.
        refused = unkeptBy(file, Cause::kPastReadBound);
    } else {
        refused = refusedIn(m_stateFolder);
        if (!refused && !QFileInfo::exists(m_stateFolder)) {
            if (const int error = DiskWrite::makeFolder(m_stateFolder, 0777, DiskWrite::Writer::Root))
                refused = unkeptBy(m_stateFolder, error);
        }
        if (!refused) {
            if (const int error = replaceStateFile(file, *now.bytes))
                refused = unkeptBy(file, error);
        }
    }
    if (refused) {
        m_goesBack = false;
        return refused;
    }
    m_stored = *now.bytes;
    return std::nullopt;
}
