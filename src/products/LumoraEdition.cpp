#include "products/LumoraEdition.h"

#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "core/modFileVersion.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/IniFile.h"
#include "platform/MachineRoot.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsSystem.h"

#include <cerrno>

namespace {

// Why a folder of the INI file cannot be used where that is no plain absence (it, or a folder of its
// path, not there, or no folder): the folder on its path that the user may not enter (the nearest
// above that can be looked at) with the denied access, or the folder itself with the system's error
// number of looking at it. No cause where it is merely missing.
FileFailure refusingFolder(const QString& folder) {
    QString path = folder;
    while (path.size() > 3 && path.endsWith(u'\\'))
        path.chop(1);
    const auto lookUp = [](const QString& windowsPath) {
        return Cause::ofPath(MachineRoot::toNative(windowsPath), Cause::OpenedAs::Folder);
    };
    const int cause = path.isEmpty() ? ENOENT : lookUp(path);
    if (cause == 0 || cause == ENOENT || cause == ENOTDIR)
        return {};
    if (cause == EACCES) {
        for (QString up = WinPath::parentFolder(path); !up.isEmpty() && up != path;
             up = WinPath::parentFolder(path)) {
            const int above = lookUp(up);
            if (above == 0)
                return {cause, up};
            if (above != EACCES)
                break;
            path = up;
        }
    }
    return {cause, path};
}

} // namespace

LumoraEdition::LumoraEdition(Profile profile)
    : EditionBase(QStringLiteral("lumora"), QStringLiteral("Lumora Classic")), m_profile(std::move(profile)) {
}

void LumoraEdition::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    attach(qproduct, std::move(System));
    m_db = std::make_shared<clsDBgeneric>();
    log(QString::fromLatin1(m_profile.className) + QStringLiteral(".Init()"));
    if (!LoadINI(qproduct)) {
        log(QStringLiteral("LoadINI failed"));
    } else {
        if (m_profile.registry != Hive::None)
            LoadRegSettings();
        const QString syspath = setting(QStringLiteral("syspath"));
        // The folders are prefixes: file names are appended to them as they stand.
        if (!openProductDb(qproduct, *m_db, setting(QStringLiteral("dbpath")) + QStringLiteral("k7.mdb"),
                           syspath + QStringLiteral("system.mdw"), setting(QStringLiteral("subpath")),
                           setting(QStringLiteral("rezpath")))) {
            log(QStringLiteral("openDB failed"));
        } else {
            if (m_profile.registry != Hive::None)
                readLanguage();
            if (matches(m_db->version(),
                        modFileVersion::fileVersionNumber(syspath + QStringLiteral("k7.exe"))))
                return;
        }
    }
    qproduct.setProductSlot(m_profile.slot, nullptr);
}

bool LumoraEdition::matches(qint32 schema, qint64 v) {
    const qint64 r = clsTalvoProduct::versionKeyOf(v);
    for (const Row& row : m_profile.rows) {
        const qint64 tested = row.byKey ? r : v;
        if (row.schema == schema && tested >= row.low && tested <= row.high) {
            m_version = row.version;
            return true;
        }
    }
    return false;
}

