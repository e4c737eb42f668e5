#include "core/clsZip.h"

#include "core/modCommon.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <zip.h>

namespace {

constexpr int kHighestCompression = 9;

zip_t* openArchive(const QString& native, int flags) {
    int error = 0;
    return zip_open(QFile::encodeName(native).constData(), flags, &error);
}

// Makes a finished archive survive a crash: its data and its entry in the folder.
void syncToDisk(const QString& native) {
    for (const QString& path : {native, QFileInfo(native).absolutePath()}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// The bytes free for an unprivileged writer in the file system of a folder; -1 when unknown.
qint64 defaultFreeSpace(const QString& nativeFolder) {
    const QStorageInfo storage(nativeFolder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

} // namespace

clsZip::clsZip() = default;

clsZip::~clsZip() {
    if (!closeZip() && m_zip)
        zip_discard(m_zip);
}

qint64 clsZip::indexOf(const QString& file) const {
    if (!m_zip)
        return -1;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name && QString::fromUtf8(name) == file)
            return i;
    }
    return -1;
}

qint64 clsZip::entrySize(const QString& file, bool compressed) {
    const qint64 index = indexOf(file);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        throw RuntimeError(RuntimeError::ItemNotFound);
    const zip_uint64_t size = compressed ? st.comp_size : st.size;
    if (size > static_cast<zip_uint64_t>(std::numeric_limits<qint32>::max()))
        throw RuntimeError(RuntimeError::Overflow);
    return static_cast<qint64>(size);
}

qint32 clsZip::compressedSize(const QString& file) {
    return static_cast<qint32>(entrySize(file, true));
}

qint32 clsZip::unCompressedSize(const QString& file) {
    return static_cast<qint32>(entrySize(file, false));
}

bool clsZip::openZip(const QString& FileName) {
    closeZip();
    m_archivePath.clear();
    if (m_zip)
        return false;
    const QString native = MachineRoot::toNative(FileName);
    zip_t* archive = QFileInfo(native).isFile() ? openArchive(native, 0) : nullptr;
    if (!archive)
        return false;
    if (zip_get_num_entries(archive, 0) <= 0) {
        zip_discard(archive);
        return false;
    }
    m_zip = archive;
    m_native = native;
    m_archivePath = FileName;
    return true;
}

bool clsZip::create(const QString& FileName) {
    closeZip();
    m_archivePath.clear();
    if (m_zip || modCommon::fileExists(FileName))
        return false;
    const QString native = MachineRoot::toNative(FileName);
    // The library writes the archive itself, beside it and renamed: the door is asked first.
    if (DiskWrite::mayWrite(native) != 0)
        return false;
    zip_t* archive = openArchive(native, ZIP_CREATE | ZIP_EXCL);
    if (!archive)
        return false;
    m_zip = archive;
    m_native = native;
    m_archivePath = FileName;
    return true;
}

bool clsZip::closeZip() {
    if (m_zip) {
        if (zip_close(m_zip) != 0)
            return false;
        m_zip = nullptr;
    }
    m_archivePath.clear();
    return true;
}

bool clsZip::extract(const QString& file, const QString& destFile) {
    m_writeError = 0;
    const qint64 index = indexOf(file);
    if (index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    const QString native = MachineRoot::toNative(destFile);
    // A new file gets only a name that Windows could give it.
    if (!PathNames::isWindowsName(QFileInfo(native).fileName()) && !QFileInfo::exists(native)) {
        m_writeError = EINVAL;
        return false;
    }
    // An entry that cannot fit is not begun: it would only fill the disk before failing.
    const qint64 free = freeSpaceQuery()(QFileInfo(native).absolutePath());
    if (free >= 0 && st.size > static_cast<zip_uint64_t>(free)) {
        m_writeError = ENOSPC;
        return false;
    }
    zip_file_t* entry = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!entry)
        return false;
    // Written beside the destination and renamed over it once complete: a failed extraction
    // leaves no partial file.
    DiskWrite::NewFile out(native);
    bool ok = out.open();
    bool damaged = false;
    zip_uint64_t written = 0;
    char buffer[1 << 16];
    while (ok) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            damaged = true;
        } else if (n == 0) {
            break;
        } else {
            // More data than the entry declares: a damaged or crafted archive.
            written += static_cast<zip_uint64_t>(n);
            damaged = written > st.size;
            ok = !damaged && out.write(buffer, n);
        }
    }
    zip_fclose(entry);
    if (ok && out.commit())
        return true;
    if (!damaged)
        m_writeError = out.error();
    out.cancel();
    return false;
}

void clsZip::setFreeSpaceQuery(FreeSpaceQuery query) {
    freeSpaceQuery() = std::move(query);
}

clsZip::FreeSpaceQuery& clsZip::freeSpaceQuery() {
    static FreeSpaceQuery query;
    if (!query)
        query = defaultFreeSpace;
    return query;
}

bool clsZip::insert(const QString& srcFile, const QString& file) {
    const QString source = MachineRoot::toNative(srcFile);
    if (!m_zip || file.isEmpty() || !QFileInfo(source).isFile() || DiskWrite::mayWrite(m_native) != 0)
        return false;
    zip_source_t* data = zip_source_file(m_zip, QFile::encodeName(source).constData(), 0, 0);
    if (!data)
        return false;
    // A replaced entry is deleted and the new one added after all others.
    const qint64 old = indexOf(file);
    if (old >= 0 && zip_delete(m_zip, static_cast<zip_uint64_t>(old)) != 0) {
        zip_source_free(data);
        return false;
    }
    const QByteArray name = file.toUtf8();
    const zip_int64_t added = zip_file_add(m_zip, name.constData(), data, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
        zip_source_free(data);
        zip_unchange_all(m_zip);
        return false;
    }
    zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, kHighestCompression);
    // libzip reads the source only now, and writes a temporary archive that replaces the old one
    // once complete.
    if (zip_close(m_zip) != 0) {
        zip_discard(m_zip);
        m_zip = nullptr;
        reopen();
        return false;
    }
    m_zip = nullptr;
    syncToDisk(m_native);
    return reopen() && indexOf(file) >= 0;
}

// Opens the archive again after it was written.
bool clsZip::reopen() {
    m_zip = QFileInfo(m_native).isFile() ? openArchive(m_native, 0) : openArchive(m_native, ZIP_CREATE);
    if (!m_zip)
        m_archivePath.clear();
    return m_zip != nullptr;
}

bool clsZip::contains(const QString& file) {
    return indexOf(file) >= 0;
}
