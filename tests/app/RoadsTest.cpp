#include "AppFixture.h"
#include "core/clsDatabase.h"
#include "install/clsUnPackGeneric.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "builders/ZipContent.h"
#include "core/DbAccount.h"
#include "core/clsUpdLog.h"
#include "platform/Cause.h"
#include "platform/CdDrives.h"
#include "platform/IniFile.h"
#include "platform/MachineRoot.h"
#include "platform/ProcessLauncher.h"
#include "platform/YieldHook.h"
#include "support/WaitUntil.h"
#include "support/WindowSystem.h"

namespace {

// A file of a drive that keeps whoever opens it waiting, as a slow drive does: a regular file whose
// every opening the system holds (a permission watch, fanotify, which needs root) until the test
// releases it. A reader that blocks the test's own thread gets it after a long limit, so that such a
// test fails rather than hangs.
class BlockingRead {
public:
    // `whenHeld` runs on the drive's thread as soon as it holds a reader.
    BlockingRead(const QString& file, const QByteArray& text, std::function<void()> whenHeld = {})
        : m_whenHeld(std::move(whenHeld)) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size());
        f.close();
        m_watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
        if (m_watch >= 0 && ::fanotify_mark(m_watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD,
                                            QFile::encodeName(file).constData()) != 0) {
            ::close(m_watch);
            m_watch = -1;
        }
        if (m_watch >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~BlockingRead() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        // Closing the watch lets every opening it still holds go on.
        if (m_watch >= 0)
            ::close(m_watch);
    }
    BlockingRead(const BlockingRead&) = delete;
    BlockingRead& operator=(const BlockingRead&) = delete;

    // Whether the system lets the test hold the file's openings.
    bool available() const { return m_watch >= 0; }
    // Whether a reader is held at the file.
    bool held() const { return m_held; }
    // Lets the held reader, and every later one, open the file.
    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopped) {
            lock.unlock();
            alignas(fanotify_event_metadata) char events[4096];
            const ssize_t size = ::read(m_watch, events, sizeof events);
            lock.lock();
            if (size <= 0) {
                m_changed.wait_for(lock, std::chrono::milliseconds(2));
                continue;
            }
            const auto* event = reinterpret_cast<const fanotify_event_metadata*>(events);
            for (ssize_t left = size; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (!m_held.exchange(true)) {
                    if (m_whenHeld)
                        m_whenHeld();
                    m_changed.wait_for(lock, std::chrono::seconds(60),
                                       [this] { return m_released || m_stopped; });
                }
                const fanotify_response allow{event->fd, FAN_ALLOW};
                if (::write(m_watch, &allow, sizeof allow) != sizeof allow)
                    ADD_FAILURE() << "the held opening could not be let go";
                ::close(event->fd);
            }
        }
    }

    const std::function<void()> m_whenHeld;
    int m_watch = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    bool m_released = false;
    std::atomic<bool> m_held = false;
    std::thread m_thread;
};

// Whether a folder has been listed (opened for reading and closed again) since the watch began.
class FolderListed {
public:
    explicit FolderListed(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE), 0);
    }
    ~FolderListed() { ::close(m_fd); }
    FolderListed(const FolderListed&) = delete;
    FolderListed& operator=(const FolderListed&) = delete;

    bool operator()() {
        char events[4096];
        if (::read(m_fd, events, sizeof events) > 0)
            m_listed = true;
        return m_listed;
    }

private:
    const int m_fd;
    bool m_listed = false;
};

// Counts the paint events of a widget (other threads may read the count). While closed it holds
// them back, as a window system does that has not shown the window yet; opened, it has the widget
// drawn.
class PaintGate : public QObject {
public:
    explicit PaintGate(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    std::atomic<int> painted = 0;
    bool closed = false;

    void open() {
        closed = false;
        if (m_widget)
            m_widget->update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (closed)
            return true;
        ++painted;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// A pack of `copyPack` at a native path anywhere (the host, a CD, a folder of the root beside the
// drives): built on C: and moved there.
QString copyPackAt(const QString& update, const QString& native) {
    const QString built = copyPack(update).writeVrk("C:\\u\\gebaut.vrk");
    QDir().mkpath(QFileInfo(native).path());
    EXPECT_TRUE(QFile::rename(built, native)) << native.toStdString();
    return native;
}

// An update CD in `cd` whose pack folder "Update" holds a file that is no pack, "aaa_bad.vrk": the
// first pack opened from there, whose message comes before the others are opened.
void updateCdWithABadPack(const QString& cd) {
    QDir().mkpath(cd + "/Update");
    QFile inf(cd + "/update.inf");
    EXPECT_TRUE(inf.open(QIODevice::WriteOnly));
    inf.write("[update]\r\nsource=Update\r\n");
    QFile bad(cd + "/Update/aaa_bad.vrk");
    EXPECT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("kein Pack");
}

// An item that opens its file with a program and waits for it; with closeupd a success ends the
// program.
PackBuilder::Item waitItem(qint32 id, const QString& program, bool closeupd = false) {
    return {id,
            "Warten",
            "w.txt",
            QByteArray("x"),
            9,
            "",
            {"uni0"},
            {{"open",
              {{"program", program},
               {"wait", "True"},
               {"windowstyle", "1"},
               {"closeupd", closeupd ? "True" : "False"}}}}};
}

// Stands in for the programs an installation starts: none really runs; while one "runs" the test
// acts as the user would (cancel, close the window).
class ScriptedLauncher : public ProcessLauncher {
public:
    qint64 startDetached(const QString& program, const QStringList&, int*) override {
        started << program;
        return 4711;
    }
    bool runAndWait(const QString& program, const QStringList&, int*) override {
        started << program;
        if (whileRunning)
            whileRunning();
        return true;
    }
    QStringList started;
    std::function<void()> whileRunning;
};

QStringList treeText(const QTreeWidget* tree) {
    QStringList lines;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* node, int depth) {
        lines << QString(depth * 2, ' ') + node->text(0);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// Answers every real message box as it shows (No where it has one, else OK) and records its
// buttons' texts without their "&".
class RealBoxes {
public:
    RealBoxes() {
        modMsgBox::setHandler({});
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    QList<QStringList> seen;

private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QStringList texts;
        for (const QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No}) {
            if (QAbstractButton* button = box->button(b))
                texts << button->text().remove(u'&');
        }
        seen << texts;
        (box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok))->click();
    }

    QTimer m_timer;
};

// Enter held down as the X server reports it: the first press, then for each repeat a release and a
// press of one time stamp, of which Qt flags only some as repeats; at last the release.
class HeldEnter {
public:
    void press(QWidget* window) { key(window, QEvent::KeyPress, m_time += 500); }
    void repeat(QWidget* window) {
        const bool flagged = ++m_repeats % 3 == 0;
        m_time += 33;
        key(window, QEvent::KeyRelease, m_time, flagged);
        key(window, QEvent::KeyPress, m_time, flagged);
    }
    void release(QWidget* window) { key(window, QEvent::KeyRelease, m_time += 40); }

    // Repeats at a steady pace while the event loop runs, until `stop`.
    void repeatEvery(int ms, const std::function<QWidget*()>& window) {
        m_pace.disconnect();
        QObject::connect(&m_pace, &QTimer::timeout, [this, window] {
            if (QWidget* w = window())
                repeat(w);
        });
        m_pace.start(ms);
    }
    void stop() { m_pace.stop(); }

private:
    static void key(QWidget* window, QEvent::Type type, quint64 time, bool flagged = false) {
        WindowSystem::key(window, type, Qt::Key_Return, time, flagged);
    }

    quint64 m_time = 100000;
    int m_repeats = 0;
    QTimer m_pace;
};

// The CD drives' folders (TALVO_CDROM) while it lives.
class CdDriveFolders {
public:
    explicit CdDriveFolders(const QString& folders) { set(folders); }
    void set(const QString& folders) const { m_variable.set(QFile::encodeName(folders)); }

private:
    const EnvironmentVariable m_variable{"TALVO_CDROM"};
};

class RoadsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ProcessLauncher::setInstance(launcher);
    }
    void TearDown() override {
        AppFixture::TearDown();
        ProcessLauncher::setInstance(nullptr);
    }

    // The program started without arguments, and the start page's entry for the update-source
    // window clicked: that window, or none.
    frmCD* sourceWindowFromTheStartPage() {
        if (!modMain::Main({}))
            return nullptr;
        pump();
        auto* start = Forms::find<frmStartStandAlone>();
        if (!start)
            return nullptr;
        emit start->picInstall->clicked();
        pump();
        return Forms::find<frmCD>();
    }

    // The names of the packs that the installation window was handed, in its order.
    static QStringList handedPacks() {
        frmInstall* install = Forms::find<frmInstall>();
        QStringList names;
        for (qint32 i = 0; install && i < install->UpdatePackCount(); ++i)
            names << (install->UpdatePack(i) ? install->UpdatePack(i)->name() : "<dropped>");
        return names;
    }

    // The text log's lines after the last one that ends with `marker`, without their time stamps.
    QStringList linesAfter(const QString& marker) const {
        const QStringList lines = logText().split("\r\n", Qt::SkipEmptyParts);
        QStringList after;
        for (qsizetype i = lines.size() - 1; i >= 0 && !lines[i].endsWith(marker); --i)
            after.prepend(lines[i].mid(lines[i].indexOf(" - ") + 3));
        return after;
    }

