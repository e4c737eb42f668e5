#include "install/InstallActions.h"

#include "core/DbAccount.h"
#include "core/ReadableValue.h"
#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "core/modRes.h"
#include "install/ActionParameters.h"
#include "install/IInstallWindow.h"
#include "install/clsUpdInstall.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/PathNames.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsProductInterface.h"
#include "products/clsSystem.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <cerrno>

namespace {

QString truthText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// A sum of result codes as the program's 16-bit result; out of range is the overflow fault.
qint16 code(int value) {
    return Value(static_cast<qint32>(value)).toInt16();
}

qint16 answerOf(bool b) {
    return b ? -1 : 0;
}

// The file an item's stored file was to be written to, where none was written: the name the program
// gave it in the temporary folder, else the item's own file name.
QString missingItemFile(const InstallActions::Item& item) {
    return item.target.isEmpty() ? item.dateiname.toText() : item.target;
}

clsSystem& systemOf(const InstallActions::Item& item) {
    const std::shared_ptr<clsSystem> system = item.product->System();
    if (!system)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *system;
}

} // namespace

std::optional<qint16> InstallActions::run(const QString& aktion, const Item& item, RowSetPtr parameters) {
    using Action = qint16 (InstallActions::*)(const Item&, const ActionParameters&);
    static const std::pair<const char16_t*, Action> actions[] = {
        {u"dbimp", &InstallActions::dbimp},   {u"dbdel", &InstallActions::dbdel},
        {u"chgset", &InstallActions::chgset}, {u"copy", &InstallActions::copy},
        {u"open", &InstallActions::open},     {u"exec", &InstallActions::exec},
        {u"del", &InstallActions::del},
    };
    m_closeupd = false;
    m_failure = {};
    TrappedFault::clear(); // a failure of this action is explained by a fault of this action only
    for (const auto& [name, action] : actions) {
        if (aktion == QStringView(name)) {
            const ActionParameters p(std::move(parameters));
            return (this->*action)(item, p);
        }
    }
    return std::nullopt;
}

IInstallWindow& InstallActions::window() const {
    if (!m_appForm)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return *m_appForm;
}

QString InstallActions::expanded(const ActionParameters& p, const QString& name) {
    QString value = p.text(name);
    return m_engine.parseParameter(value);
}

QString InstallActions::destination(const Item& item, const ActionParameters& p) {
    const QString folder = expanded(p, QStringLiteral("destination"));
    return WinPath::join(folder, item.dateiname.toText());
}

std::optional<qint16> InstallActions::refusedName(const Item& item, const QString& target, qint16 base,
                                                  const QString& what) {
    const QString name = item.dateiname.toText();
    if (PathNames::isSafeRelativePath(name))
        return std::nullopt;
    if (!PathNames::namesADevice(name)) {
        log(QStringLiteral("dateiname liegt nicht unterhalb von destination: ") + name);
        return outcome(0, base, what);
    }
    const qint16 r = outcome(0, base, what);
    logCause(what, target, EINVAL);
    return r;
}

void InstallActions::logStartFailure(const QString& what, const Item& item, const FileFailure& failure) {
    if (failure.failed())
        logCause(what, failure.file, failure.cause);
    else if (item.file.isEmpty())
        logCause(what, missingItemFile(item), ENOENT); // nothing was written to start or open
}

void InstallActions::logCause(const QString& what, const QString& path, int error) {
    log(QStringLiteral("%1() \"%2\": %3").arg(what, path, Cause::text(error)));
    m_failure = {error, path};
}

qint16 InstallActions::outcome(qint16 answer, qint16 base, const QString& what) {
    if (answer == -1) {
        log(QStringLiteral("OK"));
        return -1;
    }
    log(QStringLiteral("ERR%1: %2 fehlgeschlagen (return=%3)").arg(base).arg(what).arg(answer));
    logTrappedFault(what);
    return code(base + answer);
}

// The fault that a trap below turned into the failure just logged, with its own description
// (the database's message where the database failed); nothing when the failure was no fault.
void InstallActions::logTrappedFault(const QString& where) {
    const std::optional<RuntimeError>& fault = TrappedFault::last();
    if (!fault)
        return;
    m_failure = fault->failure();
    log(QStringLiteral("%1() runtime error #%2: %3")
            .arg(where)
            .arg(fault->number())
            .arg(fault->description()));
}

void InstallActions::logDatabaseCause(const QString& what, const clsDBgeneric& db) {
    const std::optional<RuntimeError>& fault = TrappedFault::last();
    // Only the database's own faults concern its file (or its folder, where that refused the journal);
    // another (a stored file that cannot be written) names its own file in its description.
    if (fault && fault->systemError() != 0 && fault->number() == RuntimeError::DatabaseError) {
        if (m_failure.file.isEmpty())
            m_failure.file = db.dateiname();
        log(what + QStringLiteral("() ") + clsDatabase::faultText(m_failure.file, *fault));
    }
}

