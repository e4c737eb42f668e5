#pragma once

#include "db/RowSet.h"
#include "platform/FileFailure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ILogObject;
class clsDatabase;
class clsZip;

// One update pack: copies the pack file into the update-pack folder, extracts the pack database of
// a zipped pack, opens it and answers the questions of the installation wizard and the install
// engine. An update database of schema 227 or 228 given in a pack's place is answered as a pack with
// one item that imports it. Temporary files live as long as the reader; the copy in the update-pack
// folder stays.
class clsUnPackGeneric {
public:
    // The log is held weakly: its owner keeps it alive, and once it is released the reader logs no more.
    explicit clsUnPackGeneric(std::weak_ptr<ILogObject> logObject = {});
    ~clsUnPackGeneric();
    clsUnPackGeneric(const clsUnPackGeneric&) = delete;
    clsUnPackGeneric& operator=(const clsUnPackGeneric&) = delete;

    // Releases database and archive and deletes the temporary files; may run more than once.
    void terminate();

    const QString& FileName() const { return m_fileName; }
    // Takes effect only while no file name is set.
    void setFileName(const QString& nname);
    bool isOpened() const;
    bool isCompressed();

    bool openP(const QString& dateiname, const QString& dbuser, const QString& dbpass,
               const QString& systemdb);
    // Why the last openP failed when a file could not be written (or read for its copy): the step, and
    // the system's error number with the file or folder that refused (FileFailure::ofWholeWrite: the
    // update-pack folder or the copy there; the temporary folder, or the pack where that is not to
    // blame, never the name the program gave its data there). A pack that failed for another cause (no
    // such file, no pack database) has none.
    enum class FailedStep { None, Copy, Extract };
    struct WriteFailure {
        FailedStep step = FailedStep::None;
        FileFailure failure;
    };
    const WriteFailure& writeFailure() const { return m_writeFailure; }
    // Why the last openP failed where a file on its road did not open: that file (a Windows path: the
    // pack, also for its database taken out into the temporary folder, or the workgroup file it is
    // opened with) and the cause (a system error number or one of the program's own), logged as well.
    // No file and no cause where it failed otherwise.
    const FileFailure& openFailure() const { return m_openFailure; }
    // Ends the use of the pack database for good; an extracted copy is deleted. Raises 75 when that
    // copy cannot be deleted (the database is closed all the same).
    void closeP();

    RowSetPtr info(qint32 info_id = 0);
    QString name(qint32 info_id = 0);
    RowSetPtr anwendung(qint32 updatedaten_id = 0, const QString& filterInterface = QString());
    RowSetPtr aktion(qint32 updatedaten_id);
    // Raises 3021 when the item's action has no parameter rows.
    RowSetPtr parameter(qint32 updatedaten_id, const QString& aktion);
    RowSetPtr inhalt(qint32 updatedaten_id = 0, const QString& anwendungen = QString(),
                     bool withFile = false);
    // Writes the item's file into tmppath (the program folder when empty, handed back) under a free
    // name; answers its path, or "" when it could not be written whole. Raises for a missing item.
    QString inhaltFile(qint32 updatedaten_id, QString& tmppath);
    // Where the last inhaltFile wrote the item's file, or was to write it when it answered "" (an item
    // stored empty writes none); empty where the item names no file.
    const QString& itemTarget() const { return m_itemTarget; }

    // Whether the pack's file is no file of the CD that its path names: a link there leads off the
    // CD or nowhere. openP judges the file it opens, and fails for such a file; this also judges the
    // path of a file that is not there to open. Such a file is left out, with a line in the text log;
    // so is one that openP opened but could not judge (the system's record of open files cannot be
    // read), with a line that says so.
    bool leadsOffTheCd();

    const QString& packFolder() const { return m_packFolder; }

    // The update-pack folder that a stored "updpack" names, as the machine names it (a Windows path
    // without a closing backslash); the program folder for an empty value. A folder that takes no
    // files (MachineRoot::takesFiles: one on no drive of the machine, such as a native path of the
    // root beside its drives, as earlier versions stored one, or one on a CD, also through a link)
    // and a missing one are not used: the program folder stands in, and `log` gets a line that says
    // why. With mayCreate a missing folder is made first (one level, under a name that Windows can
    // hold).
    static QString packFolderFor(const QString& stored, bool mayCreate,
                                 const std::function<void(const QString&)>& log);
    const QString& packDbPath() const { return m_packDbPath; }

private:
    enum class Query { Info, Anwendung, Aktion, Parameter, Inhalt };

    void addTempFile(const QString& path) { m_tempFiles.append(path); }
    RowSetPtr readInfo(qint32 info_id);
    // Runs a statement of the pack tables; a statement that fails falls back to the legacy answer.
    RowSetPtr run(Query query, const QString& sql, const Params& params, bool throughRecordset,
                  const QString& anwendungen = QString(), bool withFile = false);
    RowSetPtr legacy(Query query, const QString& anwendungen, bool withFile);
    bool copyIntoPackFolder();
    void leaveOffTheCd();
    // Notes that a file on the pack's road did not open, and why, with a line in the text log that
    // `detail` ends where the cause alone does not say enough; answers false.
    bool failedToOpen(const QString& file, int cause, const QString& detail = QString());
    // The failure with the pack named in place of its database taken out into the temporary folder:
    // that file's name is the program's own, made of the pack's, so the pack stands for it.
    FileFailure namingThePack(FileFailure failure) const;
    // Notes a failed step of openP and logs it with the system's cause.
    void failed(FailedStep step, const FileFailure& failure, const QString& what);
    void log(const QString& text) const;

    std::weak_ptr<ILogObject> m_log;
    QString m_fileName;
    QString m_packFolder;
    QString m_packDbPath;
    QStringList m_tempFiles;
    QString m_itemTarget;
    QStringList m_claims;    // names this reader holds, so another live reader picks other ones
    bool m_offTheCd = false; // its file was left out as no file of its CD, or one it cannot judge
    WriteFailure m_writeFailure;
    FileFailure m_openFailure;
    std::unique_ptr<clsZip> m_packZip;
    std::unique_ptr<clsDatabase> m_packDb;
};
