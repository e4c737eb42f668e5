#include "ui/frmCD.h"

#include "core/AppInfo.h"
#include "db/TextBytes.h"
#include "install/clsUnPackGeneric.h"
#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/IniFile.h"
#include "platform/MachineRoot.h"
#include "platform/WinPath.h"
#include "ui/AnimationControl.h"
#include "ui/ClickLabel.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/WindowParts.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"
#include "ui/modFileDialog.h"
#include "ui/modPictures.h"
#include "ui/modRes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WindowParts;

namespace {

// How long the search waits at most for its page to be drawn.
constexpr std::chrono::seconds kLongestWaitForTheSearchPage{5};

// An update CD's pack folder, as a path of the machine and as a native path, and its drive's folder.
struct PackFolder {
    QString folder;
    QString native;
    QString driveFolder;
};

// What the search left out: the paths of the machine of what a link leads off its CD, of the files
// opened that cannot be judged (the system's record of open files cannot be read), and the files it
// could not read, each with why; and the update CD's pack folder where it cannot be read, with why.
struct LeftOut {
    QStringList offTheCd;
    QStringList unjudged;
    QList<std::pair<QString, QString>> unreadable;
    std::optional<std::pair<QString, QString>> unreadableFolder;
};

// What the search of the drives found: the first update CD, if any, and what it left out.
struct DriveSearch {
    std::optional<PackFolder> packFolder;
    QStringList packs;
    LeftOut leftOut;
};

// The first update CD among `drives`. It reads the file system only, so it runs off the window's
// thread; a drive may keep it waiting. A file or folder of a CD counts only where it stays on that
// CD: one that a link leads off it is left out, and a pack folder left out makes the drive no
// update CD. An update.inf that cannot be read makes the drive no update CD either.
std::optional<PackFolder> firstUpdateCd(const QList<CdDrives::Drive>& drives, LeftOut& leftOut) {
    for (const CdDrives::Drive& drive : drives) {
        if (!QFileInfo(drive.folder).isDir())
            continue; // not ready
        const QString root = QString(drive.letter) + QStringLiteral(":\\");
        const QString inf = WinPath::join(root, QStringLiteral("update.inf"));
        // Anything there that is not a folder counts as the file, as a file test on the machine's
        // system has it; opening or reading it may keep the search waiting on the drive. The file is
        // judged as it was opened, and read from there, never by its path again.
        const QString infNative = MachineRoot::onDrive(drive.folder, inf.mid(2));
        // Where its lookup fails, the opening below fails alike and names why.
        const int kind = Cause::ofPath(infNative);
        if (kind == EISDIR)
            continue;
        // Only a regular file is read: a device or a pipe in its place is not even opened, as opening
        // a pipe waits for a writer and a device may never end.
        if (kind == Cause::kNoRegularFile) {
            if (CdDrives::staysOn(drive.folder, infNative))
                leftOut.unreadable.append({inf, Cause::text(kind)});
            else
                leftOut.offTheCd << inf;
            continue;
        }
        QFile infFile;
        int notOpened = 0;
        const CdDrives::Opening opening = CdDrives::openOnCd(drive.folder, infNative, infFile, &notOpened);
        if (opening == CdDrives::Opening::OffTheCd)
            leftOut.offTheCd << inf;
        if (opening == CdDrives::Opening::Unjudged)
            leftOut.unjudged << inf;
        // A drive without the file is no update CD without a word; one whose file does not open (the
        // user may not read it) is named with the cause.
        if (opening == CdDrives::Opening::NotOpened && notOpened != ENOENT)
            leftOut.unreadable.append({inf, Cause::text(notOpened)});
        if (opening != CdDrives::Opening::Opened)
            continue;
        const BoundedRead::Contents contents = BoundedRead::read(infFile, IniFile::kMaxBytes);
        if (!contents.bytes) {
            leftOut.unreadable.append({inf, Cause::text(contents.error)});
            continue;
        }
        // A buffer of 128 characters, size given as 127: at most 126 characters of the value.
        const QString source = IniFile::readStringFrom(*contents.bytes, QStringLiteral("update"),
                                                       QStringLiteral("source"), QString(), 127);
        const QString folder = WinPath::join(root, source);
        const QString native = MachineRoot::onDrive(drive.folder, folder.mid(2));
        if (!QFileInfo(native).isDir())
            continue;
        if (!CdDrives::staysOn(drive.folder, native)) {
            leftOut.offTheCd << folder;
            continue;
        }
        return PackFolder{folder, native, drive.folder};
    }
    return std::nullopt;
}

// Why a folder's files cannot be listed and looked at: the folder cannot be read or not entered. 0
// where they can.
int folderUnreadable(const QString& native) {
    const int folder = ::open(QFile::encodeName(native).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    const int error = ::faccessat(folder, ".", X_OK, AT_EACCESS) == 0 ? 0 : errno;
    ::close(folder);
    return error;
}

// The names of the non-empty files of an update CD's pack folder that stay on the CD, in the
// folder's order (by name without regard to case). A link there that leads off the CD or nowhere is
// left out whatever it leads to. A folder that cannot be read gives none, and goes into `leftOut`.
QStringList nonEmptyFiles(const PackFolder& packFolder, LeftOut& leftOut) {
    QStringList names;
    if (const int error = folderUnreadable(packFolder.native)) {
        leftOut.unreadableFolder = {packFolder.folder, Cause::text(error)};
        return names;
    }
    // Links that lead nowhere are listed among the system's files.
    const QFileInfoList files =
        QDir(packFolder.native)
            .entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (!CdDrives::staysOn(packFolder.driveFolder, file.filePath()))
            leftOut.offTheCd << WinPath::join(packFolder.folder, file.fileName());
        else if (file.isFile() && file.size() > 0)
            names << file.fileName();
    }
    return names;
}

// The non-empty files of the pack folder whose names are no UTF-8 (given in a code page, as on
// Windows): no file call can name them, so each goes into `leftOut`, named as Windows reads it (each
// such byte its code-page character), with why.
void filesNamedInACodePage(const PackFolder& packFolder, LeftOut& leftOut) {
    DIR* folder = ::opendir(QFile::encodeName(packFolder.native).constData());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        struct stat st;
        if (name.isValidUtf8() || ::fstatat(::dirfd(folder), entry->d_name, &st, 0) != 0 ||
            !S_ISREG(st.st_mode) || st.st_size == 0)
            continue;
        leftOut.unreadable.append(
            {WinPath::join(packFolder.folder, Cp1252::ansiText(TextBytes::toText(name))),
             Cause::text(EILSEQ)});
    }
    ::closedir(folder);
}

