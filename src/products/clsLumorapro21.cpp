/*
 * Detects Lumora Pro 2.1. Init reads five folders and the language from one HKLM key through
 * LoadReg, then opens k7Data.mdb with system.mdw as its workgroup file. It keeps the edition, with
 * version 21, only when the database schema is 103 and k7315.exe has version key 10001. Every
 * other outcome empties the Lumorapro21 slot.
 */
#include "products/clsLumorapro21.h"

#include "core/clsRegistry.h"
#include "productdb/clsDBgeneric.h"

clsLumorapro21::clsLumorapro21() : EditionBase(QStringLiteral("lumorapro"), QStringLiteral("Lumora Pro")) {}

void clsLumorapro21::Init(clsTalvoProduct& qproduct, std::shared_ptr<clsSystem> System) {
    attach(qproduct, std::move(System));
    m_db = std::make_shared<clsDBgeneric>();
    log(QStringLiteral("clsLumorapro21.Init()"));
    if (!LoadReg()) {
        log(QStringLiteral("LoadReg failed"));
    } else {
        const QString syspath = setting(QStringLiteral("syspath"));
        const QString rezpath = setting(QStringLiteral("rezpath"));
        // The recipe folder serves as the substance folder too.
        if (!openProductDb(qproduct, *m_db, setting(QStringLiteral("dbpath")) + QStringLiteral("k7Data.mdb"),
                           syspath + QStringLiteral("system.mdw"), rezpath, rezpath)) {
            log(QStringLiteral("openDB failed"));
        } else if (m_db->version() == 103 &&
                   clsTalvoProduct::versionKey(syspath + QStringLiteral("k7315.exe")) == 10001) {
            // Returning here is the only way the edition stays in its slot.
            m_version = 21;
            return;
        }
    }
    // Reached on every failure; the object goes once the caller's last reference does.
    qproduct.setProductSlot(clsTalvoProduct::Slot::Lumorapro21, nullptr);
}

bool clsLumorapro21::LoadReg() {
    const clsRegistry reg;
    const QString key = QStringLiteral("SOFTWARE\\TalvoSysteme\\Lumora_Pro\\General");
    bool ok = true;
    const struct {
        const char* value;
        const char* setting;
    } folders[] = {{"YPATH", "syspath"},
                   {"DPATH", "dbpath"},
                   {"KPATH", "tspath"},
                   {"RPATH", "rezpath"},
                   {"CTPATH", "ctpath"}};
    // A missing folder makes the result false, but the loop goes on so the other folders are still
    // recorded.
    for (const auto& f : folders) {
        const QString read =
            reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(f.value), nullptr);
        if (read == reg.notFoundVal())
            ok = false;
        else
            m_settings.set(QString::fromLatin1(f.setting), read);
    }
    // A language that is not a whole number of 16 bits counts as missing.
    const QString language =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, QStringLiteral("Language"), nullptr);
    bool number = false;
    // toShort rejects values outside the qint16 range, e.g. "40000", and this counts as missing; "
    // 7 " is stored as "7".
    const qint16 lng = language.trimmed().toShort(&number);
    // A bad language returns false at once; a good one returns whatever the folders gave.
    if (language == reg.notFoundVal() || !number)
        return false;
    m_settings.set(QStringLiteral("lng"), QString::number(lng));
    return ok;
}
