/*
 * Tests how clsUpdLog chooses its log file and database path from the registry file the fixture
 * writes, how it stamps, encodes and escapes each line, and how it moves an oversized log into a
 * ZIP archive beside it. Every log is built on a shared FixedClock, so stamps and archive entry
 * names are fixed. Most tests build the log through logIn, which first writes the registry and
 * makes the log's folder, because a stored path whose folder is missing is not used. Tests then
 * overwrite the log file with fill and compare all of its bytes read back.
 */
#include "core/clsUpdLog.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "builders/ZipContent.h"
#include "core/AppInfo.h"
#include "core/clsRegistry.h"
#include "platform/Cp1252.h"
#include "platform/FileAttributes.h"
#include "support/FixedClock.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Registry key, below HKEY_LOCAL_MACHINE, under which the log reads installdb and reads and writes
// installog.
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

QByteArray readFile(const QString& native) {
    QFile f(native);
    // A file that cannot be opened reads as empty, so a missing log and an empty one compare
    // equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdLogTest : public ::testing::Test {
protected:
    // The title and the default locale are process-wide; resetting them keeps one test's changes
    // from reaching the next.
    void TearDown() override {
        AppInfo::setTitle(QString());
        QLocale::setDefault(QLocale::c());
    }
    // Replaces the whole registry file with one key holding installdb and the given installog, so
    // each call starts from this state alone.
    void installog(const QString& path) {
        RegFileBuilder()
            .key("HKEY_LOCAL_MACHINE\\" + kKey)
            .sz("installdb", "C:\\Programme\\TalvoUpdate\\install.mdb")
            .sz("installog", path)
            .writeTo(root.registryFile());
    }
    QString storedInstallog() const {
        // Reads installog back, which shows what the constructor wrote after choosing its log
        // file.
        return clsRegistry().ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "installog");
    }
    // A log in C:\Logs whose file the test then fills as it likes.
    std::unique_ptr<clsUpdLog> logIn(const QString& winPath) {
        // The folder must exist before construction, or the stored path falls back to the default
        // log file.
        root.makeDir("C:\\Logs");
        installog(winPath);
        return std::make_unique<clsUpdLog>(clock);
    }
    void fill(const QString& native, const QByteArray& content) {
        QFile f(native);
        // Truncate discards what the constructor wrote, so the test sets the exact starting bytes.
        // A fatal assertion here ends only this helper, and the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(content), content.size());
    }

    TestRoot root;
    // Shared with every log the fixture makes, so a test can move the clock between writes, as the
    // one-second test does with its seconds.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
};

TEST_F(UpdLogTest, CreationAndReleaseWriteTheirLines) {
    // No installog value, so the constructor takes the default log file and writes it back.
    RegFileBuilder()
        .key("HKEY_LOCAL_MACHINE\\" + kKey)
        .sz("installdb", "C:\\Db\\install.mdb")
        .writeTo(root.registryFile());
    // Tests that do not set the clock stamp at 10:20:30, its default moment.
    clock->at = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7));
    {
        clsUpdLog log(clock);
        EXPECT_EQ(log.logFile(), "C:\\Programme\\TalvoUpdate\\Novatrix.log");
        EXPECT_EQ(log.logDBfile(), "C:\\Db\\install.mdb");
    }
    // Every line begins with this 22-byte stamp: year-month-day, hours:minutes:seconds, then a
    // dash between blanks.
    const QByteArray ts = "2026-12-13 09:05:07 - ";
    // Construction writes a separator of 68 equal signs, the initialize line, the title with its
    // version and both paths quoted; leaving the block runs the destructor, which adds the
    // terminate line. Each line ends in CR LF.
    EXPECT_EQ(
        readFile(root.native("C:\\Programme\\TalvoUpdate\\Novatrix.log")),
        ts + QByteArray(68, '=') + "\r\n" + ts + "clsUpdlog.Class_Initialize()\r\n" + ts +
            "Novatrix 5.6.0\r\n" + ts +
            "logDBfile=\"C:\\Db\\install.mdb\", logFile=\"C:\\Programme\\TalvoUpdate\\Novatrix.log\"\r\n" +
            ts + "clsUpdlog.Class_Terminate()\r\n");
    EXPECT_EQ(storedInstallog(), "C:\\Programme\\TalvoUpdate\\Novatrix.log");
}