DriveSearch searchTheDrives(const QList<CdDrives::Drive>& drives) {
    DriveSearch search;
    search.packFolder = firstUpdateCd(drives, search.leftOut);
    if (search.packFolder) {
        search.packs = nonEmptyFiles(*search.packFolder, search.leftOut);
        filesNamedInACodePage(*search.packFolder, search.leftOut);
    }
    return search;
}

} // namespace

frmCD::frmCD(ProgramObjects objects, QWidget* parent)
    : WizardWindow(QStringLiteral("frmCD"), 100, std::move(objects), parent),
      Label8(label(QStringLiteral("Label8"), 4001, addPage())),
      Shape1(box(QStringLiteral("Shape1"), frameMain(0))),
      picCD(new PictureButton(QStringLiteral("picCD"), modPictures::next(), 101, Shape1)),
      Image1(image(QStringLiteral("Image1"), modPictures::cd(), Shape1)),
      lblCD(new ClickLabel(QStringLiteral("lblCD"), 4002, Shape1)),
      Label9(label(QStringLiteral("Label9"), 4003, Shape1, true)),
      Shape2(box(QStringLiteral("Shape2"), frameMain(0))),
      picManuel(new PictureButton(QStringLiteral("picManuel"), modPictures::next(), 101, Shape2)),
      Image2(image(QStringLiteral("Image2"), modPictures::file(), Shape2)),
      lblManual(new ClickLabel(QStringLiteral("lblManual"), 4004, Shape2)),
      Label1(label(QStringLiteral("Label1"), 4005, Shape2, true)),
      aniPrepare(new AnimationControl(QStringLiteral("aniPrepare"), addPage())),
      lblInstall(label(QStringLiteral("lblInstall"), 4002, frameMain(1))),
      Label7(label(QStringLiteral("Label7"), 4006, frameMain(1), true)),
      picBack(addPictureButton(QStringLiteral("picBack"), modPictures::back(), 102)),
      picNext(addPictureButton(QStringLiteral("picNext"), modPictures::next(), 101)),
      picAbbrechen(addPictureButton(QStringLiteral("picAbbrechen"), modPictures::cancel(), 103)),
      cmdNext(addHiddenButton(QStringLiteral("cmdNext"))),
      cmdBack(addHiddenButton(QStringLiteral("cmdBack"))),
      cmdAbbrechen(addHiddenButton(QStringLiteral("cmdAbbrechen"))) {
    setBold(Label8, 1.1);
    layOutEntry(Shape1, picCD, Image1, lblCD, Label9);
    layOutEntry(Shape2, picManuel, Image2, lblManual, Label1);
    auto* choice = new QVBoxLayout(frameMain(0));
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(8);
    choice->addWidget(Label8);
    choice->addSpacing(6);
    choice->addWidget(Shape1);
    choice->addWidget(Shape2);
    choice->addStretch(1);

    setBold(lblInstall);
    auto* search = new QVBoxLayout(frameMain(1));
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(8);
    search->addWidget(lblInstall);
    search->addWidget(Label7);
    search->addWidget(aniPrepare, 0, Qt::AlignHCenter);
    search->addStretch(1);

    picNext->hide();
    setDefaultButton(cmdNext, picNext); // Next is never shown: Enter does nothing
    setCancelButton(cmdAbbrechen, picAbbrechen);
    connect(lblCD, &ClickLabel::clicked, this, &frmCD::searchCD);
    connect(picCD, &PictureButton::clicked, this, &frmCD::searchCD);
    connect(lblManual, &ClickLabel::clicked, this, &frmCD::pickFile);
    connect(picManuel, &PictureButton::clicked, this, &frmCD::pickFile);
    connect(picBack, &PictureButton::clicked, this, &frmCD::back);
    connect(cmdBack, &QPushButton::clicked, this, &frmCD::back);
    connect(picAbbrechen, &PictureButton::clicked, this, [this] { m_objects.end(); });
    connect(cmdAbbrechen, &QPushButton::clicked, this, [this] { m_objects.end(); });
    frameMain(1)->installEventFilter(this);
    showFrame(0);
    formLoad({580, 430});
}

