#include "AppFixture.h"
#include "install/clsUnPackGeneric.h"
#include "platform/InstanceLock.h"
#include "support/FullDisk.h"
#include "support/WatchedProcess.h"
#include "ui/frmCD.h"
#include "ui/frmInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;

// A text log that the program cannot write, met by the assembled program: the user is told once in
// the run, in the program's language, which log and why, where nothing waits on the box (as the start
// ends, before the first window shows; for a log that fails only later, as the program ends), and the
// run goes on.
class TextLogTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Each box as it comes, with the windows shown at that moment.
        modMsgBox::setHandler([this](const modMsgBox::Request& r) {
            messages << r.text;
            shownAtBoxes << shownWindows().join(", ");
            return answer;
        });
    }

    static QStringList shownWindows() {
        QStringList shown;
        for (QWidget* window : WindowRegistry::loaded()) {
            if (window->isVisible())
                shown << window->objectName();
        }
        return shown;
    }

    QString logFile() const { return AppInfo::programFolder() + "\\Novatrix.log"; }

    // The message of a log that cannot be written, German (1) or English (2), with the cause's text.
    static QString toldText(qint16 language, const QString& file, const QString& cause) {
        return (language == 1
                    ? "Folgendes Protokoll kann nicht geschrieben werden. Talvo Update läuft weiter, "
                      "zeichnet seine Schritte darin aber nicht auf:\r\n\r\n"
                    : "The following log cannot be written. Talvo Update goes on, but does not record "
                      "its steps in it:\r\n\r\n") +
               file + (language == 1 ? "\r\n\r\nUrsache: " : "\r\n\r\nCause: ") + cause;
    }

    void setLanguage(qint16 language) {
        ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "lng", 4, language).stored());
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    QStringList shownAtBoxes;
};

} // namespace

// In place of the text log a folder or a pipe (as root, whom no permission refuses): the start tells
// which log and why, in the program's language, before its first window shows; the first window
// follows and the run goes on, on the start page and on the CD's road alike, told no more; at the end
// nothing more is said. A second start that the running one stops stays silent.
TEST_F(TextLogTest, ALogThatIsNoFileIsToldOnceAsTheStartEndsAndTheRunGoesOn) {
    insertUpdateCd("Von CD");
    const QString native = root.native(logFile());
    const struct Case {
        const char* what;
        qint16 language;
        std::function<bool()> make;
        QString cause;
        QStringList arguments;
        QString window; // in front once the start and its road have run
    } cases[] = {
        {"a folder, German",
         1,
         [&] { return QDir().mkpath(native); },
         "Die Datei ist ein Ordner.",
         {},
         "frmStartStandAlone"},
        {"a folder, English",
         2,
         [&] { return QDir().mkpath(native); },
         "The file is a folder.",
         {},
         "frmStartStandAlone"},
        {"a pipe, German, the CD's road",
         1,
         [&] { return ::mkfifo(QFile::encodeName(native).constData(), 0644) == 0; },
         "Die Datei ist keine reguläre Datei.",
         {"/cd"},
         "frmInstall"},
        {"a pipe, English, the CD's road",
         2,
         [&] { return ::mkfifo(QFile::encodeName(native).constData(), 0644) == 0; },
         "The file is not a regular file.",
         {"/cd"},
         "frmInstall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        shownAtBoxes.clear();
        setLanguage(c.language);
        ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "installog", 1, logFile()).stored());
        QFile::remove(native);
        QDir().rmdir(native);
        ASSERT_TRUE(c.make());

        ASSERT_TRUE(modMain::Main(c.arguments));
        pump();
        EXPECT_EQ(messages, QStringList{toldText(c.language, logFile(), c.cause)});
        // Told before the first window: the splash alone shows, nothing waits on the box.
        EXPECT_EQ(shownAtBoxes, QStringList{"frmSplash"});
        EXPECT_EQ(shownWindows(), QStringList{c.window});
        // The CD's road has gone on to its packs.
        if (c.window == "frmInstall") {
            const frmInstall* install = Forms::find<frmInstall>();
            ASSERT_NE(install, nullptr);
            ASSERT_EQ(install->UpdatePackCount(), 1);
            EXPECT_EQ(install->UpdatePack(0)->name(), "Von CD");
        } else {
            // More steps of the run, each lost, are told no more.
            emit Forms::find<frmStartStandAlone>()->lblInstall->clicked();
            pump();
            EXPECT_EQ(shownWindows(), QStringList{"frmInstall"});
        }
        end();
        EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    }
    cdDrives.unset();
    // A second start that another instance stops ends without a word, whatever the log.
    messages.clear();
    InstanceLock first(root.dir() + "/TalvoUpdate.lock");
    ASSERT_EQ(first.tryTake(), InstanceLock::Result::Taken);
    EXPECT_FALSE(modMain::Main({}));
    pump();
    end();
    EXPECT_EQ(messages, QStringList());
}

