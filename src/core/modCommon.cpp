#include "core/modCommon.h"

#include "core/ITempFolderProvider.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/FileAttributes.h"
#include "platform/InternetAvailability.h"
#include "platform/MachineRoot.h"
#include "platform/NetworkDrives.h"
#include "platform/PathNames.h"
#include "platform/ProcessLauncher.h"
#include "platform/RuntimeError.h"
#include "platform/WinCommandLine.h"
#include "platform/WinPath.h"
#include "platform/XdgAssociations.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace {

// The network-name buffer of the drive lookup: a longer name does not fit and is not answered.
constexpr int kNetworkNameBuffer = 520;
constexpr int kHighestFreeNumber = 32767;

std::weak_ptr<ITempFolderProvider>& tempProvider() {
    static std::weak_ptr<ITempFolderProvider> provider;
    return provider;
}

QString nativeOf(const QString& path) {
    return MachineRoot::toNative(path);
}

bool endsInExe(const QString& text) {
    return text.right(3).toLower() == u"exe";
}

// "X:\...", "X:" alone or "\\server\share...": a path of the Windows machine.
bool isWindowsPath(const QString& arg) {
    if (arg.startsWith(QStringLiteral("\\\\")))
        return true;
    return arg.size() >= 2 && arg[1] == u':' && arg[0].isLetter() && arg[0].unicode() < 128 &&
           (arg.size() == 2 || arg[2] == u'\\' || arg[2] == u'/');
}

QString translated(const QString& arg) {
    return isWindowsPath(arg) ? nativeOf(arg) : arg;
}

// A path among the arguments is the machine's; any other is handed on as it is.
QStringList translatedArguments(const QString& params) {
    QStringList args = WinCommandLine::split(params);
    for (QString& arg : args)
        arg = translated(arg);
    return args;
}

struct Command {
    QString program; // a native path, or a name found in PATH
    QStringList arguments;
};

// The whole Exec line of an application's desktop entry (wrappers such as "env" or "flatpak run"
// included), with `files` in place of its field code.
std::optional<Command> appCommand(const XdgAssociations::Application& app, const QStringList& files) {
    const QStringList command = XdgAssociations::command(app, files);
    if (command.isEmpty())
        return std::nullopt;
    return Command{command.first(), command.mid(1)};
}

// The application associated with files of this name. A file that does not exist is looked up by
// its name as if it lay in the temporary folder; the type comes from the name alone, so no file is
// made there, but the temporary folder must be known.
std::optional<XdgAssociations::Application> associatedApp(const QString& file) {
    if (!modCommon::fileExists(file)) {
        modCommon::tempFolder();
    }
    return XdgAssociations::defaultForName(WinPath::fileName(file));
}

// What starts `program` with `args`. A Windows path, a name without blanks or quotes, or a file that is
// there names the program itself. Any other text is a command line as a desktop entry's Exec line
// writes it (what findAssociatedExe answers): it runs with the arguments in place of its field code.
Command programCommand(const QString& program, const QStringList& args) {
    static const QRegularExpression kBlankOrQuote(QStringLiteral("[\\s\"]"));
    if (isWindowsPath(program) || !program.contains(kBlankOrQuote) ||
        (program.startsWith(u'/') && QFileInfo(program).isFile()))
        return {translated(program), args};
    return appCommand({QString(), program}, args).value_or(Command{program, args});
}

// What runFile starts: the file with its parameters, or the associated application with the
// parameters and the file. Without a file the parameters are the whole command line, and its first
// part names the program.
std::optional<Command> startCommand(const QString& file, const QString& params, bool useAssoc) {
    if (useAssoc && !modCommon::namesProgram(file)) {
        const auto app = associatedApp(file);
        if (!app)
            return std::nullopt;
        return appCommand(*app, translatedArguments(params) << nativeOf(file));
    }
    QStringList args = translatedArguments(params);
    if (file.isEmpty())
        return args.isEmpty() ? std::nullopt : std::optional(Command{args.takeFirst(), args});
    return programCommand(file, args);
}

