#include "support/FullDisk.h"
#include "AppFixture.h"
#include "builders/PackBuilder.h"
#include "builders/UpdDbBuilder.h"
#include "core/DbAccount.h"
#include "core/clsUpdLog.h"
#include "db/Connection.h"
#include "install/clsUnPackGeneric.h"
#include "platform/Cause.h"
#include "platform/InstanceLock.h"
#include "platform/InternetAvailability.h"
#include "platform/MachineRoot.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsProductInterface.h"
#include "products/clsTalvoProduct.h"
#include "support/HttpTestServer.h"
#include "support/SmallTmpfs.h"
#include "ui/Forms.h"
#include "ui/PictureButton.h"
#include "ui/frmCD.h"
#include "ui/frmInet.h"
#include "ui/frmInstall.h"
#include "ui/frmStartStandAlone.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <functional>

namespace {

QByteArray readFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A full disk met by the assembled program: its own file writes meet FullDisk (or, as root, a small
// tmpfs filled up); SQLite's writes meet the page limit set on the connection the program holds.
class FullDiskTest : public AppFixture {
protected:
    void end() {
        modMain::endProgram();
        pump();
        modMain::shutdown();
    }

    // The program's first window after a start, when it is shown.
    static QWidget* shownWindow() {
        for (QWidget* w : std::initializer_list<QWidget*>{Forms::find<frmStartStandAlone>(),
                                                          Forms::find<frmCD>(), Forms::find<frmInstall>()}) {
            if (w && w->isVisible())
                return w;
        }
        return nullptr;
    }

    QStringList filesIn(const QString& windowsFolder) const {
        return QDir(root.native(windowsFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// Whatever the disk still takes, the program starts and shows its first window: the single-instance
// lock needs no space, and the lock file, the animation files and the text log are written as far
// as they can be. A started instance still keeps a second one out.
TEST_F(FullDiskTest, WhateverTheDiskTakesTheProgramStartsAndKeepsASecondStartOut) {
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    const struct Case {
        const char* what;
        qint64 left;
        QString where;
        QString logLine; // expected in the text log; empty: none can be written
    } cases[] = {
        {"a full disk", 0, "", ""},
        {"no room for the lock's number", 0, "TalvoUpdate.lock",
         "Instanz-Sperre ohne Prozessnummer: write \"" + lockFile + "\": " + Cause::text(ENOSPC)},
        {"48 KiB left", 48 * 1024, "", "modeselected = "},
    };
    for (const Case& c : cases) {
        for (const QStringList& args : {QStringList{}, QStringList{"/cd"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + args.join(' ').toStdString());
            QFile::remove(lockFile);
            FullDisk disk(c.left, c.where);
            ASSERT_TRUE(modMain::Main(args));
            pump();
            QWidget* window = shownWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->objectName(), args.isEmpty() ? "frmStartStandAlone" : "frmCD");
            if (!c.logLine.isEmpty()) {
                EXPECT_TRUE(logText().contains(c.logLine)) << logText().right(2000).toStdString();
            }
            // A second instance is stopped while this one runs.
            InstanceLock second(lockFile);
            EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
            end();
            EXPECT_EQ(second.tryTake(), InstanceLock::Result::Taken);
        }
    }
}

// A lock file that cannot be written at all (a folder in its place) costs the process number, not
// the rule: the program runs, its log says why, and a second start is still kept out. (A lock that
// cannot be tested at all, where the machine's folder cannot be read, is tried with real processes in
// SingleInstanceTest.)
TEST_F(FullDiskTest, ALockFileThatCannotBeWrittenLetsTheProgramRunAndSaysWhy) {
    const QString lockFile = root.dir() + "/TalvoUpdate.lock";
    ASSERT_TRUE(QDir().mkpath(lockFile));
    ASSERT_TRUE(modMain::Main({}));
    pump();
    ASSERT_NE(shownWindow(), nullptr);
    EXPECT_TRUE(logText().contains("Instanz-Sperre ohne Prozessnummer: open \"" + lockFile +
                                   "\": " + Cause::text(EISDIR)));
    EXPECT_FALSE(logText().contains("Beenden => Es läuft bereits eine Instanz"));
    InstanceLock second(lockFile);
    EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
}

// An animation file that the disk took only in part is not left cut (a cut one would never be
// written again, being present): it is missing, and the next start writes it whole.
TEST_F(FullDiskTest, AStartAfterACutAnimationFileWritesItWhole) {
    const QString folder = "C:\\Programme\\TalvoUpdate";
    {
        FullDisk disk(28672, "fm.tmp");
        ASSERT_TRUE(modMain::Main({}));
        pump();
        ASSERT_NE(shownWindow(), nullptr);
        end();
        EXPECT_GT(disk.refused(), 0);
    }
    EXPECT_EQ(readFile(root.native(folder + "\\fm.tmp")), "<missing>");
    EXPECT_EQ(readFile(root.native(folder + "\\ff.tmp")), modRes::videoResource(101));
    EXPECT_FALSE(filesIn(folder).join(' ').contains("fm.tmp")) << filesIn(folder).join(' ').toStdString();
    EXPECT_FALSE(logText().contains("avi-file filemove"));
    ASSERT_TRUE(modMain::Main({}));
    pump();
    EXPECT_EQ(readFile(root.native(folder + "\\fm.tmp")), modRes::videoResource(102));
    EXPECT_TRUE(logText().contains("avi-file filemove ausgepackt nach: C:\\Programme\\TalvoUpdate\\fm.tmp"));
}

// A line that the disk takes only in part is not written at all: when space returns, the log goes on
// at the start of a line.
TEST_F(FullDiskTest, TheTextLogKeepsWholeLinesWhenTheDiskFills) {
    ASSERT_TRUE(modMain::Main({}));
    pump();
    const std::shared_ptr<clsUpdLog> logger = modMain::logger();
    ASSERT_NE(logger, nullptr);
    const QString cut = "Diese Zeile passt nicht mehr ganz auf den Datenträger " + QString(30, u'.');
    {
        FullDisk disk(31, ".log");
        EXPECT_FALSE(logger->write(cut));
        EXPECT_FALSE(logger->write(cut.left(5)));
    }
    // A registry trace is one line, written whole or not at all: neither its first part nor the value
    // alone is left, whichever of them the disk would have taken.
    const QString first = AppInfo::title() + ".ReadRegistry(" +
                          QString::number(clsRegistry::HKEY_LOCAL_MACHINE) + ", " + key + ", ";
    for (const auto& [left, name] : {std::pair{qint64(22 + first.size() + 6), QString("lng")},
                                     std::pair{qint64(20), QString("fehlt")}}) {
        const qsizetype before = logText().size();
        FullDisk disk(left, ".log");
        reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name, logger.get());
        EXPECT_EQ(logText().size(), before) << logText().right(200).toStdString();
    }
    logger->log("wieder Platz");
    const QStringList lines = logText().split("\r\n");
    EXPECT_FALSE(logText().contains(cut.left(20))) << logText().right(500).toStdString();
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - ");
    for (const QString& line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(" - wieder Platz")) << lines[lines.size() - 2].toStdString();
}

// A pack that cannot be copied into the update-pack folder, or whose database cannot be taken out into
// the temporary folder, is not called a file without an update: the message names the step and the
// system's cause in the program's language, and the text log names them too.
TEST_F(FullDiskTest, APackThatCannotBeCopiedOrOpenedForLackOfSpaceSaysSo) {
    insertUpdateCd("Von CD");
    const struct Case {
        const char* what;
        QString where;
        qint16 language;
        QString message;
        QString logLine;
    } cases[] = {
        {"the copy", "/drive_c/Programme/TalvoUpdate/.a.vrk.", 1,
         "Folgendes Update-Pack konnte nicht in den Update-Pack-Ordner kopiert "
         "werden:\r\n\r\nD:\\Packs\\a.vrk"
         "\r\n\r\nUrsache: \"C:\\Programme\\TalvoUpdate\": Auf dem Datenträger ist kein Speicherplatz mehr "
         "frei.",
         "clsUnPackGeneric.openP(): copy of \"D:\\Packs\\a.vrk\" into \"C:\\Programme\\TalvoUpdate\\\" "
         "failed: " +
             Cause::text(ENOSPC)},
        {"the copy, in English", "/drive_c/Programme/TalvoUpdate/.a.vrk.", 2,
         "This update pack could not be copied into the update pack folder:\r\n\r\nD:\\Packs\\a.vrk"
         "\r\n\r\nCause: \"C:\\Programme\\TalvoUpdate\": There is no space left on the device.",
         "clsUnPackGeneric.openP(): copy of \"D:\\Packs\\a.vrk\" into"},
        {"opening", "/drive_c/Windows/Temp/", 1,
         "Folgendes Update-Pack konnte nicht geöffnet werden, weil seine Daten nicht in den temporären "
         "Ordner "
         "geschrieben werden konnten:\r\n\r\nC:\\Programme\\TalvoUpdate\\a.vrk"
         "\r\n\r\nUrsache: \"C:\\Windows\\Temp\": Auf dem Datenträger ist kein Speicherplatz mehr frei.",
         "clsUnPackGeneric.openP(): extracting \"updpack\" of \"C:\\Programme\\TalvoUpdate\\a.vrk\" to "
         "\"C:\\Windows\\Temp\\a.vrk.tmp\" failed: " +
             Cause::text(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "lng", 4, c.language).stored());
        messages.clear();
        FullDisk disk(0, c.where);
        ASSERT_TRUE(modMain::Main({"/cd"}));
        pump();
        ASSERT_GE(messages.size(), 2) << messages.join('\n').toStdString();
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(messages[1], modRes::langText(5904));
        EXPECT_TRUE(logText().contains(c.logLine)) << logText().right(2000).toStdString();
        // Nothing of the failed copy or extraction is left behind.
        EXPECT_EQ(filesIn("C:\\Windows\\Temp"), QStringList{});
        end();
        EXPECT_FALSE(filesIn("C:\\Programme\\TalvoUpdate").join(' ').contains("a.vrk."));
        QFile::remove(root.native("C:\\Programme\\TalvoUpdate\\a.vrk"));
    }
    cdDrives.unset();
}

// An import that meets a full disk at any point ends on the failure page with the product database
// as it was, or installs whole where there is room; the log names the full disk, never the rollback.
TEST_F(FullDiskTest, AnImportMeetingAFullDiskLeavesTheProductDatabaseAsItWas) {
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    // An update of some hundred substances: they fill pages of their own, and fewer than 2000 rows
    // are counted, so that no batch is committed before the end.
    const QString k7d = "C:\\u\\gross.k7d";
    {
        UpdDbBuilder upd(k7d, 235);
        upd.meta("Gross", "Viele Substanzen", qint16(1));
        upd.substanceCategory(1, "Organe", 0);
        for (qint32 n = 100; n < 700; ++n)
            upd.substance(n, QStringLiteral("Substanz %1 ").arg(n) + QString(30, u'x'), {1});
    }
    const QString vrk = "C:\\u\\gross.vrk";
    PackBuilder()
        .info("Gross")
        .item({1,
               "Substanzen",
               "gross.k7d",
               readFile(root.native(k7d)),
               0,
               "",
               {"lumora111"},
               {{"dbimp", {{"overwritedb", "True"}, {"overwritefile", "True"}}}}})
        .writeVrk(vrk);
    const QString product = root.native("C:\\Lumora\\Daten\\k7.mdb");
    const QByteArray original = readFile(product);

    // The product database's content, table by table, and its integrity.
    const auto content = [&] {
        auto db = SqliteHandle::open(product, SqliteHandle::Access::ReadOnly);
        QStringList rows;
        SqliteHandle::Statement check(*db, "PRAGMA integrity_check");
        check.step();
        rows << "integrity: " + db->readRaw(check.get(), 0).toText();
        SqliteHandle::Statement tables(*db,
                                       "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        QStringList names;
        while (tables.step())
            names << db->readRaw(tables.get(), 0).toText();
        for (const QString& table : names) {
            SqliteHandle::Statement all(*db, "SELECT * FROM " + SqliteHandle::quoteName(table));
            while (all.step()) {
                QString row = table + ':';
                for (int i = 0; i < all.columnCount(); ++i) {
                    const Value v = db->readRaw(all.get(), i);
                    row += u'|' + (v.isNull() ? QStringLiteral("<null>") : v.toText());
                }
                rows << row;
            }
        }
        return rows;
    };
    const QStringList before = content();
    ASSERT_EQ(before.first(), "integrity: ok");
    int pagesBefore = 0;
    {
        auto db = SqliteHandle::open(product, SqliteHandle::Access::ReadOnly);
        SqliteHandle::Statement count(*db, "PRAGMA page_count");
        count.step();
        pagesBefore = int(db->readRaw(count.get(), 0).toInt64());
    }

    // Runs the import with `pages` more pages allowed; answers the page it ended on.
    const auto importWith = [&](int pages) {
        EXPECT_TRUE(modMain::Main({vrk}));
        pump();
        const auto lumora = modMain::products()->productInterface("lumora", 111);
        EXPECT_NE(lumora, nullptr);
        const std::shared_ptr<SqliteHandle> handle = lumora->db()->db()->cn()->handle();
        handle->run(QStringLiteral("PRAGMA max_page_count = %1").arg(pagesBefore + pages));
        frmInstall* install = Forms::find<frmInstall>();
        EXPECT_NE(install, nullptr);
        emit install->picNext->clicked();
        const int page = install->currentFrame();
        end();
        return page;
    };

    bool failedOnce = false;
    for (int pages = 0;; pages += 2) {
        SCOPED_TRACE(pages);
        const QString logBefore = logText();
        const int page = importWith(pages);
        const QString log = logText().mid(logBefore.size());
        EXPECT_FALSE(log.contains("rollback")) << log.toStdString();
        if (page == 3) {
            EXPECT_EQ(content().first(), "integrity: ok");
            EXPECT_GT(content().size(), before.size() + 600);
            break;
        }
        ASSERT_EQ(page, 4);
        failedOnce = true;
        EXPECT_TRUE(
            log.contains("runtime error #-2147467259: \"C:\\Lumora\\Daten\\k7.mdb\": " + Cause::text(ENOSPC)))
            << log.toStdString();
        EXPECT_EQ(content(), before);
        ASSERT_LT(pages, 400) << "the import never fitted";
        QFile restore(product);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(original);
    }
    EXPECT_TRUE(failedOnce);
}

// An item's file that the temporary folder cannot take ends the installation with run-time error 75,
// its number and text kept; its log line adds the system's cause, and no part of the file stays.
TEST_F(FullDiskTest, AnItemFileThatCannotBeWrittenKeepsError75AndNamesItsCause) {
    PackBuilder()
        .info("Datei")
        .item({1,
               "Datei",
               "datei.txt",
               QByteArray(5000, 'd'),
               9,
               "",
               {"uni0"},
               {{"copy", {{"destination", "C:\\Ziel"}, {"overwrite", "True"}}}}})
        .writeVrk("C:\\u\\datei.vrk");
    FullDisk disk(1000, "datei.txt");
    ASSERT_TRUE(modMain::Main({"C:\\u\\datei.vrk"}));
    pump();
    frmInstall* install = Forms::find<frmInstall>();
    ASSERT_NE(install, nullptr);
    emit install->picNext->clicked();
    EXPECT_EQ(install->currentFrame(), 4);
    EXPECT_EQ(install->lblErrNr->text(), "10:");
    EXPECT_TRUE(logText().contains("execute() runtime error #75: Path/File access error: "
                                   "C:\\Windows\\Temp\\datei.txt0.tmp.txt (" +
                                   Cause::text(ENOSPC) + ")"))
        << logText().right(2000).toStdString();
    EXPECT_FALSE(filesIn("C:\\Windows\\Temp").join(' ').contains("datei.txt"))
        << filesIn("C:\\Windows\\Temp").join(' ').toStdString();
}

// Answers the availability test: always online.
class Online : public InternetAvailability {
public:
    bool available(const QString&, const QUrl&, int) override { return true; }
};

// A downloaded pack that cannot be written is this computer's failure, not the server's: the error
// page (its number stays) says that the pack could not be saved here and names the cause, and the log
// names the file and why. Nothing of the cut pack stays to be taken for a whole one.
TEST_F(FullDiskTest, ADownloadThatCannotBeWrittenNamesItsLocalCauseAndLeavesNothing) {
    HttpTestServer server;
    InternetAvailability::setInstance(std::make_shared<Online>());
    root.makeDir("C:\\Updates");
    for (const auto& [name, value] :
         std::initializer_list<std::pair<QString, QString>>{{"server", server.server()},
                                                            {"protocol", "4"},
                                                            {"avail", "avail"},
                                                            {"getupdlst", "list?ai=%availableInterfaces%"},
                                                            {"getupd", "pack%updid%"},
                                                            {"timeout", "30000"},
                                                            {"updpack", "C:\\Updates"}})
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, name, 1, value).stored());
    const auto withDigest = [](HttpTestAnswer answer) {
        answer.digest = HttpTestAnswer::Digest::Right;
        return answer;
    };
    const QString built = PackBuilder()
                              .info("Eins")
                              .item({1, "Datei", "eins.txt", QByteArray(20000, 'e'), 9, "", {"uni0"}, {}})
                              .writeVrk("C:\\u\\eins.vrk");
    const QByteArray pack = readFile(built);
    const QByteArray list = "id=1###name=Eins###info=Kurz###size=" + QByteArray::number(pack.size()) +
                            "###readme_url=x###filename=eins.vrk###filemd5=" +
                            QCryptographicHash::hash(pack, QCryptographicHash::Md5).toHex() + "###lng=1###";
    server.answer("/avail", withDigest(HttpTestAnswer::text("true")));
    HttpTestAnswer listAnswer = withDigest(HttpTestAnswer::text(list));
    listAnswer.zContentLength = true;
    server.answer("/list", listAnswer);
    server.answer("/pack1", withDigest(HttpTestAnswer::text(pack)));

    FullDisk disk(pack.size() / 2, "/drive_c/Windows/Temp/");
    ASSERT_TRUE(modMain::Main({"/updatecheck"}));
    pump();
    frmInet* inet = Forms::find<frmInet>();
    ASSERT_NE(inet, nullptr);
    ASSERT_EQ(inet->currentFrame(), 2);
    inet->cmdNext_Click();
    pump();
    EXPECT_EQ(inet->currentFrame(), 4);
    EXPECT_EQ(inet->lblErrNr->text(), "500");
    EXPECT_EQ(
        inet->lblErrTxt->text(),
        "Folgendes Update-Pack konnte auf diesem Computer nicht gespeichert werden:\r\n\r\n"
        "C:\\Windows\\Temp\\eins.vrk\r\n\r\nUrsache: \"C:\\Windows\\Temp\": Auf dem Datenträger ist kein "
        "Speicherplatz mehr frei.");
    EXPECT_EQ(Forms::find<frmInstall>() ? Forms::find<frmInstall>()->UpdatePackCount() : 0, 0);
    EXPECT_TRUE(logText().contains("clsWispClient.SaveUpdateItem() C:\\Windows\\Temp\\eins.vrk konnte nicht "
                                   "geschrieben werden: " +
                                   Cause::text(ENOSPC)))
        << logText().right(2000).toStdString();
    EXPECT_EQ(filesIn("C:\\Windows\\Temp"), QStringList{});
    end();
    InternetAvailability::setInstance(nullptr);
}

// The same start on a real file system that is full, as far as a test may make one (root only).
TEST_F(FullDiskTest, OnARealFullDiskTheProgramStartsAndWritesNoFileCut) {
    SmallTmpfs disk(4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small tmpfs of its own: " << disk.whyNot().toStdString();
    {
        TestRoot small(disk.path() + "/root");
        ProductsBuilder::installProgram(small);
        const QString folder = small.native("C:\\Programme\\TalvoUpdate");
        for (const qint64 left : {qint64(48 * 1024), qint64(40 * 1024), qint64(0)}) {
            SCOPED_TRACE(left);
            QFile::remove(folder + "/ff.tmp");
            QFile::remove(folder + "/fm.tmp");
            ASSERT_TRUE(disk.fillUntil(left));
            ASSERT_TRUE(modMain::Main({}));
            pump();
            EXPECT_NE(Forms::find<frmStartStandAlone>(), nullptr);
            EXPECT_TRUE(Forms::find<frmStartStandAlone>() && Forms::find<frmStartStandAlone>()->isVisible());
            InstanceLock second(small.dir() + "/TalvoUpdate.lock");
            EXPECT_EQ(second.tryTake(), InstanceLock::Result::HeldByAnother);
            end();
            // Each clip is there whole or not at all.
            for (const auto& [file, id] : {std::pair{"/ff.tmp", 101}, std::pair{"/fm.tmp", 102}}) {
                const QByteArray written = readFile(folder + file);
                EXPECT_TRUE(written == "<missing>" || written == modRes::videoResource(id))
                    << file << written.size();
            }
            // Every line of the log is whole.
            const QByteArray log = readFile(folder + "/Novatrix.log");
            EXPECT_TRUE(log.isEmpty() || log == "<missing>" || log.endsWith("\r\n"))
                << log.right(200).constData();
            disk.empty();
        }
        // Once space returns, a start writes the clips whole.
        ASSERT_TRUE(modMain::Main({}));
        pump();
        end();
        EXPECT_EQ(readFile(folder + "/ff.tmp"), modRes::videoResource(101));
        EXPECT_EQ(readFile(folder + "/fm.tmp"), modRes::videoResource(102));
    }
    MachineRoot::setRootDir(root.dir());
}

} // namespace