TEST_F(UpdLogTest, TheLogFileComesFromTheRegistryOrTheDefault) {
    root.makeDir("C:\\Logs");
    const QString fallback = "C:\\Programme\\TalvoUpdate\\Novatrix.log";
    struct Case {
        QString stored, logFile;
    };
    // A stored path is kept as written, case included, when its folder exists; a path whose folder
    // is missing, a bare file name and the not-found text all fall back to the default.
    const Case cases[] = {
        {"C:\\Logs\\upd.log", "C:\\Logs\\upd.log"},
        {"c:\\logs\\Upd.log", "c:\\logs\\Upd.log"},
        {"C:\\NoFolder\\upd.log", fallback},
        {"upd.log", fallback},
        {"###Not Found###", fallback},
    };
    for (const Case& c : cases) {
        installog(c.stored);
        EXPECT_EQ(clsUpdLog(clock).logFile(), c.logFile) << c.stored.toStdString();
        // In each case the chosen file is written back to installog, so a rejected value is
        // replaced.
        EXPECT_EQ(storedInstallog(), c.logFile) << c.stored.toStdString();
    }
    // The not-found text for a missing "installdb" stays as it is.
    QFile::remove(root.registryFile());
    // Removing the registry file leaves installdb unset; unlike installog, the not-found text is
    // passed through as the database path.
    EXPECT_EQ(clsUpdLog(clock).logDBfile(), "###Not Found###");
}

TEST_F(UpdLogTest, WithoutRegistryEachInstanceTakesTheTitleOfItsMoment) {
    QDir().mkpath(root.registryFile()); // a registry that can be neither read nor written
    // With the registry unusable, the default name is built from the title current at
    // construction, so the second instance sees the new title.
    EXPECT_EQ(clsUpdLog(clock).logFile(), "C:\\Programme\\TalvoUpdate\\Novatrix.log");
    AppInfo::setTitle("Lumora Update");
    EXPECT_EQ(clsUpdLog(clock).logFile(), "C:\\Programme\\TalvoUpdate\\Lumora Update.log");
}

TEST_F(UpdLogTest, TextFormsOfALine) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    // An empty start, so the file holds only what the three calls write.
    fill(native, QByteArray(0, 'L'));
    // The second argument turns off the stamp, the third the line end; here neither is written.
    EXPECT_TRUE(log->write("x", false, false));
    // With the third argument at its default the line ends, closing the line begun by x and giving
    // xy.
    EXPECT_TRUE(log->write("y", false));
    // log stamps the line; the text is encoded as code page 1252, where the umlauts and the euro
    // sign have single bytes and the omega, which it lacks, becomes a question mark.
    log->log(QStringLiteral("Gr\u00f6\u00dfe \u20ac \u03a9"));
    EXPECT_EQ(readFile(native), QByteArray("xy\r\n2026-12-13 10:20:30 - Gr\xF6\xDF"
                                           "e \x80 ?\r\n"));
}