std::optional<QString> frmCD::findUpdateCD() {
    LeftOut leftOut;
    if (const std::optional<PackFolder> found = firstUpdateCd(CdDrives::list(), leftOut))
        return found->folder;
    return std::nullopt;
}

bool frmCD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frameMain(1) && event->type() == QEvent::Paint)
        m_searchPageDrawn = true;
    return WizardWindow::eventFilter(watched, event);
}

std::optional<frmCD::UpdateCd> frmCD::searchDrives() {
    // What the search and the window share: the search's answer, and the window to wake with it
    // while the window still waits for it. A search whose drive answers only after the window has
    // gone keeps its share to itself, and its answer is dropped.
    struct Search {
        std::mutex mutex;
        QObject* waiting = nullptr;
        bool done = false;
        DriveSearch found;
    };
    const auto search = std::make_shared<Search>();
    search->waiting = this;
    std::thread([search, drives = CdDrives::list()] {
        DriveSearch found = searchTheDrives(drives);
        const std::lock_guard lock(search->mutex);
        search->found = std::move(found);
        search->done = true;
        if (search->waiting) // an empty call wakes the window's event loop
            QMetaObject::invokeMethod(
                search->waiting, [] {}, Qt::QueuedConnection);
    }).detach();
    DriveSearch found;
    for (;;) {
        {
            const std::lock_guard lock(search->mutex);
            if (search->done || closing()) {
                search->waiting = nullptr;
                if (closing())
                    return std::nullopt;
                found = std::move(search->found);
                break;
            }
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (const QString& path : std::as_const(found.leftOut.offTheCd))
        log(QStringLiteral("frmCD: \"") + path + QStringLiteral("\" leads off the CD, left out"));
    for (const QString& path : std::as_const(found.leftOut.unjudged))
        log(QStringLiteral("frmCD: \"") + path +
            QStringLiteral("\" left out: the opened file cannot be judged, /proc/self/fd cannot be read"));
    for (const auto& [path, why] : std::as_const(found.leftOut.unreadable))
        log(QStringLiteral("frmCD: \"") + path + QStringLiteral("\" nicht lesbar, ausgelassen: ") + why);
    if (const auto& folder = found.leftOut.unreadableFolder)
        log(QStringLiteral("frmCD: Update-Ordner \"%1\" nicht lesbar: %2")
                .arg(folder->first, folder->second));
    if (!found.packFolder)
        return std::nullopt;
    return UpdateCd{found.packFolder->folder, found.packs};
}

frmInstall* frmCD::installWindow() {
    frmInstall* install = Forms::load<frmInstall>(m_objects);
    install->setMode(mode());
    install->setFrmBack(this);
    return install;
}

void frmCD::searchCD() {
    if (currentFrame() != 0)
        return; // a search is running
    const Work searching(*this);
    showFrame(1);
    m_searchPageDrawn = false;
    aniPrepare->open(AppInfo::programFolder() + QStringLiteral("\\ff.tmp"));
    // The page is drawn before the search starts; at the window's first showing that waits until the
    // window system has shown the window. A window the window system never shows (minimised, on
    // another desktop) is not drawn: after a while the search starts all the same.
    QTimer undrawn;
    undrawn.setSingleShot(true);
    undrawn.start(kLongestWaitForTheSearchPage);
    while (!m_searchPageDrawn && isVisible() && !closing() && undrawn.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    undrawn.stop();
    // Esc or the program's end meanwhile has unloaded the window: the search stops there.
    if (closing())
        return;
    const std::optional<UpdateCd> cd = searchDrives();
    if (closing())
        return;
    if (!cd) {
        aniPrepare->stop();
        showFrame(0);
        return;
    }
    frmInstall* install = installWindow();
    for (const QString& pack : cd->packs) {
        install->setUpdatePack(install->UpdatePackCount(),
                               std::make_shared<clsUnPackGeneric>(m_objects.logger));
        install->UpdatePack(install->UpdatePackCount() - 1)->setFileName(WinPath::join(cd->folder, pack));
    }
    install->show();
    unload();
}

void frmCD::pickFile() {
    const std::optional<QString> file = modFileDialog::showOpen(this, windowTitle(), modRes::langText(4901));
    if (!file)
        return;
    frmInstall* install = installWindow();
    install->setUpdatePack(0, std::make_shared<clsUnPackGeneric>(m_objects.logger));
    install->UpdatePack(0)->setFileName(*file);
    install->show();
    unload();
}

void frmCD::back() {
    if (working())
        return; // the search hands over or comes back to the choice page by itself
    auto* start = Forms::load<frmStartStandAlone>(m_objects);
    start->show();
    unload();
}