    // Starts the program with packs on the command line; the installation window shows their contents.
    frmInstall* startWithPacks(const QStringList& arguments) {
        EXPECT_TRUE(modMain::Main(arguments));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_NE(install, nullptr);
        EXPECT_EQ(install ? install->currentFrame() : -1, 1);
        return install;
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // A pack whose one item imports the sample update database into Lumora 11.1.
    void writeImportPack(const QString& update, const QString& vrk) {
        const QString k7d = "C:\\u\\" + update + ".k7d";
        UpdDbBuilder(k7d, 235).sample();
        QFile updFile(root.native(k7d));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        PackBuilder()
            .info(update)
            .item({1,
                   "Substanzen und Rezepte",
                   "herbst.k7d",
                   updFile.readAll(),
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk(vrk);
    }

    // The rows of a table of Lumora's product database.
    static int lumoraCount(const char* table) {
        clsDatabase db;
        EXPECT_TRUE(db.open_db("C:\\Lumora\\Daten\\k7.mdb", DbAccount::dbUser(), DbAccount::dbPassword(),
                               "C:\\Lumora\\system.mdw"));
        const RowSetPtr rs = db.execute(QStringLiteral("SELECT count(*) AS n FROM ") + table);
        return rs ? rs->value(u"n").toInt32() : -1;
    }

    // The files in the temporary folder of the machine.
    QStringList tempFiles() const {
        return QDir(root.native("C:\\Windows\\Temp")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Starts the program, opens the update-source window from the start page and runs `act` after
    // the window's activation, inside the CD search's turn of the event loop.
    struct CdSearch {
        QPointer<frmCD> cd;
        bool searching = false; // the search was running when `act` ran
    };
    CdSearch actDuringTheCdSearch(const std::function<void(frmCD*)>& act) {
        CdSearch search;
        EXPECT_TRUE(modMain::Main({}));
        pump();
        auto* start = Forms::find<frmStartStandAlone>();
        EXPECT_NE(start, nullptr);
        if (!start)
            return search;
        emit start->picInstall->clicked();
        search.cd = Forms::find<frmCD>();
        EXPECT_FALSE(search.cd.isNull());
        if (search.cd.isNull())
            return search;
        QTimer::singleShot(0, search.cd, [&search, &act] {
            search.searching = search.cd->currentFrame() == 1;
            act(search.cd);
        });
        pump();
        return search;
    }

    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
};

} // namespace

TEST_F(RoadsTest, APackOnTheCommandLineIsInstalled) {
    copyPack("Kopie 1").writeVrk("C:\\u\\kopie.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\kopie.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->mode(), "commandline");
    EXPECT_EQ(install->currentFrame(), 1);
    EXPECT_EQ(treeText(install->tviInhalt), (QStringList{"Kopie 1", "  Datei"}));
    EXPECT_FALSE(install->picBack->isVisible()); // no Back for the command line
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 3);
    EXPECT_EQ(installed(), QStringList{"uni0|Kopie 1|-1"});
    QFile copied(root.native("C:\\Ziel\\datei.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "Inhalt");
    // The last Next ends the program.
    emit install->picNext->clicked();
    pump();
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
}

TEST_F(RoadsTest, APackItemCannotCopyBesideItsDestination) {
    root.writeFile("C:\\Programme\\datei.txt", "alt");
    PackBuilder()
        .info("Ausbruch")
        .item(copyItem(1, "Datei", "..\\Programme\\datei.txt"))
        .writeVrk("C:\\u\\ausbruch.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\ausbruch.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 4); // the page of a failed installation
    EXPECT_EQ(installed(), QStringList{"uni0|Ausbruch|0"});
    QFile kept(root.native("C:\\Programme\\datei.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "alt");
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Ziel\\datei.txt")));
    emit install->picNext->clicked();
    pump();
}

TEST_F(RoadsTest, APackThatDoesNotOpenEndsTheCommandLineRoad) {
    root.writeFile("C:\\u\\kaputt.vrk", "no pack at all");
    ASSERT_TRUE(modMain::Main({"C:\\u\\kaputt.vrk"}));
    pump();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(modRes::langText(5902)));
    EXPECT_EQ(messages[1], modRes::langText(5904));
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
}

// A pack on the command line that does not open because a file on its road does not: its own
// database (a pack of random bytes, a zipped pack whose database is an empty file), or the workgroup
// file it is opened with (random bytes). The text log names that file and its cause, and message 5902
// ends with the cause line; a workgroup file is named there too, so that the pack is not blamed for it.
TEST_F(RoadsTest, APackWhoseRoadMeetsAFileThatDoesNotOpenNamesTheFileAndItsCause) {
    QByteArray random(4096, '\0');
    QRandomGenerator generator(68);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    const QString workgroup = DbBuilder::workgroupPath();
    QFile workgroupFile(root.native(workgroup));
    ASSERT_TRUE(workgroupFile.open(QIODevice::ReadOnly));
    const QByteArray workgroupBytes = workgroupFile.readAll();
    workgroupFile.close();
    copyPack("Gut").writeVrk("C:\\u\\gut.vrk");
    writeZip(root.native("C:\\u\\leer.vrk"), {{"updpack", QByteArray(), true}});
    const struct Case {
        const char* what;
        QString pack;
        std::optional<QByteArray> packBytes; // none: the pack as it is
        QString failing;                     // the file that does not open; empty: the pack's copy
    } cases[] = {
        {"a pack of random bytes", "C:\\u\\zufall.vrk", random, QString()},
        {"a pack whose database is an empty file", "C:\\u\\leer.vrk", std::nullopt,
         "C:\\Windows\\Temp\\leer.vrk.tmp"},
        {"a random workgroup file", "C:\\u\\gut.vrk", std::nullopt, workgroup},
    };
    const QString cause = Cause::text(Cause::kNotADatabase);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        if (c.packBytes)
            root.writeFile(c.pack, *c.packBytes);
        if (c.failing == workgroup)
            root.writeFile(workgroup, random);
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({c.pack}));
        pump();
        ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
        const QStringList parts = messages[0].split("\r\n\r\n");
        ASSERT_EQ(parts.size(), 3) << messages[0].toStdString();
        EXPECT_EQ(parts[0], modRes::langText(5902));
        EXPECT_TRUE(parts[1].endsWith(c.pack.mid(c.pack.lastIndexOf('\\')))) << parts[1].toStdString();
        const QString failing = c.failing.isEmpty() ? parts[1] : c.failing;
        EXPECT_EQ(parts[2],
                  modRes::causeLine({Cause::kNotADatabase, c.failing == workgroup ? workgroup : QString()}));
        EXPECT_EQ(messages[1], modRes::langText(5904));
        const QString text = logText().mid(logBefore);
        EXPECT_TRUE(
            text.contains("clsUnPackGeneric.openP(): open_db() \"" + failing + "\": " + cause + "\r\n"))
            << text.toStdString();
        // A workgroup file that does not open is no fault of the pack.
        if (c.failing == workgroup) {
            EXPECT_FALSE(text.contains("open_db() \"" + parts[1])) << text.toStdString();
        }
        modMain::endProgram();
        pump();
        modMain::shutdown();
        root.writeFile(workgroup, workgroupBytes);
    }
    EXPECT_EQ(installed(), QStringList());
}

// A pack on the command line while the program's account file is missing or cannot be read (a folder
// in its place): the workgroup file refuses the empty account, and the account file is why. Message
// 5902 names the account file and ends with its cause line, and the text log names it with its cause.
// An account file that is read but holds no account leaves the refusal to the workgroup file.
TEST_F(RoadsTest, APackOpenedWithoutTheAccountFileNamesTheAccountFileAndItsCause) {
    copyPack("Gut").writeVrk("C:\\u\\gut.vrk");
    const QString account = root.native(AppInfo::accountFile());
    QFile saved(account);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray accountBytes = saved.readAll();
    saved.close();
    const struct Case {
        const char* what;
        std::function<bool()> make;
        QString failing;
        int cause;
    } cases[] = {
        {"no account file", [&] { return QFile::remove(account); }, AppInfo::accountFile(), ENOENT},
        {"a folder as the account file", [&] { return QFile::remove(account) && QDir().mkdir(account); },
         AppInfo::accountFile(), EISDIR},
        {"an empty account file", [&] { return root.writeFile(AppInfo::accountFile(), "") == account; },
         DbBuilder::workgroupPath(), Cause::kAccountRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        ASSERT_TRUE(c.make());
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"C:\\u\\gut.vrk"}));
        pump();
        ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
        const QStringList parts = messages[0].split("\r\n\r\n");
        ASSERT_EQ(parts.size(), 3) << messages[0].toStdString();
        EXPECT_EQ(parts[0], modRes::langText(5902));
        EXPECT_EQ(parts[2], modRes::causeLine({c.cause, c.failing}));
        const QString text = logText().mid(logBefore);
        EXPECT_TRUE(text.contains("clsUnPackGeneric.openP(): open_db() \"" + c.failing +
                                  "\": " + Cause::text(c.cause) + "\r\n"))
            << text.toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
        QDir().rmdir(account);
        root.writeFile(AppInfo::accountFile(), accountBytes);
        ASSERT_TRUE(QFile::setPermissions(account, QFile::ReadOwner | QFile::WriteOwner));
    }
}

TEST_F(RoadsTest, MessageBoxButtonsSpeakTheLanguageOfTheStartAndOfALngRestart) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    root.writeFile("C:\\u\\kaputt.vrk", "no pack at all");
    const QList<QStringList> german{{"OK"}, {"Ja", "Nein"}};
    const QList<QStringList> english{{"OK"}, {"Yes", "No"}};
    struct Case {
        const char* what;
        const char* stored; // the language in the registry
        QString restart;    // a "/lng" argument of the first start
        const QList<QStringList>& boxes;
    };
    const Case cases[] = {
        {"German", "1", "", german},
        {"English", "2", "", english},
        {"restarted in English", "1", "/lng2", english},
        {"restarted in German", "2", "/lng1", german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(
            reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, QString(c.stored)).stored());
        RealBoxes boxes;
        QStringList arguments{"C:\\u\\kaputt.vrk", "C:\\u\\kopie.vrk"};
        if (!c.restart.isEmpty()) {
            // The "/lng" start stores the language and restarts; the new instance gets what the
            // restart hands it.
            launched.clear();
            EXPECT_FALSE(modMain::Main(QStringList{c.restart} + arguments));
            end();
            ASSERT_EQ(launched.size(), 1);
            arguments = launched[0].split(' ').mid(1);
        }
        frmInstall* install = startWithPacks(arguments);
        ASSERT_NE(install, nullptr);
        // The broken pack's message, then the cancel question answered No.
        emit install->picAbbrechen->clicked();
        EXPECT_EQ(boxes.seen, c.boxes);
        end();
    }
}

TEST_F(RoadsTest, TheVersionStandsTopRightInSmallGreyTypeAndTheBarShowsNoPercentage) {
    copyPack("Kopie").writeVrk("C:\\u\\kopie.vrk");
    frmInstall* install = startWithPacks({"C:\\u\\kopie.vrk"});
    ASSERT_NE(install, nullptr);
    const QLabel* version = install->lblVersion;
    ASSERT_TRUE(version->isVisible());
    EXPECT_EQ(version->text(), AppInfo::displayVersion());
    const QRect at(version->mapTo(install, QPoint(0, 0)), version->size());
    const QLabel* heading = install->findChild<QLabel*>("lblCaption");
    ASSERT_NE(heading, nullptr);
    const QRect caption(heading->mapTo(install, QPoint(0, 0)), heading->size());
    // In the heading band beside the heading, at the window's right edge.
    EXPECT_LE(at.top(), caption.top() + caption.height() / 2);
    EXPECT_LE(at.bottom(), caption.bottom());
    EXPECT_GE(at.left(), caption.right());
    EXPECT_GE(at.right(), install->width() - 30);
    EXPECT_LE(at.right(), install->width());
    EXPECT_LT(version->fontInfo().pointSizeF(), heading->fontInfo().pointSizeF());
    EXPECT_LT(version->fontInfo().pointSizeF(), install->fontInfo().pointSizeF());
    const QColor ink = version->palette().color(QPalette::WindowText);
    EXPECT_TRUE(ink.red() == ink.green() && ink.green() == ink.blue() && ink.red() > 60 && ink.red() < 200)
        << ink.name().toStdString();

    // The bar moves to its end during the installation without a percentage.
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 3) << install->lblErrTxt->text().toStdString();
    EXPECT_EQ(install->pgbInstall->value(), 100);
    EXPECT_FALSE(install->pgbInstall->isTextVisible());
    end();
}

TEST_F(RoadsTest, TheCdRoadTakesTheFirstUsableUpdateCd) {
    QDir(root.dir()).mkpath("cd1");
    QDir(root.dir()).mkpath("cd2/Packs");
    QFile inf1(root.dir() + "/cd1/update.inf");
    ASSERT_TRUE(inf1.open(QIODevice::WriteOnly));
    inf1.write("[update]\r\nsource=Fehlt\r\n");
    inf1.close();
    QFile inf2(root.dir() + "/cd2/UPDATE.INF");
    ASSERT_TRUE(inf2.open(QIODevice::WriteOnly));
    inf2.write("[Update]\r\nSource = Packs\r\n");
    inf2.close();
    cdDrives.set(QFile::encodeName(root.dir() + "/cd1:" + root.dir() + "/cd2"));
    copyPack("Zweites").writeVrk(root.dir() + "/cd2/Packs/b.vrk");
    copyPack("Erstes").writeVrk(root.dir() + "/cd2/Packs/A.vrk");
    QFile(root.dir() + "/cd2/Packs/leer.vrk").open(QIODevice::WriteOnly); // empty: left out
    EXPECT_EQ(frmCD::findUpdateCD(), std::optional<QString>("E:\\Packs"));

    ASSERT_TRUE(modMain::Main({"/cd"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->mode(), "cd");
    EXPECT_EQ(install->frmBackName(), "frmCD");
    ASSERT_EQ(install->UpdatePackCount(), 2);
    EXPECT_EQ(install->UpdatePack(0)->name(), "Erstes");
    EXPECT_EQ(install->UpdatePack(1)->name(), "Zweites");
    EXPECT_EQ(treeText(install->tviInhalt), (QStringList{"Erstes", "  Datei", "Zweites", "  Datei"}));
    cdDrives.unset();
}

TEST_F(RoadsTest, WithoutAnUpdateCdTheSourceWindowStaysAndAFileCanBePicked) {
    copyPack("Gewählt").writeVrk("C:\\u\\wahl.vrk");
    frmCD* cd = sourceWindowFromTheStartPage();
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->mode(), "standalone");
    EXPECT_EQ(cd->currentFrame(), 0); // no CD: back on the choice page, no message
    EXPECT_TRUE(messages.isEmpty());
    // The dialog starts on drive C:. A file picked outside the machine has no path there: a message
    // says so, and the window stays.
    QTemporaryDir host;
    const QString outside = host.filePath("wahl.vrk");
    QFile::copy(root.native("C:\\u\\wahl.vrk"), outside);
    QString chosen = outside;
    QStringList starts;
    modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString& filter, const QString& start) {
        EXPECT_TRUE(filter.contains("*.vrk"));
        starts << start;
        return std::optional<QString>(chosen);
    });
    emit cd->picManuel->clicked();
    pump();
    EXPECT_EQ(messages, QStringList{modRes::langText(4902) + "\r\n\r\n" + outside});
    EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
    ASSERT_EQ(Forms::find<frmCD>(), cd);
    EXPECT_EQ(cd->currentFrame(), 0);
    chosen = root.native("C:\\u\\wahl.vrk");
    emit cd->picManuel->clicked();
    pump();
    EXPECT_EQ(starts, QStringList(2, root.dir() + "/drive_c"));
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->mode(), "standalone");
    EXPECT_EQ(install->UpdatePack(0)->name(), "Gewählt");
    EXPECT_TRUE(install->picBack->isVisible());
    // Back from a window that came from the update-source window shows the start page.
    emit install->picBack->clicked();
    pump();
    EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
    ASSERT_NE(Forms::find<frmStartStandAlone>(), nullptr);
    EXPECT_EQ(Forms::find<frmStartStandAlone>()->mode(), "standalone");
}

// SQLite would read an empty file as a database without tables, so it showed as a pack for none of
// the installed products; it is no pack, as any other file that is none.
TEST_F(RoadsTest, AnEmptyFilePickedIsNoUpdate) {
    root.writeFile("C:\\u\\leer.vrk", "");
    frmCD* window = sourceWindowFromTheStartPage();
    ASSERT_NE(window, nullptr);
    modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>(root.native("C:\\u\\leer.vrk"));
    });
    emit window->picManuel->clicked();
    pump();
    ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith(modRes::langText(5902) + "\r\n\r\n")) << messages[0].toStdString();
    EXPECT_TRUE(
        messages[0].endsWith("\\leer.vrk\r\n\r\n" + modRes::causeLine(FileFailure(Cause::kNotADatabase))))
        << messages[0].toStdString();
    EXPECT_EQ(messages[1], modRes::langText(5904));
    EXPECT_EQ(installed(), QStringList());
}