// The file that runFile opens with its default application where it cannot start it as a program: the
// file, or without one the command line where that is one file.
QString fileToOpen(const QString& file, const QString& params) {
    if (!file.isEmpty())
        return file;
    const QStringList parts = WinCommandLine::split(params);
    return parts.size() == 1 ? parts.first() : QString();
}

// The fallback when the file cannot be started as a program: open it with its default application.
std::optional<Command> openCommand(const QString& file) {
    const auto app = XdgAssociations::defaultForName(WinPath::fileName(nativeOf(file)));
    return app ? appCommand(*app, {nativeOf(file)}) : std::nullopt;
}

// A program or file as the user is told of it: its Windows path where it lies on a drive.
QString shownName(const QString& program) {
    return program.startsWith(u'/') ? MachineRoot::toWindows(program) : program;
}

// Starts what runFile starts by `start` (started and left, or waited for): the program with its
// parameters, or where the system does not run it, the file the command line names opened with its
// associated application. Answers what `start` answered; where nothing started, `failure` names the
// program or file and the system's cause.
template <typename Start>
auto startOrOpen(const QString& file, const QString& params, bool useAssoc, FileFailure* failure,
                 const Start& start) {
    const auto told = [failure](FileFailure failed) {
        if (failure)
            *failure = std::move(failed);
    };
    told({});
    const auto command = startCommand(file, params, useAssoc);
    if (!command) {
        // An associated application was asked for and there is none.
        if (!file.isEmpty())
            told(FileFailure(Cause::kNoAssociatedProgram, file));
        return decltype(start(Command{}, nullptr)){};
    }
    int error = 0;
    auto started = start(*command, &error);
    if (started)
        return started;
    told({error, shownName(command->program)});
    const QString openable = fileToOpen(file, params);
    if (!modCommon::fileExists(openable))
        return started;
    const auto open = openCommand(openable);
    if (!open) {
        // A file that is no program is told as one that no program opens.
        if (!modCommon::namesProgram(openable))
            told(FileFailure(Cause::kNoAssociatedProgram, openable));
        return started;
    }
    started = start(*open, &error);
    if (!started)
        told({error, shownName(open->program)});
    return started;
}

// The native path of a plain file: hidden and system files count as missing.
std::optional<QString> plainFile(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const QString native = nativeOf(path);
    if (!QFileInfo(native).isFile())
        return std::nullopt;
    const auto attrs = FileAttributes::read(native);
    if (!attrs || (*attrs & (FileAttributes::Hidden | FileAttributes::System)))
        return std::nullopt;
    return native;
}

bool sameContent(const QString& native1, const QString& native2) {
    QFile f1(native1);
    QFile f2(native2);
    if (!f1.open(QIODevice::ReadOnly) || !f2.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 16;
    while (true) {
        const QByteArray a = f1.read(chunk);
        const QByteArray b = f2.read(chunk);
        if (a != b)
            return false;
        if (a.isEmpty())
            return !f1.error() && !f2.error();
    }
}

QString extensionName(const QString& name) {
    const QString last = WinPath::fileName(name);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1);
}

// Whether a regular file itself stands at the path's name (no link to one).
bool isRegularEntry(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(nativeOf(path)).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

namespace modCommon {

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(nativeOf(path)).isFile();
}

bool isNameTaken(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(nativeOf(path)).constData(), &st) == 0;
}

bool folderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(nativeOf(path)).isDir();
}

QString getUNCPath(const QString& path) {
    if (path.size() < 2 || path[1] != u':')
        return path;
    const QString remote = NetworkDrives::remotePath(path[0]);
    if (remote.isEmpty() || Cp1252::fromUnicode(remote).size() >= kNetworkNameBuffer)
        return path;
    return remote + path.mid(2);
}

bool namesProgram(const QString& file) {
    if (endsInExe(file))
        return true;
    const QFileInfo info(nativeOf(file));
    return !file.isEmpty() && info.isFile() && info.isExecutable();
}

QString findAssociatedExe(const QString& file) {
    if (namesProgram(file))
        return file;
    // The application's whole Exec line, where its program is there.
    const auto app = associatedApp(file);
    return app && !XdgAssociations::executable(*app).isEmpty() ? app->exec : QString();
}