std::shared_ptr<clsDBgeneric> InstallActions::databases(const Item& item, clsUpdDBgeneric& upddb, int base,
                                                        qint16& failed) {
    const bool written = !item.file.isEmpty();
    const bool opened = written && upddb.open_db(item.file, DbAccount::dbUser(), DbAccount::dbPassword(),
                                                 DbAccount::sysdbPath());
    std::shared_ptr<clsDBgeneric> db = item.product->db();
    if (!db) {
        failed = code(base + 52);
        log(QStringLiteral("ERR%1: Produkt hat keine Produkt-Datenbank").arg(failed));
    } else if (!written) {
        failed = code(base + 51);
        log(QStringLiteral("ERR%1: upddb konnte nicht geöffnet werden").arg(failed));
        // Nothing was written for it: the file it was to be is not there.
        const QString file = missingItemFile(item);
        const RuntimeError missing(RuntimeError::DatabaseError,
                                   QStringLiteral("Could not find file '%1'.").arg(file), Cause::kMissing);
        log(QStringLiteral("open_db() ") + clsDatabase::faultText(file, missing));
        m_failure = {missing.systemError(), file};
        db.reset();
    } else if (!opened) {
        failed = code(base + 51);
        log(QStringLiteral("ERR%1: upddb konnte nicht geöffnet werden").arg(failed));
        logTrappedFault(QStringLiteral("open_db"));
        if (!upddb.openFailure().isEmpty())
            log(upddb.openFailure());
        db.reset();
    }
    return db;
}

qint16 InstallActions::dbimp(const Item& item, const ActionParameters& p) {
    bool overwritedb = true;
    bool overwritefile = true;
    if (p.hasRows()) {
        overwritedb = p.truth(QStringLiteral("overwritedb"));
        overwritefile = p.truth(QStringLiteral("overwritefile"));
    }
    log(QStringLiteral("parameter = overwritedb=") + truthText(overwritedb) +
        QStringLiteral(", overwritefile=") + truthText(overwritefile));
    clsUpdDBgeneric upddb;
    qint16 failed = 0;
    const std::shared_ptr<clsDBgeneric> db = databases(item, upddb, 100, failed);
    if (!db)
        return failed;
    const qint16 r = outcome(db->import(&upddb, overwritedb, overwritefile), 100, QStringLiteral("import"));
    if (r != -1)
        logDatabaseCause(QStringLiteral("import"), *db);
    return r;
}

qint16 InstallActions::dbdel(const Item& item, const ActionParameters& p) {
    bool strict = false;
    if (p.hasRows())
        strict = p.truth(QStringLiteral("strict"));
    // Read and logged only: the delete runs with its own default.
    log(QStringLiteral("parameter = strict=") + truthText(strict));
    clsUpdDBgeneric upddb;
    qint16 failed = 0;
    const std::shared_ptr<clsDBgeneric> db = databases(item, upddb, 200, failed);
    if (!db)
        return failed;
    const qint16 r = outcome(answerOf(db->delete_(&upddb)), 200, QStringLiteral("delete"));
    if (r != -1)
        logDatabaseCause(QStringLiteral("delete"), *db);
    return r;
}

qint16 InstallActions::chgset(const Item& item, const ActionParameters& p) {
    QString name;
    QString value;
    if (p.hasRows()) {
        name = p.text(QStringLiteral("name"));
        value = p.text(QStringLiteral("value"));
        // Required, though they change nothing.
        p.truth(QStringLiteral("overwrite"));
        p.truth(QStringLiteral("create"));
    }
    log(QStringLiteral("parameter = setting=") + ReadableValue::of(name) + QStringLiteral(", value=") +
        ReadableValue::of(value));
    // Settings live as registry values: a name the registry cannot hold would be kept in memory
    // only and lost at the end, and a name or a value that would come back changed would keep another
    // text, so the item fails with that cause.
    if (!clsRegistry::storableName(name) || !clsRegistry::storableText(name) ||
        !clsRegistry::storableText(value)) {
        log(QStringLiteral("ERR700: chgset fehlgeschlagen"));
        // The log names the setting; the page's cause line names the file that cannot keep it, the
        // settings file, by its path in the machine.
        logCause(QStringLiteral("chgset"), ReadableValue::of(name), Cause::kNotKeptAsWritten);
        m_failure.file = RegistryStore::defaultPath();
        return 700;
    }
    item.product->setSetting(name, value);
    if (item.product->setting(name) == value) {
        log(QStringLiteral("OK"));
        return -1;
    }
    log(QStringLiteral("ERR700: chgset fehlgeschlagen"));
    return 700;
}

