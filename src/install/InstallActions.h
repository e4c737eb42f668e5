#pragma once

#include "db/RowSet.h"
#include "db/Value.h"
#include "platform/FileFailure.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActionParameters;
class IInstallWindow;
class clsProductInterface;
class clsDBgeneric;
class clsUpdDBgeneric;
class clsUpdInstall;

// The actions a content item lists ("chgset", "copy", "dbdel", "dbimp", "del", "exec", "open"),
// each run against the item's target product. An action answers -1 for success or its install
// result code; run-time faults (a missing or unconvertible parameter, a member that raises) pass on.
class InstallActions {
public:
    struct Item {
        std::shared_ptr<clsProductInterface> product;
        QString file;    // the item's stored file, written into the temporary folder
        Value dateiname; // the item's file name as the pack names it
        QString target;  // where its file was to be written, also when none was (an item stored empty)
    };
    using LogLine = std::function<void(const QString&)>;

    InstallActions(clsUpdInstall& engine, IInstallWindow* appForm, LogLine log)
        : m_engine(engine), m_appForm(appForm), m_log(std::move(log)) {}

    // Runs the action of that exact name; no value for a name that is no action.
    std::optional<qint16> run(const QString& aktion, const Item& item, RowSetPtr parameters);
    // Whether the action just run asks for the program end: "open" with closeupd, or "exec" with
    // closeupd when there is a window to end.
    bool closeupd() const { return m_closeupd; }
    // The cause behind the failure of the action just run, where a fault below or the failed file
    // operation carried one (EROFS: a write onto a CD; ENOSPC, EACCES), and the file or folder it
    // concerns (its Windows path), where it names one; nothing otherwise.
    const FileFailure& failure() const { return m_failure; }

private:
    qint16 dbimp(const Item& item, const ActionParameters& p);
    qint16 dbdel(const Item& item, const ActionParameters& p);
    qint16 chgset(const Item& item, const ActionParameters& p);
    qint16 copy(const Item& item, const ActionParameters& p);
    qint16 open(const Item& item, const ActionParameters& p);
    qint16 exec(const Item& item, const ActionParameters& p);
    qint16 del(const Item& item, const ActionParameters& p);

    // Opens the item's file as update database and answers the product's database; none when either
    // is missing, with `failed` set to base + 52 (no product database) or base + 51. An item without a
    // written file (stored empty) is no update database: it is named and its cause kept, and no other
    // file is opened in its place.
    std::shared_ptr<clsDBgeneric> databases(const Item& item, clsUpdDBgeneric& upddb, int base,
                                            qint16& failed);
    // A parameter read and its placeholders expanded.
    QString expanded(const ActionParameters& p, const QString& name);
    // The expanded folder joined with the item's file name.
    QString destination(const Item& item, const ActionParameters& p);
    // The failure of an action whose item's file name names no file below the destination folder
    // (subfolders allowed; no "..", drive, share, rooted name, control character or device name),
    // logged: a name that leaves the folder with the name, a device name as a name no file may have
    // with the target and its cause. No value for a name that is fine.
    std::optional<qint16> refusedName(const Item& item, const QString& target, qint16 base,
                                      const QString& what);
    // The line that names the path an operation failed at and the cause; both are kept as the
    // failure, so the result page names them too.
    void logCause(const QString& what, const QString& path, int error);
    // The line that names the program or file an "open" or "exec" could not start and the cause, kept
    // as the failure; for an item whose file was not written, that file as missing.
    void logStartFailure(const QString& what, const Item& item, const FileFailure& failure);
    // The answer of an operation: -1 success, else `base` + the answer.
    qint16 outcome(qint16 answer, qint16 base, const QString& what);
    // Logs the fault behind the failure just logged and keeps its system error and file as the failure.
    void logTrappedFault(const QString& where);
    // Where that fault is the database's and has a cause (a write refused on a read-only medium, a
    // file this user may not write), the line that names the product database and the cause in the
    // program's language.
    void logDatabaseCause(const QString& what, const clsDBgeneric& db);
    IInstallWindow& window() const;
    void log(const QString& text) const { m_log(text); }

    clsUpdInstall& m_engine;
    IInstallWindow* m_appForm;
    LogLine m_log;
    bool m_closeupd = false;
    FileFailure m_failure;
};