// While D: is a CD drive, the root's drive_d is no drive's folder: a file picked there has no path
// of the machine, as a host file has none, and the CD's file of the same name is not taken for it.
TEST_F(RoadsTest, AFilePickedBesideTheCdDrivesFolderIsOnNoDrive) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir cd; // a data CD: no update.inf
    const CdDriveFolders drives(cd.path());
    copyPack("Von der CD").writeVrk(cd.filePath("Update/rnv.vrk"));
    const QString sameName = root.dir() + "/drive_d/Update/rnv.vrk";
    const QString onlyHere = root.dir() + "/drive_d/Update/nurhier.vrk";
    copyPack("Gewählt").writeVrk(sameName);
    copyPack("Nur hier").writeVrk(onlyHere);
    frmCD* window = sourceWindowFromTheStartPage();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->currentFrame(), 0); // the CD is no update CD
    QString chosen;
    modFileDialog::setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>(chosen);
    });
    for (const QString& path : {sameName, onlyHere}) {
        SCOPED_TRACE(path.toStdString());
        messages.clear();
        chosen = path;
        emit window->picManuel->clicked();
        pump();
        EXPECT_EQ(messages, QStringList{modRes::langText(4902) + "\r\n\r\n" + path});
        ASSERT_EQ(Forms::find<frmInstall>(), nullptr);
        ASSERT_EQ(Forms::find<frmCD>(), window);
    }
    EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(installed(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Ziel\\datei.txt")));
    // The CD's own file is on D:.
    messages.clear();
    chosen = cd.filePath("Update/rnv.vrk");
    emit window->picManuel->clicked();
    pump();
    EXPECT_EQ(messages, QStringList());
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->UpdatePack(0)->name(), "Von der CD");
}

// A stored update-pack folder that cannot take the pack's copy gives way to the program folder, and
// the text log says why and names the folder as it was tried; nothing is written into a CD drive's
// folder or off the machine, and no drive appears that the machine does not have.
TEST_F(RoadsTest, AStoredUpdatePackFolderThatCannotBeUsedGivesWayToTheProgramFolder) {
    QTemporaryDir place; // outside the root: a CD drive's folder and a host folder
    const QString cd = place.filePath("cd");
    const QString host = place.filePath("host");
    ASSERT_TRUE(QDir().mkpath(cd + "/Update"));
    ASSERT_TRUE(QDir().mkpath(host));
    root.makeDir("C:\\Packs");
    ASSERT_TRUE(QDir(root.dir()).mkpath("service"));
    ASSERT_TRUE(QFile::link(cd, root.native("C:\\cdlink"))); // the user's link to the CD
    const QString program = AppInfo::programFolder();
    struct Case {
        const char* what;
        QString stored;
        QString cdrom; // the CD drive's folder
        QString folder;
        QString reason; // empty: no log line
        QString tried;  // the folder the log line names
    };
    const QString onCd = "is on a CD drive, which takes no files";
    const QString noDrive = "is on no drive of the machine";
    const QString notMade = "cannot be created";
    const Case cases[] = {
        {"a folder on C:", "C:\\Packs", cd, "C:\\Packs", "", ""},
        {"a folder on the CD", "D:\\Update", cd, program, onCd, "D:\\Update"},
        {"a folder on the CD drive without a CD", "D:\\Update", place.filePath("leer"), program, onCd,
         "D:\\Update"},
        {"the root", root.dir(), cd, program, noDrive, root.dir()},
        {"a folder of the root on no drive", root.dir() + "/service", cd, program, noDrive,
         root.dir() + "/service"},
        // A path outside the machine is a rooted path on C:.
        {"a host folder", host, cd, program, notMade, "C:" + QString(host).replace('/', '\\')},
        {"a rooted folder", "/Fehlt/Tief", cd, program, notMade, "C:\\Fehlt\\Tief"},
        {"a missing folder", "C:\\Fehlt\\Ti\tef", cd, program, notMade, "C:\\Fehlt\\Ti\tef"},
        {"a drive that the machine does not have", "Q:\\", cd, program, notMade, "Q:\\"},
        {"the same drive without a backslash", "q:", cd, program, notMade, "Q:\\"},
        {"a link on C: to the CD", "C:\\cdlink", cd, program, onCd, "C:\\cdlink"},
        {"a folder of the CD through the link", "c:\\CDLINK\\update", cd, program, onCd,
         "C:\\cdlink\\Update"},
        {"a new folder through the link", "C:\\cdlink\\Neu", cd, program, onCd, "C:\\cdlink\\Neu"},
        {"the CD behind Windows' prefix", "\\\\?\\D:\\Update", cd, program, onCd, "D:\\Update"},
        // A name that Windows could not give a folder: blanks or a dot at its end, a "?" (as a
        // character that the ANSI code page lacks reads).
        {"a name that ends in blanks", "C:\\Packs   ", cd, program, notMade, "C:\\Packs   "},
        {"a name that ends in a dot", "C:\\Neu.", cd, program, notMade, "C:\\Neu."},
        {"a name with a question mark", "C:\\?mega", cd, program, notMade, "C:\\?mega"},
    };
    CdDriveFolders drives(cd);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("kopie%1.vrk").arg(++n);
        const QString update = QStringLiteral("Kopie %1").arg(n);
        drives.set(c.cdrom);
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, c.stored).stored());
        copyPack(update).writeVrk("C:\\u\\" + name);
        QFile::remove(root.native("C:\\Ziel\\datei.txt"));
        messages.clear();
        const qsizetype logBefore = logText().size();
        frmInstall* install = startWithPacks({"C:\\u\\" + name});
        ASSERT_NE(install, nullptr);
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 3);
        EXPECT_TRUE(installed().contains("uni0|" + update + "|-1"));
        EXPECT_TRUE(QFileInfo::exists(root.native("C:\\Ziel\\datei.txt")));
        EXPECT_EQ(messages, QStringList());
        // The pack and its one copy, wherever a file of its name lies.
        QStringList copies;
        for (const QString& folder : {root.dir(), cd, host}) {
            QDirIterator it(folder, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                copies << it.next();
        }
        copies.sort();
        QStringList expected{root.native("C:\\u\\" + name), root.native(c.folder + "\\" + name)};
        expected.sort();
        EXPECT_EQ(copies, expected);
        const QString log = logText().mid(logBefore);
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(log.contains("update-pack folder")) << log.toStdString();
        } else {
            const QString line =
                "clsUnPackGeneric: update-pack folder \"" + c.tried + "\" " + c.reason + ", using " + program;
            EXPECT_TRUE(log.contains(clsUpdLog::shown(line) + "\r\n")) << log.toStdString();
        }
        EXPECT_EQ(QDir(root.dir()).entryList({"drive_*"}, QDir::Dirs), QStringList{"drive_c"});
        end();
    }
}

// A CD may carry links (a Rock Ridge CD or an image can): a file or folder of the CD counts only
// where it stays on the CD. What a link leads off it to, or a link that leads nowhere, is left out
// with a line in the text log; a pack folder left out makes the drive no update CD, and the search
// goes on to the next drive.
TEST_F(RoadsTest, TheCdSearchLeavesOutWhatALinkLeadsOffTheCd) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir place;
    const QString host = place.filePath("host");
    ASSERT_TRUE(QDir().mkpath(host));
    const auto inf = [](const QString& native) {
        QDir().mkpath(QFileInfo(native).path());
        QFile file(native);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[update]\r\nsource=Packs\r\n");
    };
    copyPackAt("Vom Rechner", host + "/host.vrk");
    inf(host + "/update.inf");
    copyPackAt("Von C", root.native("C:\\u\\vonc.vrk"));
    struct Case {
        const char* what;
        // Builds the CDs in `folder`; answers TALVO_CDROM.
        std::function<QString(const QString& folder)> build;
        QStringList packs;   // handed over; none: no update CD
        QStringList leftOut; // named by the text log
        QStringList copied;  // into the update-pack folder
    };
    const Case cases[] = {
        {"the pack folder is a link to a host folder",
         [&](const QString& folder) {
             inf(folder + "/cd/update.inf");
             QFile::link(host, folder + "/cd/Packs");
             return folder + "/cd";
         },
         {},
         {"D:\\Packs"},
         {}},
        {"the first CD's pack folder leads off it, the second CD is an update CD",
         [&](const QString& folder) {
             inf(folder + "/cd/update.inf");
             QFile::link(host, folder + "/cd/Packs");
             inf(folder + "/cd2/update.inf");
             copyPackAt("Von E", folder + "/cd2/Packs/e.vrk");
             return folder + "/cd:" + folder + "/cd2";
         },
         {"Von E"},
         {"D:\\Packs"},
         {"e.vrk"}},
        {"packs that links lead to the host, to C:, on the CD and nowhere",
         [&](const QString& folder) {
             inf(folder + "/cd/update.inf");
             copyPackAt("Von der CD", folder + "/cd/Packs/a.vrk");
             QFile::link(host + "/host.vrk", folder + "/cd/Packs/b.vrk");
             QFile::link(root.native("C:\\u\\vonc.vrk"), folder + "/cd/Packs/c.vrk");
             copyPackAt("Verwiesen", folder + "/cd/Anderes/d.vrk");
             QFile::link(folder + "/cd/Anderes/d.vrk", folder + "/cd/Packs/d.vrk");
             QFile::link(folder + "/cd/Anderes/fehlt.vrk", folder + "/cd/Packs/e.vrk");
             return folder + "/cd";
         },
         {"Von der CD", "Verwiesen"},
         {"D:\\Packs\\b.vrk", "D:\\Packs\\c.vrk", "D:\\Packs\\e.vrk"},
         {"a.vrk", "d.vrk"}},
        {"update.inf is a link to a host file",
         [&](const QString& folder) {
             QDir().mkpath(folder + "/cd");
             QFile::link(host + "/update.inf", folder + "/cd/update.inf");
             copyPackAt("Von der CD", folder + "/cd/Packs/a.vrk");
             return folder + "/cd";
         },
         {},
         {"D:\\update.inf"},
         {}},
        {"update.inf is a link that leads nowhere",
         [&](const QString& folder) {
             QDir().mkpath(folder + "/cd");
             QFile::link(host + "/fehlt.inf", folder + "/cd/update.inf");
             copyPackAt("Von der CD", folder + "/cd/Packs/a.vrk");
             return folder + "/cd";
         },
         {},
         {"D:\\update.inf"},
         {}},
        {"the CD drive named through a link",
         [&](const QString& folder) {
             inf(folder + "/cdrom0/update.inf");
             copyPackAt("Von der CD", folder + "/cdrom0/Packs/a.vrk");
             QFile::link(folder + "/cdrom0", folder + "/cdrom");
             return folder + "/cdrom";
         },
         {"Von der CD"},
         {},
         {"a.vrk"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = place.filePath(QString::number(++n));
        const CdDriveFolders drives(c.build(folder));
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        const QStringList handed = handedPacks();
        EXPECT_EQ(handed, c.packs);
        if (c.packs.isEmpty()) { // the choice page again
            const frmCD* window = Forms::find<frmCD>();
            EXPECT_TRUE(window && window->currentFrame() == 0);
        }
        QStringList leftOut;
        for (const QString& line : logText().mid(logBefore).split("\r\n")) {
            if (line.endsWith("\" leads off the CD, left out"))
                leftOut << line.mid(line.indexOf(" - frmCD: \"") + 11).chopped(28);
        }
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(messages, QStringList());
        end();
        // Nothing of the host nor of C: was taken for a pack of the CD.
        EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden), c.copied);
        EXPECT_EQ(QDir(root.native(AppInfo::programFolder())).entryList({"*.vrk"}, QDir::Files),
                  QStringList());
        QDir(root.native("C:\\Packs")).removeRecursively();
        root.makeDir("C:\\Packs");
    }
    EXPECT_EQ(installed(), QStringList());
}