QString tempFolder() {
    const auto provider = tempProvider().lock();
    if (!provider)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    return provider->tempFolder();
}

void setTempFolderProvider(const std::shared_ptr<ITempFolderProvider>& provider) {
    tempProvider() = provider;
}

qint64 runFile(const QString& file, const QString& params, qint32 /*showCmd*/, bool useAssoc,
               FileFailure* failure) {
    return startOrOpen(file, params, useAssoc, failure, [](const Command& command, int* error) {
        return ProcessLauncher::instance().startDetached(command.program, command.arguments, error);
    });
}

bool runFileAndWait(const QString& file, const QString& params, qint32 /*showCmd*/, bool useAssoc,
                    FileFailure* failure) {
    try {
        return startOrOpen(file, params, useAssoc, failure, [](const Command& command, int* error) {
            return ProcessLauncher::instance().runAndWait(command.program, command.arguments, error);
        });
    } catch (...) {
        return false;
    }
}

int makeRunnable(const QString& path) {
    if (!fileExists(path))
        return ENOENT;
    DiskWrite::File file;
    if (!file.open(nativeOf(path), DiskWrite::File::Mode::Append) || !file.addPermissions(S_IXUSR))
        return file.error() ? file.error() : errno;
    return file.close() ? 0 : file.error();
}

bool filesEqual(const QString& path1, const QString& path2, bool compareContent) {
    const auto native1 = plainFile(path1);
    const auto native2 = plainFile(path2);
    if (!native1 || !native2 || QFileInfo(*native1).size() != QFileInfo(*native2).size())
        return false;
    return !compareContent || sameContent(*native1, *native2);
}

QString nameForAWholeFile(const QString& path, const std::function<bool(const QString&)>& claimed) {
    const QString folder = WinPath::parentFolder(path);
    const QString name = WinPath::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString candidate = path;
    for (int n = 2; (claimed && claimed(candidate)) || (isNameTaken(candidate) && !isRegularEntry(candidate));
         ++n) {
        const QString tail = u'_' + QString::number(n) + ext;
        candidate = WinPath::join(folder, PathNames::cutToFit(stem, QFile::encodeName(tail).size()) + tail);
    }
    return candidate;
}

QString getFreeFileName(const QString& folder, const QString& name, QString& suffix) {
    if (suffix.isEmpty())
        suffix = QStringLiteral("tmp.") + extensionName(name);
    for (int n = 0; n <= kHighestFreeNumber; ++n) {
        // A long name is cut so that the whole still makes a file.
        const QString tail = QString::number(n) + u'.' + suffix;
        const QString candidate =
            WinPath::join(folder, PathNames::cutToFit(name, QFile::encodeName(tail).size())) + tail;
        if (!isNameTaken(candidate))
            return candidate;
    }
    throw RuntimeError(RuntimeError::Overflow);
}

bool clearFileAttributes(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString native = nativeOf(path);
    // Attributes are written to the file: one on a CD, or on no drive, keeps them.
    if (!MachineRoot::takesFiles(native))
        return false;
    const auto before = FileAttributes::read(native);
    if (!before)
        return false;
    FileAttributes::write(native, *before & FileAttributes::Archive);
    const auto after = FileAttributes::read(native);
    return after && !(*after & FileAttributes::ReadOnly);
}

bool deleteFile(const QString& path, int* error) {
    const auto stays = [error](int cause) {
        if (error)
            *error = cause;
        return false;
    };
    stays(0);
    if (!fileExists(path))
        return true;
    const QString native = nativeOf(path);
    // A file on a CD, or on no drive of the machine, stays as it is.
    if (!MachineRoot::takesFiles(native))
        return stays(EROFS);
    FileAttributes::write(native, 0);
    const int removed = DiskWrite::remove(native);
    return !fileExists(path) || stays(removed);
}

bool internetAvailable(const QString& agent, const QUrl& server, int boundMs) {
    return InternetAvailability::instance().available(agent, server, boundMs);
}

} // namespace modCommon
