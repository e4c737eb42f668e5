#include "AppFixture.h"
#include "platform/Cause.h"
#include "support/WatchedProcess.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

// Nothing names causes in the program's language but what start-up wires: the fixture's own wiring
// is taken away again.
class CauseLanguageTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Cause::setTextLookup(nullptr);
    }

    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }
};

} // namespace

// A German and an English run of the program meet a file that is no file they can use: a pipe and a
// folder where the account file is read whole, a link where the instance lock file or the folder of
// Qt's state is opened through none. The text log keeps its own German words and names the file and
// its cause in the run's language, the same words as the pages use, never the system's English; the
// first English run, after a German one, says why Qt's state is not kept in English too. The rows run
// in a process of their own with a watchdog, so that an opening that waits on the pipe fails the test
// instead of hanging it.
TEST_F(CauseLanguageTest, EachRunNamesACauseInItsLanguage) {
    const QString account = root.native(AppInfo::accountFile());
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    const QString qt = root.dir() + "/qt";
    const QString elsewhere = root.dir() + "/anderswo";
    const QString accountLine = "Kontodatei " + AppInfo::accountFile() + " nicht lesbar: ";
    const QString lockLine = "Instanz-Sperre ohne Prozessnummer: open \"" + lockFile + "\": ";
    const QString qtLine = "Dateidialoge behalten ihren Zustand nicht: \"" + qt + "\": ";
    const struct Case {
        const char* what;
        std::function<bool()> make;
        std::function<void()> undo;
        QString logLine;
        QString cause[2]; // German, English
    } cases[] = {
        {"a link as the folder of Qt's state",
         [&] {
             QDir(qt).removeRecursively();
             return QDir().mkpath(elsewhere + ".d") && QFile::link(elsewhere + ".d", qt);
         },
         [&] { QFile::remove(qt); },
         qtLine,
         {"Die Datei ist ein Verweis.", "The file is a link."}},
        {"a pipe as the account file",
         [&] {
             return QFile::rename(account, account + ".bak") &&
                    ::mkfifo(QFile::encodeName(account), 0600) == 0;
         },
         [&] {
             QFile::remove(account);
             QFile::rename(account + ".bak", account);
         },
         accountLine,
         {"Die Datei ist keine reguläre Datei.", "The file is not a regular file."}},
        {"a folder as the account file",
         [&] { return QFile::rename(account, account + ".bak") && QDir().mkdir(account); },
         [&] {
             QDir().rmdir(account);
             QFile::rename(account + ".bak", account);
         },
         accountLine,
         {"Die Datei ist ein Ordner.", "The file is a folder."}},
        {"a link as the instance lock file",
         [&] {
             QFile::remove(lockFile);
             return QFile::link(elsewhere, lockFile);
         },
         [&] { QFile::remove(lockFile); },
         lockLine,
         {"Die Datei ist ein Verweis.", "The file is a link."}},
    };
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        for (const qint16 language : {1, 2}) {
            for (const Case& c : cases) {
                const QString row = QStringLiteral("%1, language %2").arg(c.what).arg(language);
                if (!reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, language).stored() ||
                    !c.make()) {
                    faults << row + ": not made";
                    continue;
                }
                const qsizetype logBefore = logText().size();
                if (!modMain::Main({}))
                    faults << row + ": the program did not start";
                pump();
                const QString log = logText().mid(logBefore);
                const QString line = c.logLine + c.cause[language - 1] + "\r\n";
                if (!log.contains(line))
                    faults << row + ": no line " + line + " in " + log.right(3000);
                end();
                c.undo();
            }
        }
    });
}
