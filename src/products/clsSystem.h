#pragma once

#include "core/ITempFolderProvider.h"
#include "platform/FileFailure.h"
#include "products/SettingsTable.h"
#include "products/clsProductInterface.h"

#include <memory>

class ILogObject;
class clsTalvoProduct;

// The computer itself as a product (family "uni"): the Windows folders, notepad and the PDF
// program, and the file operations of the install actions.
class clsSystem : public clsProductInterface,
                  public ITempFolderProvider,
                  public std::enable_shared_from_this<clsSystem> {
public:
    void Init(clsTalvoProduct& qproduct);

    // Keys compare exactly; a write replaces only a present key. The user's text editor, which stands
    // in for a notepad the root lacks, is looked up when "notepad" is first asked for, not at each start.
    QString setting(const QString& name) const override;
    void setSetting(const QString& name, const QString& val) override;
    QString name(bool withVersion = true) const override;
    QString fullname(bool /*withVersion*/ = true) const override { return QStringLiteral("System"); }
    QString fullversion() const override { return QStringLiteral("0"); }
    qint16 version() const override { return 0; }
    std::shared_ptr<clsDBgeneric> db() const override { return nullptr; }
    std::shared_ptr<clsSystem> System() const override;
    // The setting "tmpdir", for the file routines.
    QString tempFolder() const override;

    // Copies the item's file to Destination (a full file path).
    bool file_copy(const QString& file, const QString& Destination, bool overwrite = true,
                   bool createfolder = true, bool createfile = true);
    // Why the last file_copy, file_open or file_exec answered false or the last file_del 0: the system's
    // error number (0 where none was given) and the path that failed (the item's file, the folder made or
    // the destination; the program or file that did not start).
    // A refusal by the program's own rules counts as the system would report it: EROFS where no files
    // may be written, EEXIST for a destination kept without overwrite, EACCES for a read-only one,
    // EINVAL for a name Windows cannot hold or a destination without a folder. A folder that cannot be
    // made for what stands at its name is named with what that is (Cause::ofPath: ENOENT for a link that
    // leads nowhere, ENOTDIR for a file).
    const FileFailure& lastFailure() const { return m_failure; }
    // Opens the item's file with `program`.
    bool file_open(const QString& file, const QString& program, const QString& param = QString(),
                   qint32 windowstyle = 1, bool closeupd = false, bool wait = false);
    // Runs `file` (or the program associated with it when searchExe is set).
    bool file_exec(const QString& file, const QString& param = QString(), qint32 windowstyle = 1,
                   bool closeupd = false, bool wait = true, bool searchExe = true);
    // -1 deleted, 10 Destination was not there, 20 strict and the files differ, 0 a fault.
    qint16 file_del(const QString& file, const QString& Destination, bool strict = false);

private:
    mutable SettingsTable m_settings;
    mutable bool m_editorToFind = false; // "notepad" is to be the user's text editor, not yet looked up
    FileFailure m_failure;
    std::weak_ptr<ILogObject> m_log; // the registry's log object, while its owner keeps it
};
