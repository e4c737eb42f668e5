#include "core/clsZip.h"

#include "core/modCommon.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "platform/RuntimeError.h"
#include "platform/TestSeam.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <type_traits>
#include <unistd.h>
#include <zip.h>

namespace {

constexpr int kHighestCompression = 9;

// The ZIP library, loaded when the first archive is opened or made: start-up opens none, and loading
// the library (with the cryptography it brings along) would add to every start. Where it cannot be
// loaded, every archive fails as one that does not open, and `failure` says why.
struct ZipLibrary {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_close) close = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_get_num_entries) entryCount = nullptr;
    decltype(&::zip_get_name) entryName = nullptr;
    decltype(&::zip_stat_init) statInit = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_fopen_index) openEntry = nullptr;
    decltype(&::zip_fread) readEntry = nullptr;
    decltype(&::zip_fclose) closeEntry = nullptr;
    decltype(&::zip_source_file) sourceFile = nullptr;
    decltype(&::zip_source_free) sourceFree = nullptr;
    decltype(&::zip_delete) deleteEntry = nullptr;
    decltype(&::zip_file_add) addFile = nullptr;
    decltype(&::zip_unchange_all) unchangeAll = nullptr;
    decltype(&::zip_set_file_compression) setCompression = nullptr;
    bool loaded = false;
    QString failure; // the library's name and the loader's message; empty when loaded
};

// The loader's message for the last failure of dlopen or dlsym on this thread.
QString loaderMessage() {
    const char* message = ::dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown failure");
}

ZipLibrary loadZipLibrary(const QByteArray& name) {
    ZipLibrary lib;
    const QString failed = QFile::decodeName(name) + QStringLiteral(": ");
    void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        lib.failure = failed + loaderMessage();
        return lib;
    }
    const auto resolve = [&](auto& function, const char* symbol) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, symbol));
        if (!function && lib.failure.isEmpty())
            lib.failure = failed + loaderMessage();
        return function != nullptr;
    };
    lib.loaded = resolve(lib.open, "zip_open") && resolve(lib.close, "zip_close") &&
                 resolve(lib.discard, "zip_discard") && resolve(lib.entryCount, "zip_get_num_entries") &&
                 resolve(lib.entryName, "zip_get_name") && resolve(lib.statInit, "zip_stat_init") &&
                 resolve(lib.statIndex, "zip_stat_index") && resolve(lib.openEntry, "zip_fopen_index") &&
                 resolve(lib.readEntry, "zip_fread") && resolve(lib.closeEntry, "zip_fclose") &&
                 resolve(lib.sourceFile, "zip_source_file") && resolve(lib.sourceFree, "zip_source_free") &&
                 resolve(lib.deleteEntry, "zip_delete") && resolve(lib.addFile, "zip_file_add") &&
                 resolve(lib.unchangeAll, "zip_unchange_all") &&
                 resolve(lib.setCompression, "zip_set_file_compression");
    return lib;
}

// The library that tests name in the ZIP library's place; empty for the program's own.
TestSeam<QString>& libraryNameSeam() {
    static TestSeam<QString> name;
    return name;
}

const ZipLibrary& zipLibrary() {
    const QString stand = libraryNameSeam().get();
    if (stand.isEmpty()) {
        static const ZipLibrary library = loadZipLibrary(QByteArrayLiteral(TALVO_LIBZIP_SONAME));
        return library;
    }
    // One load for each name a test gives; the libraries stay, as the program's own does.
    static std::mutex mutex;
    static std::map<QString, ZipLibrary> stands;
    const std::lock_guard lock(mutex);
    auto it = stands.find(stand);
    if (it == stands.end())
        it = stands.emplace(stand, loadZipLibrary(QFile::encodeName(stand))).first;
    return it->second;
}

// Whether a file begins as a ZIP archive does (the signature of an entry's local header); a pipe is not
// waited for.
bool beginsAsArchive(const QString& native) {
    QFile file;
    if (BoundedRead::open(native, file) != 0)
        return false;
    return file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

zip_t* openArchive(const QString& native, int flags) {
    const ZipLibrary& zip = zipLibrary();
    if (!zip.loaded)
        return nullptr;
    int error = 0;
    return zip.open(QFile::encodeName(native).constData(), flags, &error);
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
        zipLibrary().discard(m_zip);
}

qint64 clsZip::indexOf(const QString& file) const {
    if (!m_zip)
        return -1;
    const ZipLibrary& zip = zipLibrary();
    const zip_int64_t count = zip.entryCount(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip.entryName(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name && QString::fromUtf8(name) == file)
            return i;
    }
    return -1;
}

qint64 clsZip::entrySize(const QString& file, bool compressed) {
    const qint64 index = indexOf(file);
    if (index < 0)
        throw RuntimeError(RuntimeError::ItemNotFound);
    const ZipLibrary& zip = zipLibrary();
    zip_stat_t st;
    zip.statInit(&st);
    if (zip.statIndex(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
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
    m_openError = 0;
    const QString native = MachineRoot::toNative(FileName);
    if (!QFileInfo(native).isFile())
        return false;
    if (!zipLibrary().loaded) {
        if (beginsAsArchive(native))
            m_openError = Cause::kNoZipLibrary;
        return false;
    }
    zip_t* archive = openArchive(native, 0);
    if (!archive)
        return false;
    if (zipLibrary().entryCount(archive, 0) <= 0) {
        zipLibrary().discard(archive);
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
    m_openError = 0;
    if (m_zip || modCommon::fileExists(FileName))
        return false;
    const QString native = MachineRoot::toNative(FileName);
    // The library writes the archive itself, beside it and renamed: the door is asked first.
    if (DiskWrite::mayWrite(native) != 0)
        return false;
    if (!zipLibrary().loaded) {
        m_openError = Cause::kNoZipLibrary;
        return false;
    }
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
        if (zipLibrary().close(m_zip) != 0)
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
    const ZipLibrary& zip = zipLibrary();
    zip_stat_t st;
    zip.statInit(&st);
    if (zip.statIndex(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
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
    zip_file_t* entry = zip.openEntry(m_zip, static_cast<zip_uint64_t>(index), 0);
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
        const zip_int64_t n = zip.readEntry(entry, buffer, sizeof buffer);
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
    zip.closeEntry(entry);
    if (ok && out.commit())
        return true;
    if (!damaged)
        m_writeError = out.error();
    out.cancel();
    return false;
}

QString clsZip::libraryFailure() {
    return zipLibrary().failure;
}

void clsZip::setLibraryName(const QString& name) {
    libraryNameSeam().set(name);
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
    const ZipLibrary& zip = zipLibrary();
    zip_source_t* data = zip.sourceFile(m_zip, QFile::encodeName(source).constData(), 0, 0);
    if (!data)
        return false;
    // A replaced entry is deleted and the new one added after all others.
    const qint64 old = indexOf(file);
    if (old >= 0 && zip.deleteEntry(m_zip, static_cast<zip_uint64_t>(old)) != 0) {
        zip.sourceFree(data);
        return false;
    }
    const QByteArray name = file.toUtf8();
    const zip_int64_t added = zip.addFile(m_zip, name.constData(), data, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
        zip.sourceFree(data);
        zip.unchangeAll(m_zip);
        return false;
    }
    zip.setCompression(m_zip, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, kHighestCompression);
    // libzip reads the source only now, and writes a temporary archive that replaces the old one
    // once complete.
    if (!DiskWrite::keepingOwner(m_native, [&] { return zip.close(m_zip) == 0; })) {
        zip.discard(m_zip);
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