bool LumoraEdition::LoadINI(clsTalvoProduct& qproduct) {
    const bool logs = m_profile.logsIniValues;
    // Read once for the four keys. Only a file that is not there sends the search on to the system
    // folder: one of another kind in the Windows folder (a pipe, a device, a folder) is the file, and
    // cannot be read. A file that cannot be read leaves the family out with the file and its cause,
    // read and logged by the first edition only: for the others it fails as it did.
    const auto read = [&](const QString& file) {
        if (adoptEarlierFailure(qproduct, file))
            return BoundedRead::Contents{std::nullopt, qproduct.detectionFailure(file)->failure.cause};
        return BoundedRead::read(MachineRoot::toNative(file), IniFile::kMaxBytes);
    };
    QString ini = System()->setting(QStringLiteral("windir")) + QStringLiteral("\\K7.INI");
    BoundedRead::Contents contents = read(ini);
    if (!contents.bytes && contents.error == ENOENT) {
        ini = System()->setting(QStringLiteral("sysdir")) + QStringLiteral("\\K7.INI");
        contents = read(ini);
    }
    if (logs)
        log(QStringLiteral("k7.ini = ") + ini);
    if (!contents.bytes && contents.error != ENOENT) {
        if (!qproduct.detectionFailure(ini)) {
            log(QStringLiteral("k7.ini nicht lesbar: %1: %2").arg(ini, Cause::text(contents.error)));
            noteFailure(qproduct, ini, {contents.error, ini});
        }
        return false;
    }

    struct Folder {
        const char* key;
        const char* setting;
        bool unc;
    };
    static const Folder folders[] = {{"YPATH", "syspath", false},
                                     {"DPATH", "dbpath", true},
                                     {"SPATH", "subpath", true},
                                     {"RPATH", "rezpath", true}};
    const QByteArray iniBytes = contents.bytes.value_or(QByteArray());
    for (const Folder& f : folders) {
        QString value = IniFile::readStringFrom(iniBytes, QStringLiteral("System"),
                                                QString::fromLatin1(f.key), QString(), 127);
        if (f.unc)
            value = modCommon::getUNCPath(value);
        m_settings.set(QString::fromLatin1(f.setting), value);
        if (logs)
            log(QString::fromLatin1(f.setting) + QStringLiteral(" = ") + value);
    }
    bool ok = true;
    for (const Folder& f : folders) {
        const QString key = QString::fromLatin1(f.setting);
        const QString value = m_settings.value(key);
        if (modCommon::folderExists(value))
            continue;
        if (logs)
            log(QStringLiteral("INI path error (%1): ").arg(QLatin1String(f.key)) + value);
        // A folder that is there but cannot be entered is no product that is missing: it is named, once
        // for every edition and folder it keeps out.
        if (const FileFailure refusal = refusingFolder(value);
            refusal.failed() && !adoptEarlierFailure(qproduct, refusal.file)) {
            log(QStringLiteral("Ordner nicht zugänglich (%1): \"%2\": %3")
                    .arg(QLatin1String(f.key), refusal.file, Cause::text(refusal.cause)));
            noteFailure(qproduct, refusal.file, refusal);
        }
        m_settings.remove(key);
        ok = false;
    }
    return ok;
}

void LumoraEdition::LoadRegSettings() {
    const clsRegistry reg;
    const qint32 hive = m_profile.registry == Hive::LocalMachine ? clsRegistry::HKEY_LOCAL_MACHINE
                                                                 : clsRegistry::HKEY_CURRENT_USER;
    const QString lumora = QStringLiteral("Software\\TalvoSysteme\\Lumora\\General");
    const QString general = QStringLiteral("Software\\TalvoSysteme\\General");
    const struct {
        const QString& key;
        const char* value;
        const char* setting;
    } values[] = {{lumora, "BKPATH", "bkpath"},
                  {general, "EBPATH", "ebpath"},
                  {lumora, "CTPATH", "ctpath"},
                  {lumora, "Reset", "reset"},
                  {lumora, "DeviceOut", "deviceout"}};
    for (const auto& v : values) {
        QString read = reg.ReadRegistry(hive, v.key, QString::fromLatin1(v.value), logObject().get());
        if (read == reg.notFoundVal())
            read.clear();
        m_settings.set(QString::fromLatin1(v.setting), read);
    }
}

// The language the product database stores; a failing query, no row or a Null leave "lng" absent.
void LumoraEdition::readLanguage() {
    try {
        const RowSetPtr rs = m_db->db()->execute(QStringLiteral("SELECT Sprachcode FROM Ordinationsdaten"));
        if (!rs || rs->eof())
            return;
        const Value code = rs->value("sprachcode");
        if (!code.isNull() && !code.isEmpty())
            m_settings.set(QStringLiteral("lng"), code.toText());
    } catch (const RuntimeError&) {
    }
}
