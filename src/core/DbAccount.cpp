/*
 * Answers the program's database account by reading the account file anew on each call, and keeps
 * in an atomic why the last read failed. Answers the workgroup file from an override that start-up
 * sets, else from the machine registry. checkAccountFile reads the file once only to refresh that
 * cause, then logs the cause and any mode that lets others read the file.
 */
#include "core/DbAccount.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/clsRegistry.h"
#include "db/Account.h"
#include "platform/Cause.h"
#include "platform/MachineRoot.h"

#include <atomic>

namespace {

QString& sysdbOverride() {
    static QString path;
    return path;
}

// Why the account file could not be read when it was read last, or 0.
std::atomic<int> g_accountFileCause{0};

Account programAccount() {
    int cause = 0;
    Account account = Account::load(MachineRoot::toNative(AppInfo::accountFile()), &cause);
    // Stored on every read, a successful one too, so a later good read sets the cause back to 0.
    g_accountFileCause = cause;
    return account;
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
    // The registry's not-found marker becomes an empty path, so callers never take it for a file
    // name.
    return path == reg.notFoundVal() ? QString() : path;
}

void DbAccount::setSysdbPath(const QString& path) {
    sysdbOverride() = path;
}

int DbAccount::accountFileCause() {
    return g_accountFileCause;
}

void DbAccount::checkAccountFile(ILogObject* log) {
    const QString file = AppInfo::accountFile();
    (void)programAccount();
    const int unreadable = accountFileCause();
    if (unreadable && log)
        log->log(QStringLiteral("Kontodatei %1 nicht lesbar: %2").arg(file, Cause::text(unreadable)));
    const std::optional<unsigned> mode = Account::readableByOthers(MachineRoot::toNative(file));
    if (mode && log)
        log->log(QStringLiteral("Warnung: Kontodatei %1 ist für andere lesbar (Rechte %2, erwartet 0600)")
                     .arg(file)
                     .arg(*mode, 4, 8, QLatin1Char('0')));
}