// A log whose disk fills only after the start: nothing is said while the run works; the program's end
// tells it once, with its cause. A log that takes every line says nothing.
TEST_F(TextLogTest, ALogThatFailsOnlyLaterIsToldAsTheProgramEnds) {
    for (const qint16 language : {1, 2}) {
        SCOPED_TRACE(language);
        messages.clear();
        shownAtBoxes.clear();
        setLanguage(language);
        ASSERT_TRUE(modMain::Main({}));
        pump();
        EXPECT_EQ(messages, QStringList());
        {
            FullDisk disk(0, "Novatrix.log");
            emit Forms::find<frmStartStandAlone>()->lblInstall->clicked();
            pump();
            EXPECT_EQ(messages, QStringList());
            modMain::endProgram();
            pump();
            EXPECT_GT(disk.refused(), 0);
        }
        modMain::shutdown();
        EXPECT_EQ(messages,
                  QStringList{toldText(language, logFile(),
                                       language == 1 ? "Auf dem Datenträger ist kein Speicherplatz mehr frei."
                                                     : "There is no space left on the device.")});
    }
    // Space again: a run says nothing.
    messages.clear();
    ASSERT_TRUE(modMain::Main({}));
    pump();
    end();
    EXPECT_EQ(messages, QStringList());
}

// As an ordinary user ("nobody", whose machine root is but for what only root may write): a log that
// is root's, or a program folder that only root may write with no log in it yet, is told as the start
// ends, in German and English, with the denied access; the start page follows.
TEST_F(TextLogTest, ALogTheUserMayNotWriteIsToldToTheUser) {
    if (const QString whyNot = readyForAnotherUser(); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const QString native = root.native(logFile());
    const QString folder = root.native(AppInfo::programFolder());
    const struct Case {
        const char* what;
        qint16 language;
        QString rootOnly; // left root's, with mode
        mode_t mode;
        QString cause;
    } cases[] = {
        {"another user's log, German", 1, native, 0600, "Der Zugriff wurde verweigert."},
        {"another user's log, English", 2, native, 0644, "Access was denied."},
        {"a program folder the user may not write, German", 1, folder, 0755, "Der Zugriff wurde verweigert."},
        {"a program folder the user may not write, English", 2, folder, 0755, "Access was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    faults << what;
            };
            setLanguage(c.language);
            // The start's own writes are done, so that only the log meets the refusal.
            check(reg.WriteRegistry(HKLM, key, "installog", 1, logFile()).stored(), "installog stored");
            for (const auto& [clip, id] : {std::pair{"\\ff.tmp", 101}, std::pair{"\\fm.tmp", 102}}) {
                QFile f(root.native(AppInfo::programFolder() + clip));
                check(f.open(QIODevice::WriteOnly) && f.write(modRes::videoResource(id)) > 0,
                      "clips written");
            }
            if (c.rootOnly == native) {
                QFile f(native);
                check(f.open(QIODevice::WriteOnly) && f.write("alt\r\n") > 0, "log made");
            } else {
                QFile::remove(native);
            }
            check(handTreeTo(root.dir(), OtherUser::kNobody), "the root handed to nobody");
            check(::chown(QFile::encodeName(c.rootOnly).constData(), 0, 0) == 0 &&
                      ::chmod(QFile::encodeName(c.rootOnly).constData(), c.mode) == 0,
                  "left root's");
            check(OtherUser::actAs(OtherUser::kNobody), "user changed");
            check(modMain::Main({}), "the start ended the program");
            pump();
            check(messages == QStringList{toldText(c.language, logFile(), c.cause)},
                  "messages: " + messages.join(" | "));
            check(shownWindows() == QStringList{"frmStartStandAlone"},
                  "windows: " + shownWindows().join(", "));
            end();
            check(messages.size() == 1, "told more than once: " + messages.join(" | "));
            check(OtherUser::actAsRoot(), "user changed back");
            QFile f(native);
            check(c.rootOnly != native || (f.open(QIODevice::ReadOnly) && f.readAll() == "alt\r\n"),
                  "the other user's log changed");
        });
    }
}

