#include "app/modMain.h"

#include "core/AppInfo.h"
#include "core/DbAccount.h"
#include "core/LostValues.h"
#include "core/ReadableValue.h"
#include "core/SettingsWrites.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "core/modCommon.h"
#include "core/modRes.h"
#include "db/TextBytes.h"
#include "install/clsUnPackGeneric.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/InstanceLock.h"
#include "platform/MachineRoot.h"
#include "platform/ProcessLauncher.h"
#include "platform/QtState.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "platform/YieldHook.h"
#include "products/clsNovx.h"
#include "products/clsTalvoProduct.h"
#include "ui/Forms.h"
#include "ui/WindowRegistry.h"
#include "ui/frmCD.h"
#include "ui/frmInet.h"
#include "ui/frmInstall.h"
#include "ui/frmSplash.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modMsgBox.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include <optional>
#include <utility>

#include <cerrno>

#include <sys/stat.h>

namespace modMain {

namespace {

const QString kProgramKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;
// Set in the environment of an instance that the "/lng" restart starts: that instance restarts no
// more, whatever language it reads, so that one switch restarts the program at most once.
constexpr char kRestarted[] = "TALVO_LNG_RESTARTED";

struct State {
    std::shared_ptr<clsUpdLog> logger;
    std::shared_ptr<clsTalvoProduct> products;
    std::shared_ptr<clsProductInterface> novxInterface;
    std::unique_ptr<InstanceLock> instanceLock;
    QPointer<QTimer> lockRetry; // while another instance holds the lock
    Launcher launcher;
    // The settings that the store's release could not keep, and the values written for later that
    // the registry did not take, until the user has been told.
    QList<LostValues::Value> lostSettings;
    bool restarted = false;           // this instance was started by the "/lng" restart
    std::unique_ptr<QtState> qtState; // the file dialogs' state, kept in the root
    // The first text of the run that the text log did not take, until the user has been told.
    std::optional<FileFailure> unwrittenLog;
    bool toldUnwrittenLog = false;
    bool started = false; // past the single-instance rule: the run is the user's
    bool ending = false;
};

State& state() {
    static State s;
    return s;
}

void log(const QString& text) {
    if (const auto logger = state().logger)
        logger->log(text);
}

ProgramObjects objects() {
    return {state().logger, state().products, state().novxInterface, &endProgram};
}

void stopLockRetry() {
    // Also called from the timer's own signal: it goes once that has returned.
    if (QTimer* retry = state().lockRetry) {
        retry->stop();
        retry->deleteLater();
    }
    state().lockRetry = nullptr;
}

// Takes the single-instance lock unless another instance holds it.
InstanceLock::Result takeInstanceLock() {
    State& s = state();
    if (s.instanceLock && s.instanceLock->isHeld())
        return InstanceLock::Result::Taken;
    // Every instance holds the machine root's lock while it runs; the lock file names the holder.
    auto lock = std::make_unique<InstanceLock>(MachineRoot::rootDir() + QStringLiteral("/TalvoUpdate.lock"));
    const InstanceLock::Result result = lock->tryTake();
    if (result == InstanceLock::Result::Taken) {
        // Held without its process number (a full disk): the lock counts all the same.
        if (!lock->failure().isEmpty())
            log(QStringLiteral("Instanz-Sperre ohne Prozessnummer: ") + lock->failure());
        s.instanceLock = std::move(lock);
        stopLockRetry();
    } else if (result == InstanceLock::Result::Failed) {
        log(QStringLiteral("Instanz-Sperre nicht möglich, Programm läuft weiter: ") + lock->failure());
    }
    return result;
}

// An instance that runs beside another one (started with "/ignoreprevinstance") takes the lock as
// soon as the other has released it, so that from then on a plain start is stopped again. It tries
// at a steady pace from the event loop and never waits for the lock.
void retryInstanceLock() {
    auto* retry = new QTimer(QCoreApplication::instance());
    retry->setObjectName(QStringLiteral("instanceLockRetry"));
    retry->setInterval(1000);
    QObject::connect(retry, &QTimer::timeout, retry, [] {
        // A lock that cannot be tested is reported once, not every second.
        if (takeInstanceLock() == InstanceLock::Result::Failed)
            stopLockRetry();
    });
    retry->start();
    state().lockRetry = retry;
}

// Starts the process the restart made. Its arguments go with the bytes this instance read them with
// (main() reads each byte for byte): a name that is no UTF-8 reaches the new instance as it reached
// this one, which no text handed to QProcess can do. Its environment is this process's with the
// variables the process sets. Answers 0 where it started, else the system's error number why not.
int startDetached(QProcess& process) {
    if (state().launcher)
        return state().launcher(process);
    QList<QByteArray> arguments;
    for (const QString& argument : process.arguments())
        arguments << TextBytes::toBytes(argument);
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment wanted = process.processEnvironment();
    QList<QPair<QByteArray, QByteArray>> set;
    for (const QString& name : wanted.keys()) {
        if (!own.contains(name) || own.value(name) != wanted.value(name))
            set.append({name.toLocal8Bit(), wanted.value(name).toLocal8Bit()});
    }
    int error = 0;
    return ProcessLauncher::startDetachedExactly(QFile::encodeName(process.program()), arguments, set, &error)
               ? 0
               : error;
}

// The language, 1 or 2; anything else is taken as 1 and written back, among the start's writes.
qint16 readLanguage(SettingsWrites& writes) {
    const clsRegistry reg;
    const QString lng = reg.ReadRegistry(HKLM, kProgramKey, QStringLiteral("lng"));
    bool numeric = false;
    const int value = lng.trimmed().toInt(&numeric);
    if (lng != reg.notFoundVal() && numeric && (value == 1 || value == 2))
        return static_cast<qint16>(value);
    // Not stored: the next start reads the same and goes on in language 1 as well.
    (void)writes.write(HKLM, kProgramKey, QStringLiteral("lng"), 4, 1);
    return 1;
}

// The workgroup file: the registry's "sysdb", else system.mdw in the program folder when it exists,
// stored among the start's writes.
void readWorkgroupPath(SettingsWrites& writes) {
    log(QStringLiteral("sysdb aus Registry lesen"));
    const clsRegistry reg;
    QString sysdb = reg.ReadRegistry(HKLM, kProgramKey, QStringLiteral("sysdb"), state().logger.get());
    if (sysdb == reg.notFoundVal()) {
        sysdb = AppInfo::programFolder() + QStringLiteral("\\system.mdw");
        // Not stored: the write logs why, and the next start finds the same file again.
        if (modCommon::fileExists(sysdb))
            (void)writes.write(HKLM, kProgramKey, QStringLiteral("sysdb"), 1, sysdb, state().logger.get());
    }
    DbAccount::setSysdbPath(sysdb);
}

// Why the settings file gives the start no settings: no file there (a link leading nowhere is none
// either), or one that cannot be read (another user's, damaged or empty, a pipe, too large). 0: the
// settings are read.
int settingsFileCause() {
    const QString file = RegistryStore::defaultPath();
    // What the lookup of its name does not find the store takes for no settings at all.
    const int lookup = Cause::ofPath(file);
    if (lookup && lookup != EISDIR && lookup != Cause::kNoRegularFile)
        return lookup;
    const RegistryStore store(file);
    (void)store.keyExists(RegHive::LocalMachine, QString());
    if (store.lastErrno())
        return store.lastErrno();
    // An empty file, which a write cut short may leave, reads as settings without a key.
    return lookup == 0 && QFileInfo(file).size() == 0 ? Cause::kDamagedSettings : 0;
}

// Why the settings store does not start where the settings file was read: the program's file or its
// workgroup file (the settings "exename" and "sysdb", in the order the store checks them) names no
// file, with the file or setting to fix. Nothing where both name files.
FileFailure settingsStoreFailure() {
    const clsRegistry reg;
    const auto fileFailure = [&reg](const QString& setting, const QString& file) -> FileFailure {
        const QString settingName = QStringLiteral("HKEY_LOCAL_MACHINE\\") + kProgramKey + u'\\' + setting;
        if (file == reg.notFoundVal())
            return {Cause::kSettingMissing, settingName};
        if (file.isEmpty())
            return {Cause::kSettingNoPath, settingName};
        if (modCommon::fileExists(file))
            return FileFailure();
        // A pipe, a device or a folder is there under that name, but is no file the program can open.
        const int cause = Cause::ofPath(MachineRoot::toNative(file));
        return {cause ? cause : Cause::kMissing, file};
    };
    const FileFailure program = fileFailure(QStringLiteral("exename"),
                                            reg.ReadRegistry(HKLM, kProgramKey, QStringLiteral("exename")));
    return program.failed() ? program : fileFailure(QStringLiteral("sysdb"), DbAccount::sysdbPath());
}

void message(const QString& text) {
    modMsgBox::msgBox(nullptr, text, modMsgBox::vbCritical | modMsgBox::vbOKOnly);
}

// Tells the user, once in a run, that the text log cannot be written, naming it and the cause: the
// run goes on without it. Told where nothing waits on the box: as the start ends or, for a log that
// failed only later, as the program ends.
void tellUnwrittenLog() {
    State& s = state();
    if (!s.unwrittenLog || s.toldUnwrittenLog)
        return;
    s.toldUnwrittenLog = true;
    modMsgBox::msgBox(nullptr,
                      modRes::langText(24) + QStringLiteral("\r\n\r\n") + s.unwrittenLog->file +
                          QStringLiteral("\r\n\r\n") +
                          modRes::causeLine(*s.unwrittenLog, s.unwrittenLog->file),
                      modMsgBox::vbExclamation | modMsgBox::vbOKOnly);
}

// "Cause:" and the system's cause in the program's language, one line for each cause, after the file
// where one is named (where the cause alone does not tell it).
QString causeLines(const QList<FileFailure>& failures) {
    QStringList lines;
    for (const FileFailure& failure : failures) {
        const QString line = modRes::causeLine(failure);
        if (!lines.contains(line))
            lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Tells the user of the settings that the store's release could not keep, once the store is gone.
void reportLostSettings() {
    const QList<LostValues::Value> lost = std::exchange(state().lostSettings, {});
    if (lost.isEmpty())
        return;
    QStringList settings;
    QList<FileFailure> errors;
    for (const LostValues::Value& setting : lost) {
        settings << ReadableValue::of(setting.name) + QStringLiteral(" = ") +
                        ReadableValue::of(setting.value);
        errors << FileFailure{setting.error, setting.file};
    }
    message(modRes::langText(23) + QStringLiteral("\r\n\r\n") + settings.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n\r\n") + causeLines(errors));
}

// Lets go of the settings store and the product registry; the store writes the settings back first,
// also where running code (an installation the end came in the middle of) holds it past this.
void releaseProducts() {
    if (const auto novx = std::dynamic_pointer_cast<clsNovx>(state().novxInterface))
        novx->writeBack();
    state().novxInterface.reset();
    state().products.reset();
    reportLostSettings();
}

// Why a pack named on the command line is not opened. A name holding bytes that are no UTF-8 (given
// in a code page) is read as Windows reads it, and a file of those very bytes, which no file call of
// the program can name, is told as a name that is not valid; else why its path names no file.
int packNotOpened(const QString& element, const QString& native) {
    if (Cp1252::ansiText(element) != element) {
        const QByteArray bytes =
            MachineRoot::isNativePath(element)
                ? TextBytes::toBytes(element)
                : QFile::encodeName(MachineRoot::toNative(WinPath::parentFolder(element))) + '/' +
                      TextBytes::toBytes(WinPath::fileName(element));
        struct stat st;
        if (::stat(bytes.constData(), &st) == 0)
            return EILSEQ;
    }
    return Cause::ofPath(native);
}

// The "/lng" restart: stores the language, ends this instance's objects and starts the program anew
// with " /ignoreprevinstance " before the same arguments. Answers false, with a message, when the
// language cannot be stored (the new instance would read the old one and switch again) or this
// instance was itself started by a restart: the program then goes on in its language. The language is
// stored among the start's writes.
bool restart(const QString& digit, const QStringList& arguments, frmInstall* install, frmSplash* splash,
             SettingsWrites& writes) {
    State& s = state();
    if (s.restarted) {
        log(QStringLiteral("Sprache nach Neustart nicht gewechselt: lng = ") +
            QString::number(modRes::language()));
        message(modRes::langText(22));
        return false;
    }
    const clsRegistry::WriteResult written =
        writes.write(HKLM, kProgramKey, QStringLiteral("lng"), 4, digit, s.logger.get());
    if (!written.stored()) {
        message(modRes::langText(22) + QStringLiteral("\r\n\r\n") + causeLines({written.failure()}));
        return false;
    }
    if (s.novxInterface)
        s.novxInterface->setSetting(QStringLiteral("lng"), digit);
    install->unload();
    splash->unload();
    // The settings go back to the registry before the new instance reads them.
    releaseProducts();
    s.logger.reset();
    // The mark goes into the new instance's environment only, never into this process's, which other
    // threads may read meanwhile.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRestarted), QStringLiteral("1"));
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QStringLiteral("/ignoreprevinstance")} + arguments);
    process.setProcessEnvironment(environment);
    if (const int notStarted = startDetached(process)) {
        // The language is stored for the next start; this instance has let go of its objects and ends,
        // but not without a word: the program's file and why the system did not start it.
        const QString programFile = MachineRoot::toWindows(process.program());
        // The text log was let go for the new instance: a log of its own tells it too.
        s.logger = std::make_shared<clsUpdLog>(IClock::system());
        log(QStringLiteral("Neustart nicht gestartet: \"%1\": %2").arg(programFile, Cause::text(notStarted)));
        message(modRes::langText(25) + QStringLiteral("\r\n\r\n") + programFile + QStringLiteral("\r\n\r\n") +
                modRes::causeLine({notStarted, programFile}, programFile));
    }
    return true;
}

// The file dialogs' state is kept in the root's folder "qt" (QtState); Qt itself keeps it only in a
// folder of its own for the run.
QString qtStateFolder() {
    return MachineRoot::rootDir() + QStringLiteral("/qt");
}

// The text log's line for a state not kept; empty where it is.
QString qtStateUnkept(const std::optional<QtState::Unkept>& unkept) {
    if (!unkept)
        return QString();
    return QStringLiteral("Dateidialoge behalten ihren Zustand nicht: \"%1\": %2")
        .arg(unkept->path, Cause::text(unkept->error));
}

// Points Qt's settings of the user at `folder`.
void setQtSettingsFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// A folder below a device, where nothing can be made: Qt keeps nothing there, and waits for nothing.
const QString kNoQtSettingsFolder = QStringLiteral("/dev/null/qt");

// Gives Qt a folder of its own for the run, with the state kept in the root read into it. Answers why
// the state is not kept, for the text log; empty where it is.
QString keepQtSettingsInTheMachine() {
    State& s = state();
    s.qtState.reset();
    s.qtState = std::make_unique<QtState>(qtStateFolder());
    const QString folder = s.qtState->runFolder();
    setQtSettingsFolder(folder.isEmpty() ? kNoQtSettingsFolder : folder);
    return qtStateUnkept(s.qtState->unkept());
}

// Writes the dialogs' state back into the root where Qt changed it in the run. Answers why it could
// not, for the text log, once; empty where it could or nothing changed.
QString keepQtStateBack() {
    State& s = state();
    return s.qtState ? qtStateUnkept(s.qtState->writeBack()) : QString();
}

bool run(const QStringList& arguments) {
    State& s = state();
    // Every cause the program names, in the text log and on its pages, is named in its language.
    Cause::setTextLookup(&modRes::langText);
    // Read once and gone, so that no program this instance starts inherits it.
    s.restarted = qEnvironmentVariableIsSet(kRestarted);
    qunsetenv(kRestarted);
    // A CD drive named by a relative folder stays the folder it names now.
    CdDrives::makeFoldersAbsolute();
    // What the start stores waits for another program's lock on the settings once at most; what fails
    // before the text log exists is logged once it does. The language first: why Qt's state cannot be
    // kept is said in it.
    const auto startSeries = std::make_shared<SettingsWrites>();
    SettingsWrites& startWrites = *startSeries;
    // Asked before the start's first write makes the file.
    const int settingsFileUnread = settingsFileCause();
    modRes::setLanguage(readLanguage(startWrites));
    s.unwrittenLog.reset();
    s.toldUnwrittenLog = false;
    s.started = false;
    clsUpdLog::setFailureReport([](const FileFailure& unwritten) {
        if (!state().unwrittenLog)
            state().unwrittenLog = unwritten;
    });
    const QString qtSettingsUnkept = keepQtSettingsInTheMachine();
    // The boxes' and dialogs' own buttons speak the same language.
    modMsgBox::loadQtTexts(modRes::language());
    // So do the dates and numbers that Qt writes for them (the file dialogs' details).
    QLocale::setDefault(modRes::language() == 2 ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                : QLocale(QLocale::German, QLocale::Germany));
    {
        // Storing the log's own file is one of the start's writes.
        const SettingsWrites::Scope series(startSeries);
        s.logger = std::make_shared<clsUpdLog>(IClock::system());
    }
    log(AppInfo::programName() + QStringLiteral(".Main()"));
    if (settingsFileUnread)
        log(QStringLiteral("Einstellungsdatei registry.reg nicht lesbar: ") +
            Cause::text(settingsFileUnread));
    startWrites.logKept(*s.logger);
    // What the CD's write protection cannot do as it would goes into the text log.
    CdDrives::setNoticeHook([](const QString& line) { log(line); });
    if (!qtSettingsUnkept.isEmpty())
        log(qtSettingsUnkept);
    readWorkgroupPath(startWrites);
    log(QStringLiteral("avi-files aus Resource auspacken"));
    modRes::unpackClips(s.logger.get());
    // The account is read from the account file whenever a database is opened (DbAccount); a file
    // that others may read is reported now.
    DbAccount::checkAccountFile(s.logger.get());
    AppInfo::setTitle(modRes::resText(modRes::language() * 10000 + 100).value_or(AppInfo::builtinTitle()));
    QPointer<frmSplash> splash = new frmSplash(objects());
    splash->show();
    QCoreApplication::processEvents();
    // The product registry's first query detects the products.
    log(QStringLiteral("Talvo-Software Interface initialisieren"));
    s.products = std::make_shared<clsTalvoProduct>();
    s.products->setLog_obj(s.logger);
    log(s.products->availableInterfaces());
    s.novxInterface = s.products->productInterface(QStringLiteral("novx"), 0);
    if (!s.novxInterface) {
        log(QStringLiteral("Interface von Novatrix nicht geladen - Programm beenden"));
        tellUnwrittenLog();
        // Settings that could not be read are the file to fix, named by its path in the machine; else
        // the file the settings name that the store did not find.
        const FileFailure failure = settingsFileUnread
                                        ? FileFailure{settingsFileUnread, RegistryStore::defaultPath()}
                                        : settingsStoreFailure();
        message(failure.failed()
                    ? modRes::langText(21) + QStringLiteral("\r\n\r\n") + modRes::causeLine(failure)
                    : modRes::langText(21));
        endProgram();
        return false;
    }
    if (const auto novx = std::dynamic_pointer_cast<clsNovx>(s.novxInterface))
        novx->setLossReport([](const QList<clsNovx::LostSetting>& lost) { state().lostSettings += lost; });
    // A value written for later (a product's "Reset" after an import) that the registry did not take
    // is told at the end with the settings; the log names it now.
    LostValues::setReport([](const LostValues::Value& lost) {
        log(QStringLiteral("Wert nicht gespeichert: %1 = %2: %3")
                .arg(ReadableValue::of(lost.name), ReadableValue::of(lost.value), Cause::text(lost.error)));
        state().lostSettings.append(lost);
    });
    // A value of the start's that the registry's file has no room left for is no start's to keep
    // until the user makes room: it is told with the others.
    for (const SettingsWrites::Failure& failed : startWrites.failures()) {
        if (failed.result.pastReadBound())
            LostValues::report({failed.name, failed.value, failed.result.error, failed.result.file});
    }
    const std::weak_ptr<clsProductInterface> settings = s.novxInterface;
    modRes::setSettingReader([settings](const QString& name) {
        const auto novx = settings.lock();
        return novx ? novx->setting(name) : QString();
    });
    // Long work lets the event loop run at the points the program defines.
    YieldHook::set([] { QCoreApplication::processEvents(); });
    // The installation window is loaded, not shown: the command line may hand it packs.
    QPointer<frmInstall> install = Forms::load<frmInstall>(objects());
    QString mode;
    bool ignorePrevInstance = false;
    // Packs that lie on no drive of the machine (a native path beside the drives, a link that leads off
    // a CD) are not opened, as the file pick opens none of them. Each gets the file pick's message once
    // this instance goes on past the single-instance rule.
    QStringList offTheMachine;
    const QString text = argumentText(arguments);
    if (!text.isEmpty()) {
        log(QStringLiteral("Command = ") + text);
        for (const QString& element : splitCommand(text)) {
            if (element == u"/ignoreprevinstance") {
                ignorePrevInstance = true;
            } else if (element.left(4) == u"/lng") {
                const QString digit = element.right(1);
                if ((digit == u"1" || digit == u"2") && digit.toShort() != modRes::language() &&
                    restart(digit, arguments, install, splash, startWrites))
                    return false;
            } else if (element == u"/updatecheck" && mode.isEmpty()) {
                mode = QStringLiteral("updcheck");
            } else if (element == u"/cd" && mode.isEmpty()) {
                mode = QStringLiteral("cd");
            } else if (element.left(4) == u"/ai=") {
                s.products->setLimitToInterface(element.mid(4));
            } else if ((mode.isEmpty() || mode == u"commandline") &&
                       (element.right(4).toLower() == u".k7d" || element.right(4).toLower() == u".vrk")) {
                const QString native = MachineRoot::toNative(element);
                if (modCommon::fileExists(element) && QFileInfo(native).size() >= 1) {
                    if (!MachineRoot::isOnDrive(native)) {
                        offTheMachine << element;
                        continue;
                    }
                    install->setMode(QStringLiteral("commandline"));
                    install->setUpdatePack(install->UpdatePackCount(),
                                           std::make_shared<clsUnPackGeneric>(s.logger));
                    install->UpdatePack(install->UpdatePackCount() - 1)->setFileName(element);
                    mode = QStringLiteral("commandline");
                } else if (const int cause = packNotOpened(element, native)) {
                    // Named by its Windows path where it has one.
                    log(QStringLiteral("Main: Update-Pack \"%1\" ausgelassen: %2")
                            .arg(MachineRoot::isOnDrive(native) ? MachineRoot::toWindows(native) : element,
                                 Cause::text(cause)));
                }
            }
        }
    }
    startWrites.logUntried(QStringLiteral("Main"), s.logger.get());
    // One instance at a time; a restarted instance runs beside the ending one and takes the lock later.
    // Only a running instance stops this one: a lock that cannot be tested (a machine folder that
    // cannot be read) lets it run, with the cause in the log.
    if (takeInstanceLock() == InstanceLock::Result::HeldByAnother) {
        if (!ignorePrevInstance) {
            log(QStringLiteral("Beenden => Es läuft bereits eine Instanz"));
            endProgram();
            return false;
        }
        retryInstanceLock();
    }
    s.started = true;
    tellUnwrittenLog();
    for (const QString& pack : offTheMachine)
        message(modRes::langText(4902) + QStringLiteral("\r\n\r\n") + pack);
    log(QStringLiteral("modeselected = ") + mode);
    if (mode == u"cd") {
        auto* cd = Forms::load<frmCD>(objects());
        cd->setMode(QStringLiteral("cd"));
        cd->show();
    } else if (mode == u"updcheck") {
        auto* inet = Forms::load<frmInet>(objects());
        inet->setMode(QStringLiteral("updcheck"));
        inet->show();
    } else if (mode == u"commandline") {
        install->show();
    } else {
        install->unload();
        Forms::load<frmStartStandAlone>(objects())->show();
    }
    if (splash)
        splash->unload();
    return true;
}

} // namespace

bool Main(const QStringList& arguments) {
    try {
        return run(arguments);
    } catch (const std::exception& fault) {
        // A fault in start-up (the product detection included) ends the program cleanly.
        const RuntimeError* err = dynamic_cast<const RuntimeError*>(&fault);
        const QString text = err ? QStringLiteral("#%1: %2").arg(err->number()).arg(err->description())
                                 : QString::fromLocal8Bit(fault.what());
        log(QStringLiteral("modMain.Main() runtime error ") + text);
        message(AppInfo::title() + QStringLiteral(": ") + text);
        endProgram();
        return false;
    }
}

QString argumentText(const QStringList& arguments) {
    QStringList parts;
    for (const QString& arg : arguments)
        parts << (arg.contains(u' ') ? u'"' + arg + u'"' : arg);
    return parts.join(u' ');
}

QStringList splitCommand(const QString& cmd) {
    QStringList result;
    QString rest = cmd;
    const auto logElement = [&](qsizetype index) {
        log(QStringLiteral("splitCommand(%1) = ").arg(index) + result[index]);
    };
    // Quoted parts first, in the order found; the text closes up where each was cut out.
    for (;;) {
        const qsizetype open = rest.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : rest.indexOf(u'"', open + 1);
        if (close < 0)
            break;
        result << rest.mid(open + 1, close - open - 1);
        logElement(result.size() - 1);
        rest = rest.left(open) + rest.mid(close + 1);
    }
    // Then the pieces between single blanks, the first piece at the last index.
    if (!rest.isEmpty()) {
        const QStringList pieces = rest.split(u' ');
        const qsizetype base = result.size();
        for (qsizetype i = 0; i < pieces.size(); ++i)
            result << QString();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const qsizetype index = base + pieces.size() - 1 - i;
            result[index] = pieces[i];
            logElement(index);
        }
    }
    return result;
}

void endProgram() {
    State& s = state();
    if (s.ending)
        return;
    s.ending = true;
    // The program quits below, once the user has been told what the end could not keep. A quit that the
    // last window asked for as it closed on its way here, or that one would ask for while the end waits
    // for the settings, would end every modal loop at once, that message's among them.
    std::optional<QEventLoopLocker> noQuitYet;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QCoreApplication::removePostedEvents(app, QEvent::Quit);
        noQuitYet.emplace();
    }
    stopLockRetry();
    releaseProducts();
    if (const QString unkept = keepQtStateBack(); !unkept.isEmpty())
        log(unkept);
    if (s.started)
        tellUnwrittenLog();
    s.logger.reset();
    WindowRegistry::unloadAll();
    if (WindowRegistry::loaded().isEmpty() && QCoreApplication::instance())
        QCoreApplication::quit();
    s.ending = false;
}

void shutdown() {
    State& s = state();
    // A store that running code held past the program end has been let go by now.
    releaseProducts();
    // Qt saved the last dialog's state as the dialog went; nothing of Qt's is written afterwards.
    if (const QString unkept = keepQtStateBack(); !unkept.isEmpty()) {
        if (s.logger)
            log(unkept);
        else
            clsUpdLog().log(unkept);
    }
    setQtSettingsFolder(kNoQtSettingsFolder);
    s.qtState.reset();
    s.logger.reset();
    stopLockRetry();
    s.instanceLock.reset();
    YieldHook::set({});
    CdDrives::setNoticeHook({});
    modRes::setSettingReader({});
    LostValues::setReport({});
    clsUpdLog::setFailureReport({});
    s.unwrittenLog.reset();
    s.started = false;
}

std::shared_ptr<clsUpdLog> logger() {
    return state().logger;
}

std::shared_ptr<clsTalvoProduct> products() {
    return state().products;
}

std::shared_ptr<clsProductInterface> novxInterface() {
    return state().novxInterface;
}

void setLauncher(Launcher launcher) {
    state().launcher = std::move(launcher);
}

} // namespace modMain
