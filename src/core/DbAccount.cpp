#include "core/DbAccount.h"

#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "platform/Account.h"
#include "platform/MachineRoot.h"

namespace {

QString& sysdbOverride() {
    static QString path;
    return path;
}

Account programAccount() {
    return Account::load(MachineRoot::toNative(AppInfo::accountFile()));
}

} // namespace

QString DbAccount::dbUser() {
    return programAccount().user;
}

QString DbAccount::dbPassword() {
    return programAccount().password;
}

QString DbAccount::sysdbPath() {
    if (!sysdbOverride().isEmpty())
        return sysdbOverride();
    const clsRegistry reg;
    const QString path =
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                         QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"), QStringLiteral("sysdb"));
    return path == reg.notFoundVal() ? QString() : path;
}

void DbAccount::setSysdbPath(const QString& path) {
    sysdbOverride() = path;
}
