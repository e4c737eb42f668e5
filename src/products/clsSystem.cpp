#include "products/clsSystem.h"

#include "core/ILogObject.h"
#include "core/modCommon.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileAttributes.h"
#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "platform/SpecialFolders.h"
#include "platform/WinCommandLine.h"
#include "platform/WinPath.h"
#include "products/clsTalvoProduct.h"

#include <QFileInfo>

#include <cerrno>
#include <exception>

void clsSystem::Init(clsTalvoProduct& qproduct) {
    m_log = qproduct.log_obj();
    if (const std::shared_ptr<ILogObject> logger = m_log.lock())
        logger->log(QStringLiteral("clsSystem.Init()"));
    m_settings.set(QStringLiteral("windir"), SpecialFolders::windowsFolder());
    m_settings.set(QStringLiteral("sysdir"), SpecialFolders::systemFolder());
    m_settings.set(QStringLiteral("tmpdir"), SpecialFolders::temporaryFolder());
    // The file routines find the temporary folder here (findAssociatedExe below needs it).
    modCommon::setTempFolderProvider(shared_from_this());
    // The root's notepad where it holds one, else the user's text editor (see setting).
    const QString notepad = WinPath::join(SpecialFolders::windowsFolder(), QStringLiteral("notepad.exe"));
    m_settings.set(QStringLiteral("notepad"), notepad);
    m_editorToFind = !modCommon::fileExists(notepad);
    m_settings.set(QStringLiteral("acrobat"), modCommon::findAssociatedExe(QStringLiteral("asdf.pdf")));
}

QString clsSystem::setting(const QString& name) const {
    if (m_editorToFind && name == u"notepad") {
        m_editorToFind = false;
        // Without an editor the root's notepad stays, so a failed start names it.
        if (const QString editor = modCommon::findAssociatedExe(QStringLiteral("asdf.txt"));
            !editor.isEmpty())
            m_settings.replace(name, editor);
    }
    return m_settings.value(name);
}

void clsSystem::setSetting(const QString& name, const QString& val) {
    if (name == u"notepad")
        m_editorToFind = false;
    m_settings.replace(name, val);
}

QString clsSystem::name(bool withVersion) const {
    return withVersion ? QStringLiteral("uni0") : QStringLiteral("uni");
}

QString clsSystem::tempFolder() const {
    return setting(QStringLiteral("tmpdir"));
}

std::shared_ptr<clsSystem> clsSystem::System() const {
    return std::const_pointer_cast<clsSystem>(shared_from_this());
}

bool clsSystem::file_copy(const QString& file, const QString& Destination, bool overwrite, bool createfolder,
                          bool createfile) {
    m_failure = {};
    const auto fail = [this](const QString& path, int error) {
        m_failure = {error, path};
        return false;
    };
    try {
        const QString folder = WinPath::parentFolder(Destination);
        if (!modCommon::folderExists(folder) && createfolder) {
            // One level only: a folder whose parent is missing is not created.
            errno = 0;
            if (!MachineRoot::makeFolder(folder)) {
                const int error = errno;
                // An empty folder is none to make: the destination given is no full path.
                if (folder.isEmpty())
                    return fail(Destination, EINVAL);
                const QString native = MachineRoot::toNative(folder);
                if (!MachineRoot::takesFiles(native))
                    return fail(folder, EROFS);
                // A folder gets only a name that Windows can hold.
                if (!PathNames::isWindowsName(QFileInfo(native).fileName()))
                    return fail(folder, EINVAL);
                // Something that is no folder stands at its name: a link that leads nowhere, a file.
                if (error == EEXIST)
                    if (const int there = Cause::ofPath(native, Cause::OpenedAs::Folder))
                        return fail(folder, there);
                return fail(folder, error ? error : ENOENT);
            }
        }
        // A missing item file: with createfile nothing is copied, without it the copy fails;
        // the answer is false either way.
        Q_UNUSED(createfile);
        if (!modCommon::fileExists(file))
            return fail(file, ENOENT);
        modCommon::clearFileAttributes(file);
        const QString source = MachineRoot::toNative(file);
        const QString target = MachineRoot::toNative(Destination);
        // A CD takes no files, and nothing is written off the machine's drives.
        if (!MachineRoot::takesFiles(target))
            return fail(Destination, EROFS);
        if (QFileInfo::exists(target)) {
            // A read-only destination is not replaced, even with overwrite.
            if (!overwrite)
                return fail(Destination, EEXIST);
            if (FileAttributes::read(target).value_or(0) & FileAttributes::ReadOnly)
                return fail(Destination, EACCES);
        } else if (!PathNames::isWindowsName(QFileInfo(target).fileName())) {
            return fail(Destination, EINVAL); // a new file gets only a name that Windows can hold
        }
        // Copied beside the target first, so a failed copy leaves the old file as it was.
        // The failure names the file it met: the item's file where reading it failed.
        DiskWrite::Side side = DiskWrite::Side::Target;
        if (const int error = DiskWrite::copyWhole(source, target, DiskWrite::Copy::AsTheSource, &side))
            return fail(side == DiskWrite::Side::Source ? file : Destination, error);
        return true;
    } catch (const std::exception&) {
        return fail(Destination, EIO);
    }
}

bool clsSystem::file_open(const QString& file, const QString& program, const QString& param,
                          qint32 windowstyle, bool closeupd, bool wait) {
    // The item's file goes as one argument of its own, so blanks in its path do not split it.
    return file_exec(program, param + u' ' + WinCommandLine::quote(file), windowstyle, closeupd, wait, false);
}

bool clsSystem::file_exec(const QString& file, const QString& param, qint32 windowstyle, bool /*closeupd*/,
                          bool wait, bool searchExe) {
    m_failure = {};
    try {
        if (wait)
            return modCommon::runFileAndWait(file, param, windowstyle, searchExe, &m_failure);
        return modCommon::runFile(file, param, windowstyle, searchExe, &m_failure) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

qint16 clsSystem::file_del(const QString& file, const QString& Destination, bool strict) {
    m_failure = {};
    try {
        if (!modCommon::fileExists(Destination))
            return 10;
        if (strict && !modCommon::filesEqual(file, Destination, true))
            return 20;
        int error = 0;
        if (modCommon::deleteFile(Destination, &error))
            return -1;
        m_failure = {error, Destination};
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}