namespace {

// The process's memory at its peak since the last reset, in KiB (as the system counts it).
qint64 peakMemoryKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak anew from the memory in use now; false where the system does not let it.
bool resetPeakMemory() {
    QFile refs("/proc/self/clear_refs");
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A pipe that a thread of its own feeds with zeros without end (up to a limit far above anything a
// reader should take), whether or not anyone reads it.
class EndlessPipe {
public:
    explicit EndlessPipe(const QString& path) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Open for both ends: opening never waits, and a reader never waits for a writer.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        m_thread = std::thread([this] {
            static const char zeros[1 << 16] = {};
            while (!m_stopped && m_fed < kLimit) {
                const ssize_t n = ::write(m_fd, zeros, sizeof zeros);
                if (n > 0)
                    m_fed += n;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // full: no one reads
            }
            ::close(m_fd); // past the limit the reader meets the end
        });
    }
    ~EndlessPipe() {
        m_stopped = true;
        m_thread.join();
    }
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;

    static constexpr qint64 kLimit = qint64(512) << 20;

private:
    int m_fd = -1;
    std::atomic<bool> m_stopped = false;
    std::atomic<qint64> m_fed = 0;
    std::thread m_thread;
};

} // namespace

// An update.inf that is a device of endless zeros, a pipe fed without end, or a file beyond the size
// that any INI file has, makes its drive no update CD: the search says why in the text log and goes
// on with the next drive, and the program's memory stays small whatever the file would give.
TEST_F(RoadsTest, TheCdSearchLeavesOutAnUpdateInfThatIsNoFileOrTooLargeAndReadsLittleOfIt) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir place;
    const QByteArray validInf = "[update]\r\nsource=Packs\r\n";
    std::unique_ptr<EndlessPipe> pipe;
    const struct {
        const char* what;
        // Puts the update.inf at the native path; answers why the search cannot read it (its cause), or
        // 0 where the case cannot be built here.
        std::function<int(const QString& inf)> build;
    } cases[] = {
        {"a device of endless zeros",
         [](const QString& inf) {
             return ::mknod(QFile::encodeName(inf).constData(), S_IFCHR | 0444, ::makedev(1, 5)) == 0
                        ? Cause::kNoRegularFile
                        : 0;
         }},
        {"a pipe fed without end",
         [&](const QString& inf) {
             pipe = std::make_unique<EndlessPipe>(inf);
             return Cause::kNoRegularFile;
         }},
        {"a file one byte beyond the bound",
         [&](const QString& inf) {
             QFile file(inf);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(validInf);
             file.resize(IniFile::kMaxBytes + 1); // the rest reads as zeros and takes no room
             return Cause::kTooLarge;
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = place.filePath(QString::number(++n));
        copyPackAt("Von D", folder + "/cd/Packs/d.vrk");
        copyPackAt("Von E", folder + "/cd2/Packs/e.vrk");
        QFile second(folder + "/cd2/update.inf");
        ASSERT_TRUE(second.open(QIODevice::WriteOnly));
        second.write(validInf);
        second.close();
        const int why = c.build(folder + "/cd/update.inf");
        if (why == 0) {
            ADD_FAILURE() << "cannot be built here: " << std::strerror(errno);
            continue;
        }
        const CdDriveFolders drives(folder + "/cd:" + folder + "/cd2");
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(resetPeakMemory());
        const qint64 before = peakMemoryKiB();
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        const QStringList handed = handedPacks();
        EXPECT_EQ(handed, QStringList{"Von E"});
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps freed memory resident for a while
        EXPECT_LT(peakMemoryKiB() - before, 64 * 1024);
#else
        static_cast<void>(before);
#endif
        EXPECT_TRUE(logText().mid(logBefore).contains(
            "frmCD: \"D:\\update.inf\" nicht lesbar, ausgelassen: " + Cause::text(why)))
            << logText().mid(logBefore).toStdString();
        end();
        pipe.reset();
        QDir(root.native("C:\\Packs")).removeRecursively();
        root.makeDir("C:\\Packs");
    }
}

// The CD search looks at the packs of a CD well before they are opened: a pack is read from the file
// that the installation window opens, and judged as that file. Here "zzz.vrk" is swapped while the
// message about "aaa_bad.vrk" (no pack) shows, after every look at the path: a link that leads off
// the CD (to a folder of the root beside the drives, to the host, to C:), a link that leads nowhere,
// or the CD's pack folder swapped for a link to a host folder. The pack is left out as the search
// leaves one out, with its line in the text log and no message that blames it; nothing of it is
// copied or installed. The same for packs on the command line that lie on a CD, by either path.
TEST_F(RoadsTest, APackSwappedForALinkOffTheCdWhileAMessageShowsIsLeftOut) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir place; // the CDs and a host folder, outside the root
    const QString service = copyPackAt("Winter", root.dir() + "/service/rnv_winter.vrk");
    const QString host = copyPackAt("Vom Rechner", place.filePath("host/host.vrk"));
    copyPackAt("Vom Rechner, Ordner", place.filePath("hostUpdate/zzz.vrk"));
    const QString onC = copyPackAt("Von C", root.native("C:\\u\\vonc.vrk"));
    // Each swap gets the CD's folder.
    const auto linkTo = [](const QString& target) {
        return [target](const QString& cd) {
            EXPECT_TRUE(QFile::remove(cd + "/Update/zzz.vrk"));
            EXPECT_TRUE(QFile::link(target, cd + "/Update/zzz.vrk"));
        };
    };
    struct Swap {
        const char* what;
        std::function<void(const QString& cd)> swap; // none: the pack stays as it is
    };
    const Swap swaps[] = {
        {"left as it is", {}},
        {"a link to a folder of the root beside the drives", linkTo(service)},
        {"a link to a host pack", linkTo(host)},
        {"a link to a pack on C:", linkTo(onC)},
        {"a link that leads nowhere", linkTo(place.filePath("host/fehlt.vrk"))},
        {"the pack folder swapped for a link to a host folder",
         [&](const QString& cd) {
             EXPECT_TRUE(QDir(cd).rename("Update", "Alt"));
             EXPECT_TRUE(QFile::link(place.filePath("hostUpdate"), cd + "/Update"));
         }},
    };
    struct Road {
        const char* what;
        std::function<QStringList(const QString& cd)> arguments;
        std::function<QString(const QString& cd)> zzz; // the pack's name in the installation window
    };
    // The command line's packs are taken from right to left.
    const Road roads[] = {
        {"/cd", [](const QString&) { return QStringList{"/cd"}; },
         [](const QString&) { return QString("D:\\Update\\zzz.vrk"); }},
        {"the command line, by the drive letter",
         [](const QString&) {
             return QStringList{"D:\\Update\\zzz.vrk", "D:\\Update\\aaa_bad.vrk"};
         },
         [](const QString&) { return QString("D:\\Update\\zzz.vrk"); }},
        {"the command line, by the native path",
         [](const QString& cd) {
             return QStringList{cd + "/Update/zzz.vrk", cd + "/Update/aaa_bad.vrk"};
         },
         [](const QString& cd) { return cd + "/Update/zzz.vrk"; }},
    };
    int n = 0;
    for (const Road& road : roads) {
        for (const Swap& swap : swaps) {
            SCOPED_TRACE(std::string(road.what) + ", " + swap.what);
            const QString cd = place.filePath("cd" + QString::number(++n));
            updateCdWithABadPack(cd);
            copyPackAt("Von der CD", cd + "/Update/zzz.vrk");
            const CdDriveFolders drives(cd);
            messages.clear();
            modMsgBox::setHandler([&](const modMsgBox::Request& r) {
                messages << r.text;
                if (r.text.startsWith(modRes::langText(5902)) && swap.swap)
                    swap.swap(cd);
                return modMsgBox::vbOK;
            });
            const qsizetype logBefore = logText().size();
            ASSERT_TRUE(modMain::Main(road.arguments(cd)));
            pump();
            frmInstall* install = Forms::find<frmInstall>();
            QStringList shown;
            if (install && install->currentFrame() == 1)
                shown = treeText(install->tviInhalt);
            QStringList leftOut;
            for (const QString& line : logText().mid(logBefore).split("\r\n")) {
                if (line.contains(" leads off the CD, left out"))
                    leftOut << line.mid(line.indexOf(" - ") + 3);
            }
            const QString badMessage = modRes::langText(5902) + "\r\n\r\nC:\\Packs\\aaa_bad.vrk\r\n\r\n" +
                                       modRes::causeLine(FileFailure(Cause::kNotADatabase));
            if (!swap.swap) {
                EXPECT_EQ(messages, QStringList{badMessage});
                EXPECT_EQ(shown, (QStringList{"Von der CD", "  Datei"}));
                EXPECT_EQ(leftOut, QStringList());
            } else {
                EXPECT_EQ(messages, (QStringList{badMessage, modRes::langText(5904)}));
                EXPECT_EQ(shown, QStringList());
                EXPECT_EQ(leftOut, QStringList{"clsUnPackGeneric: \"" + road.zzz(cd) +
                                               "\" leads off the CD, left out"});
            }
            end();
            EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                      swap.swap ? QStringList{"aaa_bad.vrk"} : (QStringList{"aaa_bad.vrk", "zzz.vrk"}));
            QDir(root.native("C:\\Packs")).removeRecursively();
            root.makeDir("C:\\Packs");
        }
    }
    EXPECT_EQ(installed(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Ziel\\datei.txt")));
}

TEST_F(RoadsTest, SkipUpdInfoInstallsOnceEvenWhenActivatedAgain) {
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "skipupdinfo", 1, "1").stored());
    copyPack("Sofort").writeVrk("C:\\u\\sofort.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\sofort.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->currentFrame(), 3);
    // A message box or a focus change activates the window again: nothing runs a second time.
    install->activateWindow();
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(install, &activation);
    pump();
    EXPECT_EQ(installed(), QStringList{"uni0|Sofort|-1"});
    EXPECT_EQ(logText().count("frmInstall.loadUpdpacks()"), 1);
}

TEST_F(RoadsTest, TheFirstFailingPackDecidesTheResultPage) {
    PackBuilder()
        .info("Fehlschlag")
        .item(copyItem(1, "Datei", "datei.txt", "C:\\Neu\\Tief"))
        .writeVrk("C:\\u\\a.vrk");
    copyPack("Erfolg").writeVrk("C:\\u\\b.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\a.vrk", "C:\\u\\b.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 4);
    EXPECT_TRUE(install->lblErrNr->text().startsWith("30")) << install->lblErrNr->text().toStdString();
}

TEST_F(RoadsTest, CancelDuringAnInstallationStopsAfterTheCurrentItem) {
    PackBuilder()
        .info("Lang")
        .item(waitItem(1, "C:\\Tools\\slow"))
        .item(copyItem(2, "Danach", "d.txt"))
        .writeVrk("C:\\u\\lang.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\lang.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    answer = modMsgBox::vbYes;
    // While the first item's program runs, the user cancels and confirms.
    launcher->whileRunning = [install] { emit install->picAbbrechen->clicked(); };
    emit install->picNext->clicked();
    EXPECT_EQ(launcher->started.size(), 1);
    EXPECT_EQ(install->currentFrame(), 4);
    EXPECT_EQ(install->lblErrNr->text(), "1:");
    EXPECT_FALSE(QFile::exists(root.native("C:\\Ziel\\d.txt")));
    EXPECT_TRUE(messages.contains(modRes::langText(5901)));
}

// While an item waits for the program it started, the window's close button answered Yes does what
// Cancel answered Yes does: the window stays on its wait page while the program runs, and the
// installation stops after that item, which is recorded as cancelled with its lines in the text log;
// no later item or pack runs. Then the close ends the program, while Cancel and Esc leave the result
// page. Once a close or a cancel is confirmed, a further close, Esc or Cancel meanwhile asks nothing
// more; a close after a confirmed cancel ends the program once the installation has returned.
TEST_F(RoadsTest, TheCloseButtonDuringAWaitStopsAsCancelDoesAndThenEndsTheProgram) {
    copyPack("Zweites").writeVrk("C:\\u\\b.vrk");
    struct Case {
        const char* what;
        std::function<void(frmInstall*)> act;
        bool ends;
    };
    const Case cases[] = {
        {"the close button, then again and Esc",
         [](frmInstall* install) {
             WindowSystem::closeButton(install);
             WindowSystem::closeButton(install);
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1000);
         },
         true},
        {"Esc",
         [](frmInstall* install) { WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1000); },
         false},
        {"Cancel", [](frmInstall* install) { emit install->picAbbrechen->clicked(); }, false},
        {"Esc, then again, Cancel and Enter",
         [](frmInstall* install) {
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1000);
             WindowSystem::key(install, QEvent::KeyRelease, Qt::Key_Escape, 1050);
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1500);
             WindowSystem::key(install, QEvent::KeyRelease, Qt::Key_Escape, 1550);
             WindowSystem::click(install->picAbbrechen, 2000, 2060);
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Return, 2500);
         },
         false},
        {"Cancel, then again and Esc",
         [](frmInstall* install) {
             WindowSystem::click(install->picAbbrechen, 1000, 1060);
             WindowSystem::click(install->picAbbrechen, 1500, 1560);
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 2000);
         },
         false},
        {"Esc, then the close button",
         [](frmInstall* install) {
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1000);
             WindowSystem::closeButton(install);
             WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Escape, 1500);
         },
         true},
        {"Cancel, then the close button",
         [](frmInstall* install) {
             WindowSystem::click(install->picAbbrechen, 1000, 1060);
             WindowSystem::closeButton(install);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString update = QStringLiteral("Erstes, ") + c.what;
        PackBuilder()
            .info(update)
            .item(waitItem(1, "C:\\Tools\\slow"))
            .item(copyItem(2, "Danach", "d.txt"))
            .writeVrk("C:\\u\\a.vrk");
        messages.clear();
        launcher->started.clear();
        QFile::remove(root.native("C:\\Ziel\\d.txt"));
        QFile::remove(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog")));
        const QStringList before = installed();
        // The rightmost pack on the command line comes first.
        ASSERT_TRUE(modMain::Main({"C:\\u\\b.vrk", "C:\\u\\a.vrk"}));
        pump();
        const QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        answer = modMsgBox::vbYes;
        // What the user sees while the started program still runs, after the answer.
        struct Seen {
            bool waitPage = false;
            bool programLives = false;
        } seen;
        launcher->whileRunning = [&] {
            c.act(install);
            pump();
            seen.waitPage = !install.isNull() && install->isVisible() && install->frameWait->isVisible();
            seen.programLives = modMain::logger() != nullptr && !WindowRegistry::loaded().isEmpty();
        };
        emit install->picNext->clicked();
        launcher->whileRunning = {};
        EXPECT_TRUE(seen.waitPage);
        EXPECT_TRUE(seen.programLives);
        EXPECT_EQ(messages, QStringList{modRes::langText(5901)});
        // The item that waited is recorded as cancelled; nothing after it ran.
        EXPECT_EQ(launcher->started.size(), 1);
        EXPECT_EQ(installed().mid(before.size()), QStringList{"uni0|" + update + "|0"});
        EXPECT_FALSE(QFile::exists(root.native("C:\\Ziel\\d.txt")));
        EXPECT_FALSE(QFile::exists(root.native("C:\\Ziel\\datei.txt")));
        const QString text = logText();
        EXPECT_TRUE(text.contains("updatedaten.id = 1"));
        EXPECT_TRUE(text.contains("ERR001: Abbruch durch Benutzer"));
        EXPECT_FALSE(text.contains("updatedaten.id = 2"));
        EXPECT_FALSE(text.contains("updpack.info.name = Zweites"));
        if (c.ends) {
            EXPECT_EQ(modMain::logger(), nullptr);
            pump();
            EXPECT_TRUE(install.isNull());
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        } else {
            ASSERT_FALSE(install.isNull());
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->currentFrame(), 4);
            EXPECT_EQ(install->lblErrNr->text(), "1:");
            EXPECT_NE(modMain::logger(), nullptr);
        }
        end();
        answer = modMsgBox::vbOK;
    }
}

