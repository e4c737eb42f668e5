#pragma once

#include "core/IClock.h"
#include "core/ILogObject.h"
#include "db/RowSet.h"
#include "platform/FileFailure.h"

#include <QString>

#include <functional>
#include <memory>

class clsDatabase;
class IProductList;
class clsZip;
class RuntimeError;

// The program's text log: one file to which every part appends dated lines. Before each write a
// file above 262144 bytes is moved into the ZIP archive beside it (the log's path and ".zip") and
// the log starts afresh. Every instance writes a start block when created and an end line when
// released. Texts reach the file with their control characters escaped, so that no text, whatever
// it carries from a pack, a database or the registry, can end its line or forge another.
class clsUpdLog : public ILogObject {
public:
    static constexpr qint64 sizeLimit = 262144;

    // The log's file, where the registry names none, is stored there, as a write that joins the series
    // of the work that runs (SettingsWrites::joined: the start's, an installation's).
    explicit clsUpdLog(std::shared_ptr<const IClock> clock = IClock::system());
    ~clsUpdLog() override;
    clsUpdLog(const clsUpdLog&) = delete;
    clsUpdLog& operator=(const clsUpdLog&) = delete;

    // Appends txt as shown: with the time stamp "yyyy-MM-dd HH:mm:ss - " in front when datetime, CR
    // LF after it when newline.
    void log(const QString& txt, bool datetime = true, bool newline = true) override;
    // The same, answering whether the text was written. Never raises.
    bool write(const QString& txt, bool datetime = true, bool newline = true);

    // Set by the program while it runs, so that the user can be told that the log is not written;
    // every instance reports each text its file did not take, as the cause and the log's file (as the
    // registry names it). Empty: a failure reaches no one.
    using FailureReport = std::function<void(const FileFailure& unwritten)>;
    static void setFailureReport(FailureReport report);

    // The install-log database (its path is logDBfile): records the outcome of an update for a
    // product, overwriting an earlier record of the same update; true when recorded. Where the
    // database does not open, this and the two readings below log the file and the cause. An update
    // is known by its name's characters without regard to case: a record that an earlier run stored
    // with a pack's byte that was no UTF-8 is read as that byte's Windows-1252 character, here and in
    // the two readings below, and takes the name's characters when the update is recorded again. A
    // name longer than the field's 100 units is recorded cut before a character that would not fit.
    bool logInstallState(const QString& anwendung, qint16 version, const QString& updname, qint16 updversion,
                         qint16 updlng, qint32 State);
    // Why the last logInstallState or reading below failed (RuntimeError::systemError, Cause), for a
    // message's cause line, and the file or folder that failure concerns: the install log, the file its
    // opening failed at, the folder that refused the journal, or the setting or settings file that gave
    // no path; nothing when it did not fail.
    const FileFailure& failure() const { return m_failure; }
    // Why the settings give no path of the install log, and the file or setting to fix (the settings file,
    // or the setting "installdb" by its key and value name); nothing where they give one.
    const FileFailure& pathFailure() const { return m_noLogDBpath; }
    // The product's row number in the table anwendung, adding the row when it is missing. Raises
    // when the table cannot be read or written.
    static qint32 getAnwendungID(clsDatabase& db, const QString& anwendung, qint16 version);
    // The successfully installed updates of the listed products as one line
    // ("lumora80::A/3/1,B/1/1;uni0::C/1/2"); empty when there are none or the database fails.
    // A database that opens but cannot be read (no such tables, an empty file) is logged with the
    // file and the cause, as one that does not open.
    QString getUpdState(IProductList& qproduct);
    // The same updates as an in-memory row set ordered by time, family name and version; none when
    // the database fails, logged as above.
    RowSetPtr getUpdates(IProductList& qproduct);

    // A text as the log writes it: CR, LF and TAB as \r, \n and \t, the other control characters
    // (below 0x20, and 0x7F) as \xNN; the program's own texts have none and stay as they are. A byte
    // that was no UTF-8 in a text that keeps its bytes (a path named on the command line, an update
    // database's text) is its Windows-1252 character, as the log file holds it.
    static QString shown(const QString& line);

    const QString& logFile() const { return m_logFile; }
    const QString& logDBfile() const { return m_logDBfile; }

private:
    // Opens the install-log database; where it does not open, logs `failedLine` (when given), then
    // the file and the cause.
    bool openInstallLog(clsDatabase& db, const QString& failedLine = QString());
    // Logs that `reading` of the opened install log failed: the file and the database's cause.
    void readFailed(const QString& reading, const RuntimeError& fault);
    // A fault of the install log as its file (the install log, or the file the fault names) and cause.
    FileFailure failureOf(const RuntimeError& fault) const;
    void rotate();
    QString entryName(clsZip& archive) const;

    std::shared_ptr<const IClock> m_clock;
    QString m_logFile;
    QString m_logDBfile;
    // Why the settings gave no path of the install log, and the file or setting to fix: the settings
    // file where it could not be read, else the setting `installdb`, missing or holding no text; nothing
    // where they gave one.
    FileFailure m_noLogDBpath;
    FileFailure m_failure;
    // Whether the log said why it could not be moved into its archive.
    bool m_toldUnarchived = false;
};