qint16 InstallActions::copy(const Item& item, const ActionParameters& p) {
    QString target;
    bool overwrite = true;
    bool createfolder = true;
    bool createfile = true;
    if (p.hasRows()) {
        target = destination(item, p);
        overwrite = p.truth(QStringLiteral("overwrite"));
        createfolder = p.truth(QStringLiteral("createfolder"));
        createfile = p.truth(QStringLiteral("createfile"));
    }
    log(QStringLiteral("parameter = destination=") + target + QStringLiteral(", overwrite=") +
        truthText(overwrite) + QStringLiteral(", createfolder=") + truthText(createfolder) +
        QStringLiteral(", createfile=") + truthText(createfile));
    if (p.hasRows()) {
        if (const std::optional<qint16> refused = refusedName(item, target, 300, QStringLiteral("copy")))
            return *refused;
    }
    clsSystem& system = systemOf(item);
    const bool done = system.file_copy(item.file, target, overwrite, createfolder, createfile);
    const qint16 r = outcome(answerOf(done), 300, QStringLiteral("copy"));
    // Which file the copy failed at, and the cause.
    if (const FileFailure& failure = system.lastFailure(); !done && failure.failed())
        logCause(QStringLiteral("copy"), failure.file, failure.cause);
    return r;
}

qint16 InstallActions::open(const Item& item, const ActionParameters& p) {
    QString program;
    QString param;
    bool wait = false;
    qint32 windowstyle = 0;
    bool closeupd = false;
    if (p.hasRows()) {
        program = expanded(p, QStringLiteral("program"));
        if (p.exists(QStringLiteral("param")))
            param = expanded(p, QStringLiteral("param"));
        wait = p.truth(QStringLiteral("wait"));
        windowstyle = p.whole(QStringLiteral("windowstyle"));
        closeupd = p.truth(QStringLiteral("closeupd"));
    }
    log(QStringLiteral("parameter = program=") + program + QStringLiteral(", param=") + param +
        QStringLiteral(", wait=") + truthText(wait) + QStringLiteral(", windowstyle=") +
        QString::number(windowstyle) + QStringLiteral(", closeupd=") + truthText(closeupd));
    if (wait)
        window().showWaitForApp();
    // The window style and closeupd stay with the routine's defaults.
    clsSystem& system = systemOf(item);
    const bool done = system.file_open(item.file, program, param, 1, false, wait);
    const qint16 r = outcome(answerOf(done), 400, QStringLiteral("open"));
    if (!done)
        logStartFailure(QStringLiteral("open"), item, system.lastFailure());
    if (wait)
        window().hideWaitForApp();
    m_closeupd = closeupd;
    return r;
}

qint16 InstallActions::exec(const Item& item, const ActionParameters& p) {
    QString param;
    bool wait = false;
    qint32 windowstyle = 0;
    bool closeupd = false;
    if (p.hasRows()) {
        if (p.exists(QStringLiteral("param")))
            param = expanded(p, QStringLiteral("param"));
        wait = p.truth(QStringLiteral("wait"));
        windowstyle = p.whole(QStringLiteral("windowstyle"));
        closeupd = p.truth(QStringLiteral("closeupd"));
    }
    log(QStringLiteral("parameter = param=") + param + QStringLiteral(", wait=") + truthText(wait) +
        QStringLiteral(", windowstyle=") + QString::number(windowstyle) + QStringLiteral(", closeupd=") +
        truthText(closeupd));
    if (wait)
        window().showWaitForApp();
    clsSystem& system = systemOf(item);
    // The item's file that names a program is one Windows would run: it gets its owner's execute bit.
    // Where it cannot, the start fails naming the file and the system's cause.
    if (modCommon::namesProgram(item.file))
        modCommon::makeRunnable(item.file);
    const bool done = system.file_exec(item.file, param, windowstyle, closeupd, wait);
    const qint16 r = outcome(answerOf(done), 500, QStringLiteral("exec"));
    if (!done)
        logStartFailure(QStringLiteral("exec"), item, system.lastFailure());
    if (wait)
        window().hideWaitForApp();
    m_closeupd = closeupd && m_appForm;
    return r;
}

qint16 InstallActions::del(const Item& item, const ActionParameters& p) {
    QString target;
    bool strict = false;
    if (p.hasRows()) {
        target = destination(item, p);
        strict = p.truth(QStringLiteral("strict"));
    }
    log(QStringLiteral("parameter = destination=") + target + QStringLiteral(", strict=") +
        truthText(strict));
    if (p.hasRows()) {
        if (const std::optional<qint16> refused = refusedName(item, target, 600, QStringLiteral("del")))
            return *refused;
    }
    clsSystem& system = systemOf(item);
    const qint16 r = system.file_del(item.file, target, strict);
    if (r == 10) {
        log(QStringLiteral("OK - warning: destination already gone"));
        return -1;
    }
    const qint16 result = outcome(r, 600, QStringLiteral("del"));
    // Which file stayed, and the cause.
    if (const FileFailure& failure = system.lastFailure(); r == 0 && failure.failed())
        logCause(QStringLiteral("del"), failure.file, failure.cause);
    return result;
}