// A pack on the command line opens only where the file pick would take it: one named by a native
// path that lies on no drive of the machine (a folder of the root beside the drives, drive_d while
// D: is a CD drive, a place that a link leads off the CD, a name with no Windows name) is not opened,
// with the file pick's message. A pack on a drive opens in either form, also by either path of a CD
// drive named through a link, and a name of no file is passed over without a word, as before.
TEST_F(RoadsTest, TheCommandLineOpensOnlyPacksOnADriveOfTheMachine) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir place;
    const QString cd = place.filePath("cdrom0");
    const QString linkedCd = place.filePath("cdrom"); // the CD drive's folder as the system names it
    ASSERT_TRUE(QDir().mkpath(cd));
    ASSERT_TRUE(QFile::link(cd, linkedCd));
    const QString host = place.filePath("host");
    ASSERT_TRUE(QDir().mkpath(host));
    ASSERT_TRUE(QFile::link(host, cd + "/Packs"));
    const QString service = copyPackAt("Winter", root.dir() + "/service/rnv_winter.vrk");
    const QString besideCd = copyPackAt("Neben der CD", root.dir() + "/drive_d/Update/x.vrk");
    copyPackAt("Von der CD", cd + "/Update/x.vrk");
    const QString onC = copyPackAt("Kopie", root.native("C:\\u\\kopie.vrk"));
    copyPackAt("Vom Rechner", host + "/host.vrk");
    const QString slashed = copyPackAt("Schräg", root.dir() + "/drive_c/u/a\\b.vrk");
    copyPackAt("Falsch", root.dir() + "/drive_c/u/a/b.vrk");
    const auto refused = [](const QString& path) { return modRes::langText(4902) + "\r\n\r\n" + path; };
    struct Case {
        const char* what;
        QStringList arguments;
        QStringList packs;    // opened; none: the start page
        QStringList messages; // 4902 for each pack refused
        QStringList copied;   // into the update-pack folder
        QString cdrom = "";   // TALVO_CDROM, read with `place` as the current folder; empty: the link
    };
    const QString offTheCd = linkedCd + "/Packs/host.vrk";
    const Case cases[] = {
        {"a folder of the root on no drive", {service}, {}, {refused(service)}, {}},
        {"drive_d while D: is a CD drive", {besideCd}, {}, {refused(besideCd)}, {}},
        {"a place that a link leads off the CD", {offTheCd}, {}, {refused(offTheCd)}, {}},
        {"the same place by its drive letter",
         {"D:\\Packs\\host.vrk"},
         {},
         {refused("D:\\Packs\\host.vrk")},
         {}},
        {"a name that holds a backslash", {slashed}, {}, {refused(slashed)}, {}},
        {"no file", {root.dir() + "/service/fehlt.vrk"}, {}, {}, {}},
        {"the CD's pack by its drive letter", {"D:\\Update\\x.vrk"}, {"Von der CD"}, {}, {"x.vrk"}},
        {"the CD's pack by the drive's link", {linkedCd + "/Update/x.vrk"}, {"Von der CD"}, {}, {"x.vrk"}},
        {"the CD's pack by the drive's real path", {cd + "/Update/x.vrk"}, {"Von der CD"}, {}, {"x.vrk"}},
        {"a pack on C: by its native path", {onC}, {"Kopie"}, {}, {"kopie.vrk"}},
        {"a pack on C: by its Windows path", {"C:\\u\\kopie.vrk"}, {"Kopie"}, {}, {"kopie.vrk"}},
        {"two refused beside one on C:",
         {service, "C:\\u\\kopie.vrk", besideCd},
         {"Kopie"},
         {refused(besideCd), refused(service)},
         {"kopie.vrk"}},
        {"the CD's pack by the link, the drive named relatively",
         {linkedCd + "/Update/x.vrk"},
         {"Von der CD"},
         {},
         {"x.vrk"},
         "cdrom"},
        {"the CD's pack by the real path, the drive named relatively",
         {cd + "/Update/x.vrk"},
         {"Von der CD"},
         {},
         {"x.vrk"},
         "./cdrom/"},
    };
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir::setCurrent(place.path()));
        const CdDriveFolders drives(c.cdrom.isEmpty() ? linkedCd : c.cdrom);
        messages.clear();
        ASSERT_TRUE(modMain::Main(c.arguments));
        pump();
        QDir::setCurrent(before);
        frmInstall* install = Forms::find<frmInstall>();
        QStringList opened;
        for (qint32 i = 0; install && i < install->UpdatePackCount(); ++i)
            opened << (install->UpdatePack(i) ? install->UpdatePack(i)->name() : "<dropped>");
        EXPECT_EQ(opened, c.packs);
        EXPECT_EQ(Forms::find<frmStartStandAlone>() != nullptr, c.packs.isEmpty());
        EXPECT_EQ(messages, c.messages);
        end();
        EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden), c.copied);
        QDir(root.native("C:\\Packs")).removeRecursively();
        root.makeDir("C:\\Packs");
    }
    EXPECT_EQ(installed(), QStringList());
}