// Whatever a text carries, it stays on its own line: control characters are written escaped,
// texts without them as they are, in every form of a line.
TEST_F(UpdLogTest, ControlCharactersOfATextAreWrittenEscaped) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    // A text that imitates a stamped line; escaping its CR LF keeps it from showing up as a line
    // of its own.
    const QString forged = "2026-01-01 12:00:00 - execute() erfolgreich";
    const struct {
        QString text;
        QByteArray written;
    } cases[] = {
        {"x\r\n" + forged, "x\\r\\n" + forged.toLatin1()},
        {"nur\nLF", "nur\\nLF"},
        {"nur\rCR", "nur\\rCR"},
        {"a\tb", "a\\tb"},
        {QString("nul") + QChar(0) + "x", "nul\\x00x"},
        {QString("esc") + QChar(0x1B) + QChar(0x1F) + QChar(0x7F), "esc\\x1B\\x1F\\x7F"},
        {"\r\n", "\\r\\n"},
        // The program's own texts: paths with backslashes, blanks and the line's own separator.
        {"C:\\Temp\\neu\\readme.txt", "C:\\Temp\\neu\\readme.txt"},
        {"Gr\u00f6\u00dfe - \u20ac", "Gr\xF6\xDF"
                                     "e - \x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        // Emptied before each case so the file holds only this case's three writes.
        fill(native, QByteArray());
        log->log(c.text);
        EXPECT_TRUE(log->write(c.text, false, false));
        EXPECT_TRUE(log->write(c.text, false));
        // The log call writes one stamped line; the unstamped write without line end and the one
        // with it then fill a single line, so the escaped text appears twice before its CR LF.
        EXPECT_EQ(readFile(native),
                  "2026-12-13 10:20:30 - " + c.written + "\r\n" + c.written + c.written + "\r\n");
        // shown is the escaping alone; encoding its result gives the same bytes the file holds.
        EXPECT_EQ(Cp1252::fromUnicode(clsUpdLog::shown(c.text)), c.written);
    }
}

// On a full disk a line is written whole or not at all; a line whose rest the disk did not take
// (the registry trace writes its first part, then the value) is closed by the next dated line, so
// that the log goes on at the start of a line when space returns.
TEST_F(UpdLogTest, AFullDiskCutsNoLineAndGluesNoneOn) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    const QByteArray ts = "2026-12-13 10:20:30 - ";
    // The log starts with one complete line, so it can be seen that the refused line adds nothing.
    fill(native, ts + "erste\r\n");
    {
        // While this object lives the disk is short of space; the long line does not fit, so write
        // answers false and the file keeps its bytes.
        FullDisk disk(31);
        EXPECT_FALSE(log->write(QString(79, u'x'))); // 101 bytes with its stamp and line end
    }
    EXPECT_EQ(readFile(native), ts + "erste\r\n");
    // A stamped line left open, as the registry trace leaves it before adding the value.
    EXPECT_TRUE(log->write("ReadRegistry(lng)= ", true, false));
    {
        FullDisk disk(0);
        // Neither the value nor a new line reaches the file, and the line begun above stays open.
        EXPECT_FALSE(log->write("2", false));
        EXPECT_FALSE(log->write("voll"));
    }
    // The next dated line first closes the open line with CR LF, so the ReadRegistry line stays
    // without value and this line starts fresh.
    EXPECT_TRUE(log->write("wieder Platz"));
    EXPECT_TRUE(log->write("ReadRegistry(lng)= ", true, false));
    // With space back, the value completes its line as usual.
    EXPECT_TRUE(log->write("1", false));
    EXPECT_TRUE(log->write("danach"));
    EXPECT_EQ(readFile(native), ts + "erste\r\n" + ts + "ReadRegistry(lng)= \r\n" + ts + "wieder Platz\r\n" +
                                    ts + "ReadRegistry(lng)= 1\r\n" + ts + "danach\r\n");
}

TEST_F(UpdLogTest, RotatesOnlyAboveTheLimit) {
    QLocale::setDefault(
        QLocale(QLocale::English, QLocale::UnitedStates)); // the entry name ignores the locale
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    const QString archive = root.native("C:\\Logs\\upd.log.zip");

    // A log of exactly 262144 bytes is not above the limit, so the line is appended and no archive
    // appears.
    fill(native, QByteArray(262144, 'L'));
    EXPECT_TRUE(log->write("stays"));
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(QFileInfo(native).size(), 262144 + qsizetype(strlen("2026-12-13 10:20:30 - stays\r\n")));

    // One byte more moves the old content into an archive entry before the write, and the log
    // restarts with only the new line.
    fill(native, QByteArray(262145, 'L'));
    EXPECT_TRUE(log->write("moved"));
    EXPECT_EQ(readFile(native), QByteArray("2026-12-13 10:20:30 - moved\r\n"));
    const auto entries = zipEntries(archive);
    ASSERT_EQ(entries.size(), 1);
    // Entry name: day, month, four-digit year, an underscore, hours, minutes and seconds, another
    // underscore, then the log's file name.
    EXPECT_EQ(entries[0].name, "13122026_102030_upd.log");
    EXPECT_EQ(entries[0].data, QByteArray(262145, 'L'));
}

