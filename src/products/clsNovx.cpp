#include "products/clsNovx.h"

#include "core/ILogObject.h"
#include "core/SettingsWrites.h"
#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "core/modRes.h"
#include "platform/Cause.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/WinPath.h"
#include "products/clsTalvoProduct.h"

#include <QRegularExpression>

namespace {

// Settings that get a default when they are missing or empty, in the order they are filled in.
const std::pair<const char*, const char*> kDefaults[] = {
    {"avail", "talvoupdate/v1/?action=isavailable"},
    {"chunk", "1024"},
    {"getupd", "talvoupdate/v1/?action=getupd&id=%updid%"},
    {"getupdlst", "talvoupdate/v1/?action=getupdlst&ai=%availableInterfaces%&updstate=%updstate%"},
    {"httpdata", "lng=%lng%"},
    {"md5", "1"},
    {"protocol", "4"},
    {"server", nullptr}, // defaultServer()
    {"timeout", "20000"},
};

// A text that a REG_DWORD holds and gives back unchanged: the plain decimal of 0 to 4294967295.
bool isDwordText(const QString& text, quint32& value) {
    static const QRegularExpression plain(QStringLiteral("^(0|[1-9][0-9]{0,9})$"));
    if (!plain.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}

} // namespace

clsNovx::~clsNovx() {
    try {
        if (m_loaded && !(m_writtenBack && m_settings.entries() == m_asLoaded.entries()))
            saveAndReport();
    } catch (...) {
        // Release must not throw; the settings are lost for this run only.
    }
}

void clsNovx::writeBack() {
    if (m_loaded)
        saveAndReport();
}

void clsNovx::saveAndReport() {
    const QList<LostSetting> lost = SaveReg();
    // What was written, or reported as not kept, is what a later write back is measured against.
    m_asLoaded = m_settings;
    m_writtenBack = true;
    if (!lost.isEmpty() && m_lossReport)
        m_lossReport(lost);
}

void clsNovx::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    m_system = std::move(System);
    m_log = qproduct.log_obj();
    log(QStringLiteral("clsNovx.Init()"));
    if (!LoadReg()) {
        log(QStringLiteral("LoadReg = false"));
    } else if (clsTalvoProduct::versionKey(m_settings.value(QStringLiteral("exename"))) == 50006) {
        m_version = 56;
        return;
    } else {
        log(QStringLiteral("falsche Version"));
    }
    qproduct.setProductSlot(clsTalvoProduct::Slot::Novx, nullptr);
}

QString clsNovx::name(bool withVersion) const {
    return withVersion ? QStringLiteral("novx") + QString::number(m_version) : QStringLiteral("novx");
}

QString clsNovx::fullname(bool withVersion) const {
    return withVersion ? QStringLiteral("TalvoUpdate ") + fullversion() : QStringLiteral("TalvoUpdate");
}

void clsNovx::log(const QString& text) const {
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(text);
}

bool clsNovx::LoadReg() {
    const clsRegistry reg;
    m_loaded = true;
    const clsRegistry::Values stored =
        reg.enumerateValues(clsRegistry::HKEY_LOCAL_MACHINE, registryKey(), m_log.lock().get());
    for (const clsRegistry::Entry& e : stored.read) {
        m_settings.set(e.name, e.value);
        m_read.insert(NameCase::key(e.name), e);
    }

    bool ok = true;
    const QString exename = m_settings.value(QStringLiteral("exename"));
    if (modCommon::fileExists(exename)) {
        m_settings.set(QStringLiteral("syspath"), WinPath::parentFolder(exename));
        if (!modCommon::folderExists(m_settings.value(QStringLiteral("syspath")))) {
            log(QStringLiteral("syspath (") + m_settings.value(QStringLiteral("syspath")) +
                QStringLiteral(") nicht gefunden"));
            ok = false;
        }
    } else {
        log(QStringLiteral("exe (") + exename + QStringLiteral(") nicht gefunden"));
        ok = false;
    }
    const QString sysdb = m_settings.value(QStringLiteral("sysdb"));
    if (!modCommon::fileExists(sysdb)) {
        // A pipe or a folder under that name is there, but is no workgroup file: the line says what it is.
        const int cause = sysdb.isEmpty() ? Cause::kMissing : Cause::ofPath(MachineRoot::toNative(sysdb));
        if (cause == Cause::kMissing)
            log(QStringLiteral("sysdb (") + sysdb + QStringLiteral(") nicht gefunden"));
        else
            log(QStringLiteral("sysdb (") + sysdb + QStringLiteral("): ") + Cause::text(cause));
        ok = false;
    }
    if (!modCommon::folderExists(m_settings.value(QStringLiteral("updpack"))))
        m_settings.set(QStringLiteral("updpack"), m_settings.value(QStringLiteral("syspath")));
    for (const auto& [key, value] : kDefaults) {
        const QString k = QString::fromLatin1(key);
        if (m_settings.value(k).isEmpty())
            m_settings.set(k, value ? QString::fromLatin1(value) : defaultServer());
    }
    // What loading put in place of a value that could not be read at all is not written over it at
    // the end, unless the run changes it.
    for (const QString& name : stored.passedOver) {
        if (m_settings.contains(name))
            m_standIns.set(name, m_settings.value(name));
    }
    m_asLoaded = m_settings;
    return ok;
}

QList<clsNovx::LostSetting> clsNovx::SaveReg() {
    QList<LostSetting> lost;
    // Where another program holds the registry's lock past the bound, the settings after it are not
    // tried: each would wait as long again, and the program's end would wait for all of them.
    SettingsWrites writes;
    for (const auto& [key, value] : m_settings.entries()) {
        if (m_standIns.contains(key) && m_standIns.value(key) == value)
            continue;
        // A value whose text the run left as read goes back as stored: its type and bytes, which its
        // text does not hold whole (a binary value, a multi-text, characters that the ANSI code page
        // lacks).
        const auto read = m_read.constFind(NameCase::key(key));
        quint32 number = 0;
        // A DWORD is passed as the signed number with the same four bytes, so it reads back as written.
        const clsRegistry::WriteResult written =
            read != m_read.cend() && read->value == value
                ? writes.writeValue(clsRegistry::HKEY_LOCAL_MACHINE, registryKey(), read->stored,
                                    m_log.lock().get())
            : isDwordText(value, number) ? writes.write(clsRegistry::HKEY_LOCAL_MACHINE, registryKey(), key,
                                                        4, static_cast<qint32>(number), m_log.lock().get())
                                         : writes.write(clsRegistry::HKEY_LOCAL_MACHINE, registryKey(), key,
                                                        1, value, m_log.lock().get());
        // What loading put in place and the run left alone is no loss of the user's: the next start
        // puts it in place again. Unless the registry's file has no room left for it: then no start
        // keeps it until the user makes room, and the user is told.
        if (!written.stored() &&
            (!m_asLoaded.contains(key) || m_asLoaded.value(key) != value || written.pastReadBound()))
            lost.append({key, value, written.error, written.file});
    }
    writes.logUntried(QStringLiteral("SaveReg"), m_log.lock().get());
    return lost;
}