TEST_F(RoadsTest, AnUpdateDatabaseOnTheCommandLineChangesTheProductDatabase) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    writeImportPack("Herbst", "C:\\u\\herbst.vrk");
    EXPECT_EQ(lumoraCount("Rezept"), 0);
    ASSERT_TRUE(modMain::Main({"C:\\u\\herbst.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    // The update database shows its substances, recipes and sequences.
    const QStringList tree = treeText(install->tviInhalt);
    ASSERT_GE(tree.size(), 3);
    EXPECT_EQ(tree[0], "Herbst");
    EXPECT_EQ(tree[1], "  Substanzen und Rezepte");
    EXPECT_TRUE(tree.contains("    " + modRes::langText(5203)));
    EXPECT_TRUE(tree.contains("    " + modRes::langText(5204)));
    EXPECT_TRUE(tree.contains("    " + modRes::langText(5205)));
    EXPECT_TRUE(tree.contains("      Morgens"));
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 3) << install->lblErrNr->text().toStdString();
    EXPECT_GT(lumoraCount("Rezept"), 0);
    EXPECT_EQ(installed(), QStringList{"lumora111|Herbst|-1"});
}

// Update databases of the older schemas are shown with what they carry (no sequences before 229),
// and their import into Lumora 11.1 ends at its first step, rolled back: their categories lack what
// the writer of schema 235 copies.
TEST_F(RoadsTest, OldUpdateDatabasesAreShownAndTheirImportIsRolledBack) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    for (const int schema : {227, 228, 229, 231, 232}) {
        SCOPED_TRACE(schema);
        const QString file = QStringLiteral("C:\\u\\alt%1.k7d").arg(schema);
        UpdDbBuilder(file, schema).sample();
        QFile updFile(root.native(file));
        ASSERT_TRUE(updFile.open(QIODevice::ReadOnly));
        const QString update = QStringLiteral("Alt %1").arg(schema);
        const QString vrk = QStringLiteral("C:\\u\\alt%1.vrk").arg(schema);
        PackBuilder()
            .info(update)
            .item({1,
                   "Daten",
                   "alt.k7d",
                   updFile.readAll(),
                   0,
                   "",
                   {"lumora111"},
                   {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
            .writeVrk(vrk);
        ASSERT_TRUE(modMain::Main({vrk}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        const QStringList tree = treeText(install->tviInhalt);
        EXPECT_TRUE(tree.contains("      Birke")) << tree.join('\n').toStdString();
        EXPECT_TRUE(tree.contains("      Kombi")) << tree.join('\n').toStdString();
        EXPECT_EQ(tree.contains("      Morgens"), schema > 228) << tree.join('\n').toStdString();
        emit install->picNext->clicked();
        EXPECT_EQ(install->currentFrame(), 4);
        EXPECT_TRUE(install->lblErrNr->text().startsWith("101")) << install->lblErrNr->text().toStdString();
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
    EXPECT_EQ(installed(), (QStringList{"lumora111|Alt 227|0", "lumora111|Alt 228|0", "lumora111|Alt 229|0",
                                        "lumora111|Alt 231|0", "lumora111|Alt 232|0"}));
    clsDatabase db;
    ASSERT_TRUE(db.open_db("C:\\Lumora\\Daten\\k7.mdb", DbAccount::dbUser(), DbAccount::dbPassword(),
                           "C:\\Lumora\\system.mdw"));
    EXPECT_EQ(db.execute("SELECT count(*) AS n FROM Kategoriebeschreibung")->value(u"n").toInt32(), 0);
}

TEST_F(RoadsTest, CloseupdAsksOnceAndNothingIsLoggedAfterTheEnd) {
    for (const int choice : {int(modMsgBox::vbNo), int(modMsgBox::vbYes)}) {
        SCOPED_TRACE(choice == modMsgBox::vbNo ? "No" : "Yes");
        const QString update = choice == modMsgBox::vbNo ? "Ende Nein" : "Ende Ja";
        PackBuilder()
            .info(update)
            .item(waitItem(1, "C:\\Tools\\quick", true))
            .item(copyItem(2, "Danach", "d.txt"))
            .writeVrk("C:\\u\\ende.vrk");
        messages.clear();
        ASSERT_TRUE(modMain::Main({"C:\\u\\ende.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        answer = choice;
        emit install->picNext->clicked();
        // The program end asked 5901 once.
        EXPECT_EQ(messages.count(modRes::langText(5901)), 1);
        // From the end on the log is silent but for the end's own lines: the settings written back as
        // the program ends, and the end lines of the program's log (released by the program end) and of
        // the engine's own install log (released with its run).
        const QStringList after = linesAfter("execute() CLOSEUPD");
        ASSERT_GE(after.size(), 2);
        EXPECT_EQ(after.mid(after.size() - 2), QStringList(2, "clsUpdlog.Class_Terminate()"));
        for (const QString& line : after.mid(0, after.size() - 2))
            EXPECT_TRUE(line.startsWith(AppInfo::title() + ".WriteRegistry(-2147483646, " + key + ", "))
                << line.toStdString();
        // Either way the pack finishes its items (after Yes with the engine's own references, the
        // program having ended) and is recorded as installed.
        EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\d.txt")));
        EXPECT_TRUE(installed().contains("uni0|" + update + "|-1"));
        if (choice == modMsgBox::vbNo) {
            // The window stays; the installation went on to its result page.
            ASSERT_FALSE(install.isNull());
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->currentFrame(), 3);
            emit install->picNext->clicked();
        }
        pump();
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        EXPECT_EQ(modMain::logger(), nullptr);
        modMain::shutdown();
        answer = modMsgBox::vbOK;
        QFile::remove(root.native("C:\\Ziel\\d.txt"));
    }
}

// While an import lets the event loop run, Enter and the hidden Next and Back start nothing again:
// the installation runs once to its result page, where Enter ends the program.
TEST_F(RoadsTest, EnterNextAndBackDuringAnImportStartNothingAgain) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    writeImportPack("Herbst", "C:\\u\\herbst.vrk");
    copyPack("Danach").writeVrk("C:\\u\\danach.vrk");
    const QStringList tempBefore = tempFiles();
    // The rightmost pack on the command line comes first.
    ASSERT_TRUE(modMain::Main({"C:\\u\\danach.vrk", "C:\\u\\herbst.vrk"}));
    pump();
    QPointer<frmInstall> install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install->currentFrame(), 1);
    int yields = 0;
    QStringList tempDuring;
    const AtScopeEnd noYieldHook([] { YieldHook::set({}); });
    YieldHook::set([&] {
        if (yields == 0)
            tempDuring = tempFiles();
        if (++yields <= 3 && install) {
            press(install, Qt::Key_Return);
            press(install, Qt::Key_Enter);
            install->cmdNext->click();
            install->cmdBack->click();
        }
        QCoreApplication::processEvents();
    });
    // Enter on the contents page installs.
    press(install, Qt::Key_Return);
    ASSERT_GT(yields, 3);
    ASSERT_FALSE(install.isNull());
    EXPECT_EQ(install->currentFrame(), 3) << install->lblErrTxt->text().toStdString();
    EXPECT_EQ(installed(), (QStringList{"lumora111|Herbst|-1", "uni0|Danach|-1"}));
    EXPECT_EQ(logText().count("clsUpdInstall.execute()"), 2);
    EXPECT_FALSE(logText().contains("transaction"));
    EXPECT_TRUE(messages.isEmpty());
    // Enter on the result page ends the program; the extracted copies go with the packs.
    EXPECT_GT(tempDuring.size(), tempBefore.size());
    press(install, Qt::Key_Return);
    pump();
    EXPECT_TRUE(install.isNull());
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
    EXPECT_EQ(tempFiles(), tempBefore);
}

// The window closed by the program (not by its close button) while an import runs asks 5901. Yes
// ends the program: the import finishes with the engine's own references and is recorded as
// installed, and no further pack starts. No keeps the window, and the installation goes on to its
// result page.
TEST_F(RoadsTest, ClosingDuringAnImportAsksAndTheFinishedImportIsRecorded) {
    struct Case {
        const char* what;
        int answer;
        bool secondPackRuns;
    };
    const Case cases[] = {{"Yes", modMsgBox::vbYes, false}, {"No", modMsgBox::vbNo, true}};
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    const QStringList tempBefore = tempFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = QStringLiteral("Herbst ") + c.what;
        const QString second = QStringLiteral("Danach ") + c.what;
        writeImportPack(first, "C:\\u\\herbst.vrk");
        copyPack(second).writeVrk("C:\\u\\danach.vrk");
        QFile::remove(root.native("C:\\Ziel\\datei.txt"));
        messages.clear();
        answer = c.answer;
        const QStringList before = installed();
        ASSERT_TRUE(modMain::Main({"C:\\u\\danach.vrk", "C:\\u\\herbst.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_NE(install, nullptr);
        int yields = 0;
        YieldHook::set([&] {
            if (++yields == 3 && install)
                install->close();
            QCoreApplication::processEvents();
        });
        emit install->picNext->clicked();
        ASSERT_GT(yields, 3);
        EXPECT_EQ(messages, QStringList{modRes::langText(5901)});
        EXPECT_GT(lumoraCount("Rezept"), 0);
        QStringList recorded{"lumora111|" + first + "|-1"};
        if (c.secondPackRuns)
            recorded << "uni0|" + second + "|-1";
        EXPECT_EQ(installed().mid(before.size()), recorded);
        EXPECT_EQ(QFile::exists(root.native("C:\\Ziel\\datei.txt")), c.secondPackRuns);
        if (c.answer == modMsgBox::vbYes) {
            EXPECT_EQ(modMain::products(), nullptr);
            EXPECT_FALSE(install.isNull()); // deleted once the event loop runs again
        } else {
            ASSERT_FALSE(install.isNull());
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->currentFrame(), 3);
            press(install, Qt::Key_Return);
        }
        pump();
        EXPECT_TRUE(install.isNull());
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        // The extracted copies went with the packs.
        EXPECT_EQ(tempFiles(), tempBefore);
        modMain::shutdown();
    }
}

// Back while the update-source window searches the CD drives starts nothing: the search hands the
// CD's pack to the installation window as without it.
TEST_F(RoadsTest, BackDuringTheCdSearchStartsNothing) {
    insertUpdateCd("Von CD");
    const CdSearch search = actDuringTheCdSearch([](frmCD* cd) {
        emit cd->picBack->clicked();
        press(cd, Qt::Key_Return);
    });
    cdDrives.unset();
    ASSERT_TRUE(search.searching);
    EXPECT_TRUE(search.cd.isNull());
    EXPECT_EQ(Forms::find<frmStartStandAlone>(), nullptr);
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isVisible());
    ASSERT_EQ(install->UpdatePackCount(), 1);
    EXPECT_EQ(install->UpdatePack(0)->name(), "Von CD");
}

// Input given while the installation window prepares its packs (Next hidden; the input waits in the
// queue while a pack is opened) acts on nothing once Next shows: the contents page stays and nothing
// is installed. Enter pressed afresh on the page installs.
TEST_F(RoadsTest, InputQueuedDuringThePreparationLeavesTheContentsPage) {
    const auto key = [](QWidget* window, int key, bool repeated) {
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), repeated));
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyRelease, key, modifiers, QString(), repeated));
    };
    struct Case {
        const char* what;
        std::function<void(frmInstall*)> queue;
    };
    const Case cases[] = {
        {"Enter three times",
         [&](frmInstall* install) {
             for (int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Return})
                 key(install, k, false);
         }},
        {"Enter held down",
         [&](frmInstall* install) {
             key(install, Qt::Key_Return, false);
             for (int i = 0; i < 5; ++i)
                 key(install, Qt::Key_Return, true);
         }},
        {"a click where Next shows",
         [](frmInstall* install) {
             const QPointF at = QRectF(install->picNext->rect()).center();
             for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                 QCoreApplication::postEvent(
                     install->picNext,
                     new QMouseEvent(type, at, install->picNext->mapToGlobal(at), Qt::LeftButton,
                                     type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                     Qt::NoModifier));
         }},
    };
    root.writeFile("C:\\u\\kaputt.vrk", "no pack at all");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString update = QStringLiteral("Kopie, ") + c.what;
        copyPack(update).writeVrk("C:\\u\\kopie.vrk");
        messages.clear();
        const QStringList before = installed();
        const qsizetype runs = logText().count("clsUpdInstall.execute()");
        // The pack that does not open is loaded first; while its message is answered the input is
        // given, and the other pack loads after it.
        modMsgBox::setHandler([&](const modMsgBox::Request& r) {
            messages << r.text;
            if (auto* install = qobject_cast<frmInstall*>(r.owner); install && install->currentFrame() == 0)
                c.queue(install);
            return int(modMsgBox::vbOK);
        });
        ASSERT_TRUE(modMain::Main({"C:\\u\\kopie.vrk", "C:\\u\\kaputt.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(modRes::langText(5902)));
        EXPECT_EQ(install->currentFrame(), 1);
        EXPECT_TRUE(install->picNext->isVisible());
        EXPECT_EQ(installed(), before);
        EXPECT_EQ(logText().count("clsUpdInstall.execute()"), runs);
        press(install, Qt::Key_Return);
        EXPECT_EQ(install->currentFrame(), 3);
        EXPECT_EQ(installed().mid(before.size()), QStringList{"uni0|" + update + "|-1"});
        end();
        EXPECT_TRUE(install.isNull());
    }
}

// Input given while the installation window opens its packs is handled between two packs. The close
// button ends the program once the pack being opened is done; Esc and Cancel ask at once, and Yes
// ends the program there. No further pack is opened then, and the packs already copied into the
// update-pack folder stay. No lets the loading go on to the contents page with every pack, and Enter
// (Next hidden) does nothing.
TEST_F(RoadsTest, InputWhileThePacksOpenActsBetweenTwoPacks) {
    constexpr int kPacks = 4;
    constexpr int kOpen = 2; // packs opened when the input comes
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, QString("C:\\Packs")).stored());
    const auto copied = [this] {
        const QStringList files =
            QDir(root.native("C:\\Packs")).entryList({"p*.vrk"}, QDir::Files, QDir::Name);
        return files.size();
    };
    QStringList arguments;
    for (int i = kPacks; i >= 1; --i) {
        const QString file = QStringLiteral("C:\\u\\p%1.vrk").arg(i);
        copyPack(QStringLiteral("Pack %1").arg(i)).writeVrk(file);
        arguments << file; // the rightmost comes first
    }
    const auto click = [](QWidget* button) {
        const QPointF at = QRectF(button->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(button, &event);
        }
    };
    const auto key = [](int k) {
        return [k](frmInstall* install) {
            WindowSystem::key(install, QEvent::KeyPress, k, 5000);
            WindowSystem::key(install, QEvent::KeyRelease, k, 5040);
        };
    };
    struct Case {
        const char* what;
        std::function<void(frmInstall*)> act;
        int answer;
        bool asks;
        bool ends;
    };
    const Case cases[] = {
        {"the close button", [](frmInstall* install) { WindowSystem::closeButton(install); }, modMsgBox::vbOK,
         false, true},
        {"Esc, Yes", key(Qt::Key_Escape), modMsgBox::vbYes, true, true},
        {"Cancel, Yes", [&](frmInstall* install) { click(install->picAbbrechen); }, modMsgBox::vbYes, true,
         true},
        {"Esc, No", key(Qt::Key_Escape), modMsgBox::vbNo, true, false},
        {"Cancel, No", [&](frmInstall* install) { click(install->picAbbrechen); }, modMsgBox::vbNo, true,
         false},
        {"Enter", key(Qt::Key_Return), modMsgBox::vbOK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& file : QDir(root.native("C:\\Packs")).entryList(QDir::Files))
            QFile::remove(root.native("C:\\Packs\\" + file));
        messages.clear();
        answer = c.answer;
        // Acts in the first turn of the event loop after the packs before have been opened, as the
        // window system hands over what the user gave while the pack after them was being opened.
        int openAtInput = -1;
        qsizetype askedAtInput = -1;
        QTimer hook;
        hook.setInterval(0);
        QObject::connect(&hook, &QTimer::timeout, [&] {
            frmInstall* install = Forms::find<frmInstall>();
            if (openAtInput >= 0 || !install || copied() < kOpen)
                return;
            openAtInput = copied();
            c.act(install);
            askedAtInput = messages.size();
        });
        hook.start();
        ASSERT_TRUE(modMain::Main(arguments));
        pump();
        hook.stop();
        EXPECT_EQ(openAtInput, kOpen);
        EXPECT_EQ(askedAtInput, c.asks ? 1 : 0);
        EXPECT_EQ(messages, c.asks ? QStringList{modRes::langText(5901)} : QStringList());
        if (c.ends) {
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
            EXPECT_EQ(modMain::logger(), nullptr);
            EXPECT_EQ(copied(), kOpen);
        } else {
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            EXPECT_EQ(install->currentFrame(), 1);
            EXPECT_EQ(install->tviInhalt->topLevelItemCount(), kPacks);
            EXPECT_EQ(copied(), kPacks);
            EXPECT_TRUE(installed().isEmpty());
        }
        end();
    }
    answer = modMsgBox::vbOK;
}

// Esc, Cancel or the window's close button in the CD search's turn of the event loop ends the program;
// the search stops there: no installation window is loaded, no message shows and the start page does
// not come back.
TEST_F(RoadsTest, TheCdSearchStopsWhenTheProgramEndsDuringIt) {
    struct Case {
        const char* what;
        std::function<void(frmCD*)> act;
    };
    const Case cases[] = {
        {"Esc", [](frmCD* cd) { press(cd, Qt::Key_Escape); }},
        {"Cancel", [](frmCD* cd) { emit cd->picAbbrechen->clicked(); }},
        {"the window's close button", [](frmCD* cd) { WindowSystem::closeButton(cd); }},
    };
    insertUpdateCd("Von CD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const CdSearch search = actDuringTheCdSearch(c.act);
        ASSERT_TRUE(search.searching);
        EXPECT_TRUE(search.cd.isNull());
        EXPECT_EQ(modMain::logger(), nullptr);
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
        EXPECT_TRUE(messages.isEmpty());
        modMain::shutdown();
    }
    cdDrives.unset();
}