TEST_F(UpdLogTest, MovesWithinOneSecondKeepEveryLog) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    struct Move {
        QByteArray content;
        int second;
        QString entry;
    };
    // Moves in the same second get _2, _3 before the file name so no entry replaces another; a new
    // second goes back to the plain name. Each content is above the limit and differs, so the data
    // shows which move made which entry.
    const Move moves[] = {
        {QByteArray(262145, '1'), 30, "13122026_102030_upd.log"},
        {QByteArray(262200, '2'), 30, "13122026_102030_2_upd.log"},
        {QByteArray(262300, '3'), 30, "13122026_102030_3_upd.log"},
        {QByteArray(262400, '4'), 31, "13122026_102031_upd.log"},
    };
    for (const Move& m : moves) {
        clock->at.setTime(QTime(10, 20, m.second));
        fill(native, m.content);
        EXPECT_TRUE(log->write("next"));
    }
    const auto entries = zipEntries(root.native("C:\\Logs\\upd.log.zip"));
    ASSERT_EQ(entries.size(), std::size(moves));
    for (size_t i = 0; i < std::size(moves); ++i) {
        // Entries keep the order in which they were moved.
        EXPECT_EQ(entries[i].name, moves[i].entry);
        EXPECT_EQ(entries[i].data, moves[i].content) << moves[i].entry.toStdString();
    }
}

TEST_F(UpdLogTest, ReadOnlyLogIsMovedAndDeleted) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    fill(native, QByteArray(300000, 'L'));
    // A read-only log still goes into the archive and is replaced by a new file holding the next
    // line.
    ASSERT_TRUE(FileAttributes::write(native, FileAttributes::ReadOnly));
    EXPECT_TRUE(log->write("after"));
    EXPECT_EQ(readFile(native), QByteArray("2026-12-13 10:20:30 - after\r\n"));
    EXPECT_EQ(zipEntries(root.native("C:\\Logs\\upd.log.zip")).size(), 1);
}

TEST_F(UpdLogTest, AnArchiveThatCannotBeOpenedLeavesTheLogInPlace) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    for (const QByteArray& archive :
         {QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), QByteArray("no zip")}) {
        root.writeFile("C:\\Logs\\upd.log.zip", archive);
        fill(native, QByteArray(262145, 'L'));
        // The write still succeeds: the line is appended to the oversized log and the archive
        // keeps its bytes.
        EXPECT_TRUE(log->write("more"));
        EXPECT_EQ(QFileInfo(native).size(), 262145 + qsizetype(strlen("2026-12-13 10:20:30 - more\r\n")));
        EXPECT_EQ(readFile(root.native("C:\\Logs\\upd.log.zip")), archive);
    }
}

TEST_F(UpdLogTest, AFileThatCannotBeWrittenAnswersFalse) {
    const auto log = logIn("C:\\Logs\\upd.log");
    const QString native = root.native("C:\\Logs\\upd.log");
    QFile::remove(native);
    QDir().mkpath(native); // a folder where the file should be
    // A folder in the log's place makes write answer false; log lets the failure pass without
    // throwing.
    EXPECT_FALSE(log->write("lost"));
    EXPECT_NO_THROW(log->log("lost"));
    QDir().rmdir(native);
    // With the log's folder gone as well, the file cannot be made and write answers false again.
    QDir(root.native("C:\\Logs")).removeRecursively();
    EXPECT_FALSE(log->write("lost"));
}

} // namespace