// A start that cannot go on (the program file the settings name is missing, so the settings store does
// not load) with a text log that cannot be written (a folder in its place): before the program says
// that it cannot start, the user is told which log and why, in the program's language; then the
// program ends.
TEST_F(TextLogTest, ALogThatCannotBeWrittenIsToldBeforeTheStartSaysItCannotStart) {
    const QString native = root.native(logFile());
    ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "installog", 1, logFile()).stored());
    ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "exename", 1, "C:\\Nirgends\\TalvoUpdate.exe").stored());
    QFile::remove(native);
    ASSERT_TRUE(QDir().mkpath(native));
    const struct Case {
        qint16 language;
        QString cause;
        QString cannotStart;
    } cases[] = {
        {1, "Die Datei ist ein Ordner.",
         "Ein Problem verhindet das Starten von Talvo Update. Bitte installieren Sie das Progamm neu.\r\n\r\n"
         "Ursache: \"C:\\Nirgends\\TalvoUpdate.exe\": Die Datei oder ein Ordner ihres Pfades ist nicht "
         "vorhanden."},
        {2, "The file is a folder.",
         "A problem prevents Talvo Update from starting. Please install the program again.\r\n\r\n"
         "Cause: \"C:\\Nirgends\\TalvoUpdate.exe\": The file or a folder of its path does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        messages.clear();
        setLanguage(c.language);
        EXPECT_FALSE(modMain::Main({}));
        pump();
        EXPECT_EQ(messages, (QStringList{toldText(c.language, logFile(), c.cause), c.cannotStart}));
        EXPECT_TRUE(WindowRegistry::loaded().isEmpty());
        end();
        EXPECT_EQ(messages.size(), 2) << messages.join(" | ").toStdString();
    }
}

// The text log past its bound with a folder, a pipe or a link (to an archive elsewhere) at the name of
// its archive: the log is not moved and grows on, and says so once in the run, naming the log, the
// archive and the cause in the program's language (German and English); what stands at the archive's
// name stays as it was. With nothing there the log moves into a new archive, as before.
TEST_F(TextLogTest, ALogThatCannotBeArchivedSaysSoOnceNamingTheArchive) {
    const QString logFile = AppInfo::programFolder() + "\\Novatrix.log";
    const QString archive = logFile + ".zip";
    const QString log = root.native(logFile);
    const QString zip = root.native(archive);
    ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "installog", 1, logFile).stored());
    root.makeDir("C:\\Alt");
    const struct Case {
        const char* what;
        std::function<bool()> lay;
        int cause; // 0: the log moves into its archive
    } cases[] = {
        {"nothing", [] { return true; }, 0},
        {"a folder", [&] { return QDir().mkdir(zip); }, EISDIR},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(zip).constData(), 0600) == 0; },
         Cause::kNoRegularFile},
        {"a link to an archive",
         [&] {
             QFile::remove(root.native("C:\\Alt\\alt.zip"));
             return QFile::copy(zip + ".made", root.native("C:\\Alt\\alt.zip")) &&
                    QFile::link(root.native("C:\\Alt\\alt.zip"), zip);
         },
         ELOOP},
    };
    for (const qint16 language : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
            ASSERT_TRUE(reg.WriteRegistry(HKLM, key, "lng", 4, language).stored());
            QFile::remove(zip);
            QDir().rmdir(zip);
            ASSERT_TRUE(c.lay());
            const QByteArray old(262145, 'L');
            root.writeFile(logFile, old);
            ASSERT_TRUE(modMain::Main({}));
            pump();
            modMain::endProgram();
            pump();
            modMain::shutdown();
            modRes::setLanguage(language);
            QFile file(log);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromLatin1(file.readAll());
            const QString line = "\"" + logFile + "\" not moved into \"" + archive + "\": ";
            if (c.cause) {
                EXPECT_TRUE(text.startsWith(QString::fromLatin1(old))) << "the log was moved";
                EXPECT_EQ(text.count(line), 1) << text.right(3000).toStdString();
                EXPECT_TRUE(text.contains(line + Cause::text(c.cause) + "\r\n"))
                    << text.right(3000).toStdString();
                struct stat st;
                ASSERT_EQ(::lstat(QFile::encodeName(zip).constData(), &st), 0);
                EXPECT_EQ(Cause::ofKind(st.st_mode), c.cause);
            } else {
                EXPECT_FALSE(text.contains(line)) << text.right(3000).toStdString();
                EXPECT_LT(text.size(), old.size());
                EXPECT_TRUE(QFileInfo(zip).isFile());
                // The archive made here stands for one elsewhere in the cases of the link.
                QFile::remove(zip + ".made");
                EXPECT_TRUE(QFile::copy(zip, zip + ".made"));
            }
        }
    }
}