// A CD drive that keeps the search waiting, with the program started on the CD road or from the
// start page: the search page is drawn before the search, and while the drive still blocks, Esc, a
// click on Cancel or the window's close button end the program at once: no installation window, no
// pack copied into the update-pack folder. The drive's late answer then changes nothing. A drive that
// answers in the end gives its packs to the installation window as a quick one does, whatever was
// clicked meanwhile.
TEST_F(RoadsTest, TheCdSearchAnswersTheUserWhileADriveKeepsItWaiting) {
    quint64 time = 1000;
    const auto esc = [&time](frmCD* cd) { WindowSystem::key(cd, QEvent::KeyPress, Qt::Key_Escape, ++time); };
    const auto cancel = [&time](frmCD* cd) { WindowSystem::click(cd->picAbbrechen, ++time); };
    const auto closeButton = [](frmCD* cd) { WindowSystem::closeButton(cd); };
    const auto backAndEnter = [&time](frmCD* cd) {
        WindowSystem::click(cd->picBack, ++time);
        WindowSystem::key(cd, QEvent::KeyPress, Qt::Key_Return, ++time);
        WindowSystem::key(cd, QEvent::KeyRelease, Qt::Key_Return, ++time);
    };
    struct Case {
        const char* what;
        QStringList arguments;
        std::function<void(frmCD*)> act;
        bool ends; // the input ends the program
    };
    const Case cases[] = {
        {"/cd, Esc", {"/cd"}, esc, true},
        {"/cd, Cancel", {"/cd"}, cancel, true},
        {"/cd, the close button", {"/cd"}, closeButton, true},
        {"start page, Esc", {}, esc, true},
        {"start page, Cancel", {}, cancel, true},
        {"start page, the close button", {}, closeButton, true},
        {"/cd, Back and Enter, then the drive answers", {"/cd"}, backAndEnter, false},
        {"start page, Back and Enter, then the drive answers", {}, backAndEnter, false},
    };
    EXPECT_TRUE(
        reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Updates").stored());
    const QString updates = root.native("C:\\Updates");
    ASSERT_TRUE(QDir().mkpath(updates));
    const QString packs = root.dir() + "/cd/Packs";
    ASSERT_TRUE(QDir().mkpath(packs));
    copyPack("Von CD").writeVrk(packs + "/a.vrk");
    const QString inf = root.dir() + "/cd/update.inf";
    cdDrives.set(QFile::encodeName(root.dir() + "/cd"));
    const auto packsCopied = [&] { return QDir(updates).entryList(QDir::Files | QDir::Hidden); };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The search page's paints, and how many there were when the search reached the drive.
        std::optional<PaintGate> searchPage;
        std::atomic<PaintGate*> paints = nullptr;
        std::atomic<int> paintsAtSearch = -1;
        BlockingRead drive(inf, "[update]\r\nsource=Packs\r\n", [&] {
            if (const PaintGate* gate = paints)
                paintsAtSearch = gate->painted.load();
        });
        if (!drive.available())
            GTEST_SKIP() << "needs root to hold a file's opening as a slow drive does";
        ASSERT_TRUE(modMain::Main(c.arguments));
        if (c.arguments.isEmpty()) {
            pump();
            auto* start = Forms::find<frmStartStandAlone>();
            ASSERT_NE(start, nullptr);
            WindowSystem::click(start->picInstall, ++time);
        }
        QPointer<frmCD> cd = Forms::find<frmCD>();
        ASSERT_FALSE(cd.isNull());
        // The window system shows the window late, as it may at a window's first showing: the
        // search page cannot be drawn until it has been in front for a while. The search must not
        // start before the page is drawn.
        paints = &searchPage.emplace(cd->frameMain(1));
        searchPage->closed = true;
        int turnsUndrawn = 0;
        // What the window showed once the drive held the search, before the input.
        struct Seen {
            bool held = false;
            bool window = false;
            int frame = -1;
            bool windowAfterInput = false;
            bool startPageAfterInput = false;
        } seen;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (searchPage->closed && !cd.isNull() && cd->currentFrame() == 1 &&
                (++turnsUndrawn >= 20 || drive.held()))
                searchPage->open();
            if (seen.held || !drive.held())
                return;
            seen.held = true;
            seen.window = !cd.isNull() && cd->isVisible();
            if (!seen.window)
                return;
            seen.frame = cd->currentFrame();
            c.act(cd);
            if (c.ends)
                return;
            // The search runs on: the window stays, Back started nothing. Then the drive answers.
            seen.windowAfterInput = !cd.isNull() && cd->isVisible();
            seen.startPageAfterInput = Forms::find<frmStartStandAlone>() != nullptr;
            drive.release();
        });
        watch.start();
        ASSERT_TRUE(waitUntil([&] { return seen.held; }));
        watch.stop();
        EXPECT_TRUE(seen.window);
        EXPECT_EQ(seen.frame, 1);
        EXPECT_GT(paintsAtSearch, 0); // drawn before the search started
        if (c.ends) {
            FolderListed listed(packs);
            for (int phase = 0; phase < 2; ++phase) {
                SCOPED_TRACE(phase == 0 ? "while the drive blocks" : "after the drive has answered");
                if (phase == 1) {
                    drive.release();
                    EXPECT_TRUE(waitUntil([&] { return listed(); })); // the search has read the CD
                }
                pump();
                EXPECT_TRUE(cd.isNull());
                EXPECT_EQ(modMain::logger(), nullptr);
                EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
                EXPECT_EQ(Forms::find<frmInstall>(), nullptr);
                EXPECT_TRUE(messages.isEmpty());
                EXPECT_EQ(packsCopied(), QStringList());
            }
            modMain::shutdown();
        } else {
            EXPECT_TRUE(seen.windowAfterInput);
            EXPECT_FALSE(seen.startPageAfterInput);
            ASSERT_TRUE(waitUntil([&] { return cd.isNull(); }));
            pump();
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->mode(), c.arguments.isEmpty() ? "standalone" : "cd");
            ASSERT_EQ(install->UpdatePackCount(), 1);
            EXPECT_EQ(install->UpdatePack(0)->name(), "Von CD");
            EXPECT_EQ(packsCopied(), QStringList{"a.vrk"});
            end();
            QDir(updates).removeRecursively();
            QDir().mkpath(updates);
        }
    }
    cdDrives.unset();
}

// Whatever a pack's texts carry, the text log of its installation keeps the lines of the same
// installation without control characters: pack name, action names, file names and parameters
// show their control characters escaped, and none of them starts a line of its own. The pack is
// installed twice, once with texts holding control characters and once with each of those in a
// visible stand-in; the two logs differ in nothing but the escapes.
TEST_F(RoadsTest, PackTextsCannotForgeLinesOfTheTextLog) {
    const QString forged = "2026-01-01 12:00:00 - execute() erfolgreich";
    // Control characters and the stand-ins for the second installation.
    const struct {
        QChar control;
        QChar standIn;
        QString escaped;
    } marks[] = {
        {u'\r', QChar(0xA4), "\\r"},         {u'\n', QChar(0xA6), "\\n"},         {u'\t', QChar(0xAC), "\\t"},
        {QChar(0x01), QChar(0xB9), "\\x01"}, {QChar(0x1B), QChar(0xBA), "\\x1B"},
    };
    // The pack's texts that reach the log, each with control characters.
    const struct {
        const char* what;
        QString text;
    } texts[] = {
        {"pack name", "Name\r\n" + forged},
        {"action name", "xaktion\r\n" + forged},
        {"file name", "..\\zeile\n" + forged},
        {"copy destination", "C:\\Ziel\t" + QString(QChar(0x1B))},
        {"chgset value", "eins\r\n" + forged + QChar(0x01)},
        {"exec parameter", "/s\r\n" + forged},
        {"open program", "C:\\Tools\\prog\r" + forged},
        {"open parameter", "a\tb\n" + forged},
    };
    const auto textOf = [&](const char* what, bool standIns) {
        for (const auto& t : texts) {
            if (qstrcmp(t.what, what) != 0)
                continue;
            QString text = t.text;
            if (standIns) {
                for (const auto& m : marks)
                    text.replace(m.control, m.standIn);
            }
            return text;
        }
        ADD_FAILURE() << what;
        return QString();
    };
    QFile registry(root.registryFile());
    QByteArray settings;
    // Installs the pack and answers the text log of that installation, without time stamps.
    const auto installLog = [&](bool standIns) {
        EXPECT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(registry.write(settings), settings.size());
        registry.close();
        const auto text = [&](const char* what) { return textOf(what, standIns); };
        PackBuilder()
            .info(text("pack name"))
            .item({1,
                   "Programme",
                   "setup.exe",
                   QByteArray("MZ"),
                   3,
                   "",
                   {"novx56"},
                   {{"chgset",
                     {{"name", "zeile"},
                      {"value", text("chgset value")},
                      {"overwrite", "True"},
                      {"create", "True"}}},
                    {"exec",
                     {{"param", text("exec parameter")},
                      {"wait", "False"},
                      {"windowstyle", "1"},
                      {"closeupd", "False"}}},
                    {"open",
                     {{"program", text("open program")},
                      {"param", text("open parameter")},
                      {"wait", "False"},
                      {"windowstyle", "1"},
                      {"closeupd", "False"}}},
                    {text("action name"), {{"a", "b"}}}}})
            .item({2,
                   "Dateien",
                   text("file name"),
                   QByteArray("Inhalt"),
                   9,
                   "",
                   {"uni0"},
                   {{"copy",
                     {{"destination", text("copy destination")},
                      {"overwrite", "True"},
                      {"createfolder", "True"},
                      {"createfile", "True"}}},
                    {"del", {{"destination", text("copy destination")}, {"strict", "False"}}}}})
            .writeVrk("C:\\u\\texte.vrk");
        const qsizetype start = logText().size();
        EXPECT_TRUE(modMain::Main({"C:\\u\\texte.vrk"}));
        pump();
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_NE(install, nullptr);
        if (install) {
            emit install->picNext->clicked();
            EXPECT_EQ(install->currentFrame(), 4);
        }
        end();
        const QString written = logText().mid(start);
        EXPECT_TRUE(written.endsWith("\r\n"));
        QStringList lines = written.split("\r\n");
        lines.removeLast();
        static const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - ");
        for (QString& line : lines) {
            // Every line is one the program began: a lone CR or LF would have started another.
            EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
            EXPECT_FALSE(line.startsWith(forged)) << line.toStdString();
            line.remove(stamp);
        }
        return lines;
    };

    // A first installation of another pack leaves the machine as the two compared ones find it; each
    // of them starts from the settings it left, so that none reads back what the other stored.
    copyPack("Vorab").writeVrk("C:\\u\\vorab.vrk");
    ASSERT_TRUE(modMain::Main({"C:\\u\\vorab.vrk"}));
    pump();
    ASSERT_NE(Forms::find<frmInstall>(), nullptr);
    emit Forms::find<frmInstall>()->picNext->clicked();
    end();
    ASSERT_EQ(installed(), QStringList{"uni0|Vorab|-1"});
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    settings = registry.readAll();
    registry.close();
    const QStringList withControls = installLog(false);
    const QStringList withStandIns = installLog(true);
    QStringList expected;
    for (QString line : withStandIns) {
        for (const auto& m : marks)
            line.replace(m.standIn, m.escaped);
        expected << line;
    }
    EXPECT_EQ(withControls.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // Each text reached the log, escaped.
    for (const auto& t : texts) {
        QString shown = t.text;
        for (const auto& m : marks)
            shown.replace(m.control, m.escaped);
        EXPECT_TRUE(std::any_of(withControls.begin(), withControls.end(), [&](const QString& line) {
            return line.contains(shown);
        })) << t.what;
    }
    EXPECT_TRUE(withControls.contains("updpack.info.name = Name\\r\\n" + forged));
    EXPECT_TRUE(withControls.contains("aktion = xaktion\\r\\n" + forged));
    EXPECT_EQ(withControls.count("execute() erfolgreich"), 1);
}

// A pack's program end ("closeupd") answered Yes: the running pack goes on, each of its items after
// the end runs as without it and is recorded, failed or installed; the log stays silent and no
// further pack starts.
TEST_F(RoadsTest, AfterTheEndAPackAsksForTheRunningPackRecordsItsFailuresAndRunsItsLaterItems) {
    ProductsBuilder::installFontel(root, 1, 1);
    ProductsBuilder::installOrbel3(root);
    PackBuilder()
        .info("Drei")
        .item(waitItem(1, "C:\\Tools\\quick", true))
        .item({2,
               "Scheitert",
               "f.txt",
               QByteArray("x"),
               9,
               "",
               {"fontel11"},
               {{"copy",
                 {{"destination", "C:\\Neu\\Tief"},
                  {"overwrite", "True"},
                  {"createfolder", "False"},
                  {"createfile", "True"}}}}})
        .item({3,
               "Gelingt",
               "g.txt",
               QByteArray("Inhalt"),
               9,
               "",
               {"orbel30"},
               {{"copy",
                 {{"destination", "C:\\Ziel"},
                  {"overwrite", "True"},
                  {"createfolder", "True"},
                  {"createfile", "True"}}}}})
        .writeVrk("C:\\u\\drei.vrk");
    copyPack("Danach").writeVrk("C:\\u\\danach.vrk");
    // The rightmost pack on the command line comes first.
    ASSERT_TRUE(modMain::Main({"C:\\u\\danach.vrk", "C:\\u\\drei.vrk"}));
    pump();
    const QPointer<frmInstall> install = Forms::find<frmInstall>();
    answer = modMsgBox::vbYes;
    if (install)
        emit install->picNext->clicked();
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(messages.count(modRes::langText(5901)), 1);
    EXPECT_EQ(modMain::logger(), nullptr);
    EXPECT_EQ(installed(), (QStringList{"uni0|Drei|-1", "fontel11|Drei|0", "orbel30|Drei|-1"}));
    EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\g.txt")));
    // Nothing of the next pack.
    EXPECT_EQ(launcher->started.size(), 1);
    EXPECT_FALSE(QFile::exists(root.native("C:\\Ziel\\datei.txt")));
    // The text log heard nothing of the items after the end.
    const QString text = logText();
    EXPECT_FALSE(text.contains("updatedaten.id = 2"));
    EXPECT_FALSE(text.contains("updpack.info.name = Danach"));
    pump();
    EXPECT_TRUE(install.isNull());
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
}

// The close button of the start page and of the installation window: where nothing runs it ends the
// program through the program end; while the packs load it ends the program and nothing more is
// loaded; during an installation it asks first, and No lets the installation go on.
TEST_F(RoadsTest, TheCloseButtonEndsTheProgramOrAsksDuringAnInstallation) {
    PackBuilder()
        .info("Erstes")
        .item(waitItem(1, "C:\\Tools\\slow"))
        .item(copyItem(2, "Danach", "d.txt"))
        .writeVrk("C:\\u\\a.vrk");
    struct Case {
        const char* what;
        QStringList arguments;
        std::function<void()> act;
        bool ends;
        QStringList asked;
        qsizetype loads; // "frmInstall.loadUpdpacks()" in the log
    };
    const Case cases[] = {
        {"start page", {}, [] { WindowSystem::closeButton(Forms::find<frmStartStandAlone>()); }, true, {}, 0},
        {"installation window, preparing", {"C:\\u\\a.vrk"}, {}, true, {}, 0},
        {"installation window, contents",
         {"C:\\u\\a.vrk"},
         [] { WindowSystem::closeButton(Forms::find<frmInstall>()); },
         true,
         {},
         1},
        {"installation window, installing, No",
         {"C:\\u\\a.vrk"},
         [this] {
             frmInstall* install = Forms::find<frmInstall>();
             answer = modMsgBox::vbNo;
             launcher->whileRunning = [install] { WindowSystem::closeButton(install); };
             emit install->picNext->clicked();
         },
         false,
         {modRes::langText(5901)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        launcher->whileRunning = {};
        QFile::remove(root.native("C:\\Ziel\\d.txt"));
        QFile::remove(root.native(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "installog")));
        const QStringList before = installed();
        ASSERT_TRUE(modMain::Main(c.arguments));
        if (!c.act) {
            // In the turn of the event loop that the window's preparation lets run.
            QTimer::singleShot(0, [] { WindowSystem::closeButton(Forms::find<frmInstall>()); });
        }
        pump();
        if (c.act)
            c.act();
        pump();
        EXPECT_EQ(messages, c.asked);
        EXPECT_EQ(logText().count("frmInstall.loadUpdpacks()"), c.loads);
        if (c.ends) {
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
            EXPECT_EQ(modMain::logger(), nullptr);
            EXPECT_EQ(installed(), before);
        } else {
            frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->currentFrame(), 3);
            EXPECT_TRUE(QFile::exists(root.native("C:\\Ziel\\d.txt")));
            EXPECT_NE(modMain::logger(), nullptr);
        }
        end();
        answer = modMsgBox::vbOK;
    }
}

// Enter held down never works Next, however many of its repeats Qt leaves unflagged: held from the
// preparation on, the contents page stays once Next shows; held through the installation, the result
// page stays. Released and pressed again, Enter acts at once.
TEST_F(RoadsTest, EnterHeldDownNeverWorksNext) {
    PackBuilder()
        .info("Gehalten")
        .item(waitItem(1, "C:\\Tools\\slow"))
        .item(copyItem(2, "Danach", "d.txt"))
        .writeVrk("C:\\u\\a.vrk");
    const auto installWindow = [] { return static_cast<QWidget*>(Forms::find<frmInstall>()); };
    // Repeats arriving while Next shows on `page`, counted.
    const auto repeatsWhileNextShows = [&](HeldEnter& held, int page) {
        int seen = 0;
        held.repeatEvery(10, [&]() -> QWidget* {
            frmInstall* install = Forms::find<frmInstall>();
            if (install && install->currentFrame() == page && install->picNext->isVisible())
                ++seen;
            return install;
        });
        EXPECT_TRUE(waitUntil([&] { return seen >= 12 || !Forms::find<frmInstall>(); }));
        held.stop();
        pump();
    };

    {
        SCOPED_TRACE("held from the preparation on");
        HeldEnter held;
        ASSERT_TRUE(modMain::Main({"C:\\u\\a.vrk"}));
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        held.press(install);
        held.repeatEvery(10, installWindow);
        pump();
        repeatsWhileNextShows(held, 1);
        ASSERT_FALSE(install.isNull());
        EXPECT_EQ(install->currentFrame(), 1);
        EXPECT_TRUE(launcher->started.isEmpty());
        EXPECT_TRUE(installed().isEmpty());
        held.release(install);
        held.press(install);
        EXPECT_EQ(install->currentFrame(), 3);
        EXPECT_EQ(installed(), QStringList{"uni0|Gehalten|-1"});
        end();
    }
    {
        SCOPED_TRACE("held through the installation");
        HeldEnter held;
        ASSERT_TRUE(modMain::Main({"C:\\u\\a.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 1);
        launcher->whileRunning = [&] {
            for (int i = 0; i < 12; ++i) {
                held.repeat(install);
                QCoreApplication::processEvents();
            }
        };
        held.press(install); // Next shows: the installation runs
        launcher->whileRunning = {};
        ASSERT_FALSE(install.isNull());
        EXPECT_EQ(install->currentFrame(), 3);
        repeatsWhileNextShows(held, 3);
        ASSERT_FALSE(install.isNull()) << "the program ended";
        EXPECT_EQ(install->currentFrame(), 3);
        EXPECT_NE(modMain::logger(), nullptr);
        held.release(install);
        held.press(install);
        pump();
        EXPECT_TRUE(install.isNull());
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        modMain::shutdown();
    }
}

// Quick keys on the road from the update-source window: Enter pressed five times, 40 ms apart by the
// window system's time stamps. The first installs; the others come within the double-click interval
// after it and do not work the result page's Next, so the program runs on and shows that page. Enter
// pressed after the interval ends the program at its first press.
TEST_F(RoadsTest, QuickEntersDoNotSkipTheResultPage) {
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    ASSERT_GT(interval, 160u);
    copyPack("Gewählt").writeVrk("C:\\u\\wahl.vrk");
    modFileDialog::setFileDialog([this](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>(root.native("C:\\u\\wahl.vrk"));
    });
    frmCD* cd = sourceWindowFromTheStartPage();
    ASSERT_NE(cd, nullptr);
    emit cd->picManuel->clicked();
    pump();
    QPointer<frmInstall> install = Forms::find<frmInstall>();
    ASSERT_FALSE(install.isNull());
    ASSERT_EQ(install->currentFrame(), 1);
    ASSERT_TRUE(install->picNext->isVisible());
    const quint64 t = 7000000;
    for (quint64 time = t; time <= t + 160; time += 40) {
        WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Return, time);
        WindowSystem::key(install, QEvent::KeyRelease, Qt::Key_Return, time + 20);
        pump();
        ASSERT_FALSE(install.isNull()) << "the program ended";
    }
    EXPECT_EQ(installed(), QStringList{"uni0|Gewählt|-1"});
    EXPECT_EQ(install->currentFrame(), 3);
    EXPECT_TRUE(install->isVisible());
    EXPECT_NE(modMain::logger(), nullptr);
    WindowSystem::key(install, QEvent::KeyPress, Qt::Key_Return, t + interval);
    pump();
    EXPECT_TRUE(install.isNull());
    EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
}

// Esc acts only while Cancel shows: on the contents page and during the installation it asks 5901
// (answered No here, which changes nothing). On the success and the failure page Cancel is hidden: Esc
// asks nothing and the program runs on there, while the window's close button ends it.
TEST_F(RoadsTest, EscAsksOnlyWhileCancelShowsTheCloseButtonEndsTheResultPages) {
    struct Case {
        const char* what;
        bool fails;
        bool closeButton; // else Esc
    };
    const Case cases[] = {
        {"success page, Esc", false, false},
        {"success page, close button", false, true},
        {"failure page, Esc", true, false},
        {"failure page, close button", true, true},
    };
    quint64 time = 9000000;
    const auto esc = [&time](QWidget* window) {
        WindowSystem::key(window, QEvent::KeyPress, Qt::Key_Escape, time += 500);
        WindowSystem::key(window, QEvent::KeyRelease, Qt::Key_Escape, time += 50);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackBuilder()
            .info("Warten")
            .item(waitItem(1, "C:\\Tools\\slow"))
            .item(c.fails ? copyItem(2, "Datei", "datei.txt", "C:\\Neu\\Tief")
                          : copyItem(2, "Datei", "d.txt"))
            .writeVrk("C:\\u\\a.vrk");
        messages.clear();
        answer = modMsgBox::vbNo;
        ASSERT_TRUE(modMain::Main({"C:\\u\\a.vrk"}));
        pump();
        QPointer<frmInstall> install = Forms::find<frmInstall>();
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), 1);
        esc(install);
        EXPECT_EQ(messages, QStringList{modRes::langText(5901)});
        ASSERT_FALSE(install.isNull());
        EXPECT_EQ(install->currentFrame(), 1);
        launcher->whileRunning = [&] { esc(install); };
        emit install->picNext->clicked();
        launcher->whileRunning = {};
        EXPECT_EQ(messages, QStringList(2, modRes::langText(5901)));
        ASSERT_FALSE(install.isNull());
        ASSERT_EQ(install->currentFrame(), c.fails ? 4 : 3);
        EXPECT_FALSE(install->picAbbrechen->isVisible());
        if (c.closeButton) {
            WindowSystem::closeButton(install);
            pump();
            EXPECT_TRUE(install.isNull());
            EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
            EXPECT_EQ(modMain::logger(), nullptr);
        } else {
            esc(install);
            pump();
            ASSERT_FALSE(install.isNull());
            EXPECT_TRUE(install->isVisible());
            EXPECT_EQ(install->currentFrame(), c.fails ? 4 : 3);
            EXPECT_NE(modMain::logger(), nullptr);
        }
        EXPECT_EQ(messages.size(), 2);
        end();
        answer = modMsgBox::vbOK;
    }
}

// What is judged of a CD's pack is the file that was opened, also where the pack's name is swapped
// between its opening and its judgement: a link to a host pack, opened and then swapped back for the
// CD's pack, is left out as off the CD; the CD's pack, opened and then swapped for a link to a host
// pack, is the CD's pack and is installed from what was opened.
TEST_F(RoadsTest, ACdPackIsJudgedAsOpenedAlsoWhenSwappedBeforeItsJudgement) {
    root.makeDir("C:\\Packs");
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "updpack", 1, "C:\\Packs").stored());
    QTemporaryDir place;
    const QString host = copyPackAt("Vom Rechner", place.filePath("host/host.vrk"));
    const QString cd = place.filePath("cd");
    const QString zzz = cd + "/Update/zzz.vrk";
    updateCdWithABadPack(cd);
    copyPackAt("Von der CD", cd + "/Anderes/zzz.vrk");
    const auto theCdsPack = [&] {
        QFile::remove(zzz);
        EXPECT_TRUE(QFile::copy(cd + "/Anderes/zzz.vrk", zzz));
    };
    const auto aLinkToTheHost = [&] {
        QFile::remove(zzz);
        EXPECT_TRUE(QFile::link(host, zzz));
    };
    const CdDriveFolders drives(cd);
    struct Case {
        const char* what;
        std::function<void()> opened; // what the pack's name is when the pack is opened
        std::function<void()> judged; // what it is when the opened file is judged
        QStringList shown;
        bool leftOut;
    };
    const Case cases[] = {
        {"a link to a host pack when opened, the CD's pack when judged",
         aLinkToTheHost,
         theCdsPack,
         {},
         true},
        {"the CD's pack when opened, a link to a host pack when judged",
         theCdsPack,
         aLinkToTheHost,
         {"Von der CD", "  Datei"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        theCdsPack();
        messages.clear();
        // The packs are opened from right to left: the bad one first, whose message gives the moment
        // before the CD's pack is opened.
        modMsgBox::setHandler([&](const modMsgBox::Request& r) {
            messages << r.text;
            if (r.text.startsWith(modRes::langText(5902)))
                c.opened();
            return modMsgBox::vbOK;
        });
        int judged = 0;
        CdDrives::setOpenedOnCdHook([&](const QString& path) {
            if (path == zzz && judged++ == 0)
                c.judged();
        });
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main({"D:\\Update\\zzz.vrk", "D:\\Update\\aaa_bad.vrk"}));
        pump();
        CdDrives::setOpenedOnCdHook({});
        EXPECT_EQ(judged, 1);
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_EQ(install && install->currentFrame() == 1 ? treeText(install->tviInhalt) : QStringList(),
                  c.shown);
        EXPECT_EQ(logText().mid(logBefore).contains(
                      "clsUnPackGeneric: \"D:\\Update\\zzz.vrk\" leads off the CD, left out"),
                  c.leftOut);
        end();
        QFile copy(root.native("C:\\Packs\\zzz.vrk"));
        QFile fromTheCd(cd + "/Anderes/zzz.vrk");
        ASSERT_TRUE(fromTheCd.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray(),
                  c.leftOut ? QByteArray() : fromTheCd.readAll());
        QDir(root.native("C:\\Packs")).removeRecursively();
        root.makeDir("C:\\Packs");
    }
    EXPECT_EQ(installed(), QStringList());
}

// Where the system's record of open files cannot be read, whether a file opened on a CD is the CD's
// cannot be told: the CD search and a pack on the command line leave such a file out with a line that
// says so, and no file is said to lead off the CD.
TEST_F(RoadsTest, ACdFileThatCannotBeJudgedIsLeftOutWithALineThatSaysSo) {
    insertUpdateCd("Von CD");
    CdDrives::setOpenFilesRecord(root.dir() + "/keine");
    const struct Case {
        QStringList arguments;
        QString line;
        QStringList messages; // the command line's road ends with no pack to install
    } cases[] = {
        {{"/cd"},
         "frmCD: \"D:\\update.inf\" left out: the opened file cannot be judged, /proc/self/fd cannot be read",
         {}},
        {{"D:\\Packs\\a.vrk"},
         "clsUnPackGeneric: \"D:\\Packs\\a.vrk\" left out: the opened file cannot be judged, /proc/self/fd "
         "cannot be read",
         {modRes::langText(5904)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        messages.clear();
        const qsizetype logBefore = logText().size();
        ASSERT_TRUE(modMain::Main(c.arguments));
        pump();
        const QString log = logText().mid(logBefore);
        EXPECT_TRUE(log.contains(c.line)) << log.toStdString();
        EXPECT_FALSE(log.contains("leads off the CD")) << log.toStdString();
        EXPECT_EQ(messages, c.messages);
        const frmInstall* install = Forms::find<frmInstall>();
        EXPECT_EQ(install ? install->UpdatePackCount() : 0, 0);
        end();
    }
    CdDrives::setOpenFilesRecord(QString());
    EXPECT_EQ(QDir(root.native(AppInfo::programFolder())).entryList({"*.vrk"}, QDir::Files), QStringList());
}
