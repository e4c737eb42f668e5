/*
 * Drives clsUnPackGeneric against a test root that maps Windows paths to native ones. The fixture
 * sets up a workgroup account, a fixed temporary folder and an update-pack folder named in the
 * registry; each test then builds a pack with PackBuilder, opens it with openP and queries it.
 * Zipped packs are copied into the pack folder and their database is extracted to the temporary
 * folder, while plain databases already in that folder open in place. The tests check the query
 * answers (info, aktion, parameter, anwendung, inhalt), the item files written out, and what is
 * left on disk after closeP, terminate or destruction.
 */
#include "install/clsUnPackGeneric.h"
#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/TestRoot.h"
#include "builders/ZipContent.h"
#include "core/AppInfo.h"
#include "core/ITempFolderProvider.h"
#include "core/clsRegistry.h"
#include "core/clsZip.h"
#include "core/modCommon.h"
#include "core/modDBextractFiles.h"
#include "platform/Cause.h"
#include "platform/FileAttributes.h"
#include "platform/RuntimeError.h"
#include "support/DamagedDb.h"
#include "support/ProcessState.h"
#include "support/RecordingLog.h"
#include "support/SpyFunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Registry key under HKEY_LOCAL_MACHINE. SetUp and the folder test write its "updpack" value to
// name the update-pack folder.
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
// The folder Temp reports. Extracted databases and item files are expected under it, as the paths
// in the first test show.
const QString kTemp = QStringLiteral("C:\\Windows\\Temp");

// Temp-folder provider handed to modCommon in SetUp, so every temporary path in these tests starts
// with kTemp.
class Temp : public ITempFolderProvider {
public:
    QString tempFolder() const override { return kTemp; }
};

// Reads a whole file by native path. A file that cannot be opened reads as the marker "<missing>",
// so comparing contents also catches a vanished file without a separate exists check.
QByteArray readAll(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Collects one column of a row set as text, row by row until eof. A null row set gives an empty
// list, so a query that answers none compares equal to an empty QStringList.
QStringList column(RowSetPtr rs, const char16_t* name) {
    QStringList out;
    for (; rs && !rs->eof(); rs->moveNext())
        out << rs->value(name).toText();
    return out;
}

// Builds the pack most tests use: two info rows, the first of which gives the name that name()
// answers, and three items. Item 1 targets two products and carries actions with parameters. Item
// 2 has a file name that climbs out of any folder, and item 3 stores an empty file.
PackBuilder samplePack(const QString& updateName = QStringLiteral("Update 4711")) {
    return PackBuilder()
        .info(updateName, 3, 1, "Neue Rezepte")
        .info("Zweite Zeile", 1, 2, "", 2)
        .item({1,
               "Rezepte",
               "rez.k7d",
               QByteArray("REZ\x80\x81", 5),
               0,
               "db",
               {"lumora92", "lumora93"},
               {{"open", {{"program", "%prgnotepad%"}}},
                {"copy", {{"destination", "%uni.tmpdir%"}, {"overwrite", "true"}}},
                {"copy", {{"createfolder", "false"}}},
                {"exec", {}}}})
        .item({2, "Handbuch", "..\\..\\handbuch.pdf", QByteArray("%PDF"), 9, "", {"uni0"}, {}})
        .item({3, "Leer", "leer.txt", QByteArray(), 9, "", {"fontel11"}, {}});
}

class PackReaderTest : public ::testing::Test {
protected:
    // Each test starts from a fresh workgroup account and points the registry at C:\Packs, which
    // is made here so the reader finds an existing folder.
    void SetUp() override {
        account = DbBuilder::createWorkgroup();
        modCommon::setTempFolderProvider(temp);
        root.makeDir("C:\\Packs");
        EXPECT_TRUE(clsRegistry()
                        .WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "updpack", 1, "C:\\Packs")
                        .stored());
    }

    // Every test opens packs through this helper, so the account, password and workgroup file
    // never differ between cases.
    bool open(clsUnPackGeneric& pack, const QString& file) {
        return pack.openP(file, account.user, account.password, DbBuilder::workgroupPath());
    }

    TestRoot root;
    Account account;
    std::shared_ptr<Temp> temp = std::make_shared<Temp>();
};

} // namespace

// A zipped pack on another drive. openP copies it into the pack folder under its own name and
// extracts the database to kTemp with ".tmp" appended. Leaving the inner scope destroys the
// reader, which removes the extraction and the item files.
TEST_F(PackReaderTest, AZippedPackIsCopiedExtractedAndAnswered) {
    const QString source = samplePack().writeVrk("D:\\CD\\update\\rnv_4711.vrk");
    const QByteArray original = readAll(source);
    QString tmppath = kTemp;
    QStringList written;
    {
        clsUnPackGeneric pack;
        // The pack folder is read from the registry at construction and ends in a backslash, here
        // as in the fallback cases further down.
        EXPECT_EQ(pack.packFolder(), "C:\\Packs\\");
        EXPECT_FALSE(pack.isOpened());
        ASSERT_TRUE(open(pack, "D:\\CD\\update\\rnv_4711.vrk"));
        EXPECT_EQ(pack.FileName(), "C:\\Packs\\rnv_4711.vrk");
        EXPECT_EQ(pack.packDbPath(), "C:\\Windows\\Temp\\rnv_4711.vrk.tmp");
        EXPECT_TRUE(pack.isOpened());
        EXPECT_TRUE(pack.isCompressed());
        pack.setFileName("C:\\other.vrk"); // ignored once a name is set
        EXPECT_EQ(pack.FileName(), "C:\\Packs\\rnv_4711.vrk");

        EXPECT_EQ(pack.name(), "Update 4711");
        // info(0) lists every info row, while a nonzero id narrows the answer to that row. An id
        // with no row answers nullptr, and name(5) then answers an empty string.
        EXPECT_EQ(column(pack.info(0), u"name"), (QStringList{"Update 4711", "Zweite Zeile"}));
        EXPECT_EQ(column(pack.info(2), u"name"), QStringList{"Zweite Zeile"});
        EXPECT_EQ(pack.info(5), nullptr);
        EXPECT_EQ(pack.name(5), "");
        EXPECT_EQ(pack.info()->value(u"updversion").toInt32(), 3);

        // Actions in the order the engine runs them, each once; an action without parameter rows
        // ("exec" here) is not among them.
        EXPECT_EQ(column(pack.aktion(1), u"aktion"), (QStringList{"copy", "open"}));
        EXPECT_EQ(pack.aktion(2), nullptr);
        EXPECT_EQ(column(pack.parameter(1, "copy"), u"parameter"),
                  (QStringList{"destination", "overwrite", "createfolder"}));
        EXPECT_EQ(column(pack.parameter(1, "OPEN"), u"wert"), QStringList{"%prgnotepad%"});
        EXPECT_THROW(pack.parameter(1, "exec"), RuntimeError);

        // anwendung lists target versions; item id 0 means all items. The second argument is a
        // list of quoted target names matched without regard to case, so "LUMORA93" finds
        // lumora93.
        EXPECT_EQ(column(pack.anwendung(1), u"version"), (QStringList{"92", "93"}));
        EXPECT_EQ(column(pack.anwendung(0, "\"uni0\",\"LUMORA93\""), u"version"), (QStringList{"93", "0"}));
        EXPECT_EQ(column(pack.anwendung(1, "\"lumora93\""), u"version"), QStringList{"93"});
        EXPECT_EQ(pack.anwendung(0, "\"orbel30\""), nullptr);

        // inhalt answers one row per item and matching target, so item 1, meant for both lumora92
        // and lumora93, appears twice in the filtered list. A filter that matches nothing, or one
        // that excludes the given item, answers nullptr.
        EXPECT_EQ(column(pack.inhalt(), u"name"), (QStringList{"Rezepte", "Handbuch", "Leer"}));
        EXPECT_EQ(column(pack.inhalt(0, "\"uni0\",\"lumora92\",\"lumora93\""), u"name"),
                  (QStringList{"Rezepte", "Rezepte", "Handbuch"}));
        EXPECT_EQ(column(pack.inhalt(2), u"dateiname"), QStringList{"..\\..\\handbuch.pdf"});
        EXPECT_EQ(pack.inhalt(2, "\"uni0\""), nullptr);
        EXPECT_EQ(pack.inhalt(0, "\"orbel30\""), nullptr);

        // Item files: a free name each time, inside the folder whatever the pack's file name says.
        written << pack.inhaltFile(1, tmppath) << pack.inhaltFile(1, tmppath) << pack.inhaltFile(2, tmppath);
        // Each name is the stored name's last part, a counter, ".tmp" and the original extension.
        // Two writes of item 1 give counters 0 and 1, and "..\..\handbuch.pdf" keeps only
        // handbuch.pdf, so the file lands in kTemp.
        EXPECT_EQ(written,
                  (QStringList{"C:\\Windows\\Temp\\rez.k7d0.tmp.k7d", "C:\\Windows\\Temp\\rez.k7d1.tmp.k7d",
                               "C:\\Windows\\Temp\\handbuch.pdf0.tmp.pdf"}));
        EXPECT_EQ(readAll(root.native(written[0])), QByteArray("REZ\x80\x81", 5));
        EXPECT_EQ(pack.inhaltFile(3, tmppath), ""); // an empty stored file is no file
        // An item id with no row throws RuntimeError rather than answering an empty name.
        EXPECT_THROW(pack.inhaltFile(99, tmppath), RuntimeError);
        QString empty;
        // An empty target folder is filled in with the program folder, and the file is written
        // there.
        const QString inProgramFolder = pack.inhaltFile(2, empty);
        EXPECT_EQ(empty, AppInfo::programFolder());
        EXPECT_TRUE(inProgramFolder.startsWith(AppInfo::programFolder() + "\\handbuch.pdf"));
        written << inProgramFolder;
    }
    // Temporary files and the extracted database go; the copy and the source stay.
    for (const QString& file : written)
        EXPECT_FALSE(QFileInfo::exists(root.native(file))) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.native("C:\\Windows\\Temp\\rnv_4711.vrk.tmp")));
    EXPECT_EQ(readAll(root.native("C:\\Packs\\rnv_4711.vrk")), original);
    EXPECT_EQ(readAll(source), original);
}

// A plain database already inside the pack folder is neither copied nor extracted: packDbPath
// equals FileName, and terminate leaves the file in place.
TEST_F(PackReaderTest, APackInTheUpdatePackFolderIsOpenedInPlace) {
    const QString native = samplePack().writeDatabase("C:\\Packs\\plain.mdb");
    // The second spelling differs in case and passes through "..", so the check that the file lies
    // in the pack folder compares normalised paths.
    for (const QString& spelling :
         {QString("C:\\Packs\\plain.mdb"), QString("c:\\packs\\..\\PACKS\\plain.mdb")}) {
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, spelling)) << spelling.toStdString();
        EXPECT_FALSE(pack.isCompressed());
        EXPECT_EQ(pack.packDbPath(), pack.FileName());
        EXPECT_EQ(pack.name(), "Update 4711");
        pack.terminate();
        EXPECT_TRUE(QFileInfo::exists(native)) << spelling.toStdString();
    }
    // Neither spelling produced a copy beside the original.
    EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files), QStringList{"plain.mdb"});
}

// closeP deletes an extracted database and leaves one opened in place. When the deletion fails it
// throws, but the reader is closed all the same.
TEST_F(PackReaderTest, ClosePEndsTheDatabaseAndReportsAFailedDeletion) {
    samplePack().writeVrk("C:\\Packs\\a.vrk");
    samplePack().writeVrk("C:\\Packs\\b.vrk");
    const QString plain = samplePack().writeDatabase("C:\\Packs\\plain.mdb");
    {
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, "C:\\Packs\\a.vrk"));
        const QString extracted = root.native(pack.packDbPath());
        ASSERT_TRUE(QFileInfo::exists(extracted));
        EXPECT_NO_THROW(pack.closeP());
        EXPECT_FALSE(QFileInfo::exists(extracted));
        // For good: no query answers, and the pack does not open again.
        EXPECT_EQ(pack.info(0), nullptr);
        // A closed reader stays closed: opening the same object again fails.
        EXPECT_FALSE(open(pack, "C:\\Packs\\a.vrk"));
    }
    {
        // A database opened in place is the pack file itself: it stays.
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, "C:\\Packs\\plain.mdb"));
        EXPECT_NO_THROW(pack.closeP());
        EXPECT_TRUE(QFileInfo::exists(plain));
    }
    {
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, "C:\\Packs\\b.vrk"));
        const QString extracted = root.native(pack.packDbPath());
        // Something that cannot be deleted as a file stands where the extracted copy was.
        ASSERT_TRUE(QFile::remove(extracted));
        ASSERT_TRUE(QDir().mkpath(extracted + "/inhalt"));
        try {
            pack.closeP();
            ADD_FAILURE() << "a failed deletion reaches the caller";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 75);
        }
        EXPECT_EQ(pack.info(0), nullptr); // closed all the same
        QDir(extracted).removeRecursively();
    }
}

// A read-only source gives a copy in the pack folder without the read-only attribute, replacing an
// older read-only file of the same name. The source keeps its attribute.
TEST_F(PackReaderTest, AReadOnlyPackGivesAWritableCopy) {
    const QString source = samplePack().writeVrk("D:\\ro.vrk");
    ASSERT_TRUE(FileAttributes::write(source, FileAttributes::ReadOnly));
    // An older read-only copy of the same name is replaced.
    const QString old = root.writeFile("C:\\Packs\\ro.vrk", "old");
    FileAttributes::write(old, FileAttributes::ReadOnly);
    clsUnPackGeneric pack;
    ASSERT_TRUE(open(pack, "D:\\ro.vrk"));
    EXPECT_FALSE(*FileAttributes::read(root.native(pack.FileName())) & FileAttributes::ReadOnly);
    EXPECT_TRUE(*FileAttributes::read(source) & FileAttributes::ReadOnly);
    EXPECT_EQ(readAll(root.native("C:\\Packs\\ro.vrk")), readAll(source));
}

// Also when the name is as long as the file system takes: the second one's names are cut to fit.
TEST_F(PackReaderTest, TwoPacksOfOneNameKeepApart) {
    // A name of 255 characters cannot grow, so the second copy's stem loses two characters to make
    // room for "_2". For example, 251 p plus ".vrk" becomes 249 p plus "_2.vrk", again 255
    // characters.
    const struct Case {
        QString name;
        QString secondName;
    } cases[] = {
        {"pack.vrk", "pack_2.vrk"},
        {QString(251, u'p') + ".vrk", QString(249, u'p') + "_2.vrk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Built under a short name: the archive library's own temporary name would not fit.
        ASSERT_TRUE(QFile::rename(samplePack("Erste").writeVrk("D:\\a\\gebaut.vrk"),
                                  root.native("D:\\a\\" + c.name)));
        ASSERT_TRUE(QFile::rename(samplePack("Zweite").writeVrk("D:\\b\\gebaut.vrk"),
                                  root.native("D:\\b\\" + c.name)));
        clsUnPackGeneric first;
        clsUnPackGeneric second;
        ASSERT_TRUE(open(first, "D:\\a\\" + c.name));
        ASSERT_TRUE(open(second, "D:\\b\\" + c.name));
        EXPECT_EQ(first.FileName(), "C:\\Packs\\" + c.name);
        EXPECT_EQ(second.FileName(), "C:\\Packs\\" + c.secondName);
        // Each copy gets its own extracted database, so the two readers answer different names.
        EXPECT_NE(first.packDbPath(), second.packDbPath());
        EXPECT_EQ(first.name(), "Erste");
        EXPECT_EQ(second.name(), "Zweite");
    }
}

// A pack that fails to open leaves the reader unopened and records a cause and the file concerned
// in openFailure. Its queries answer nullptr, and the source file is left unchanged.
TEST_F(PackReaderTest, PacksThatDoNotOpen) {
    struct Case {
        const char* what;
        QString file;
        int cause; // why, as openFailure names it
    };
    root.makeDir("D:\\");
    // A valid ZIP whose only entry is not "updpack".
    writeZip(root.native("D:\\noupd.vrk"), {{"readme.txt", "x", false}});
    root.writeFile("D:\\text.vrk", "neither a ZIP archive nor a database");
    // SQLite would read an empty file as a database without tables.
    root.writeFile("D:\\leer.vrk", "");
    // A ZIP whose "updpack" entry is empty, so the extracted database file is empty.
    writeZip(root.native("D:\\leerzip.vrk"), {{"updpack", "", false}});
    const Case cases[] = {
        {"ZIP without updpack", "D:\\noupd.vrk", Cause::kNoPackEntry},
        {"neither ZIP nor database", "D:\\text.vrk", Cause::kNotADatabase},
        {"empty file", "D:\\leer.vrk", Cause::kNotADatabase},
        {"ZIP with an empty updpack", "D:\\leerzip.vrk", Cause::kNotADatabase},
        {"missing file", "D:\\missing.vrk", ENOENT},
    };
    for (const Case& c : cases) {
        const QByteArray before = readAll(root.native(c.file));
        clsUnPackGeneric pack;
        EXPECT_FALSE(open(pack, c.file)) << c.what;
        EXPECT_EQ(pack.openFailure().cause, c.cause) << c.what;
        // The pack is named, also for its database taken out into the temporary folder.
        EXPECT_EQ(pack.openFailure().file, pack.FileName()) << c.what;
        EXPECT_EQ(pack.info(), nullptr) << c.what;
        EXPECT_EQ(pack.aktion(1), nullptr) << c.what;
        pack.terminate();
        EXPECT_EQ(readAll(root.native(c.file)), before) << c.what;
    }
    clsUnPackGeneric unnamed;
    // An empty file name fails to open as well.
    EXPECT_FALSE(open(unnamed, ""));
}

// Extraction is refused when the entry inflates past its declared size or past the free space the
// query reports. No partial file, hidden or not, is left in kTemp.
TEST_F(PackReaderTest, APackDatabaseThatDoesNotFitIsNotExtracted) {
    root.makeDir("D:\\");
    const QString bomb = samplePack().writeVrk("D:\\bomb.vrk");
    setDeclaredSize(bomb, "updpack", 1000); // the pack database is larger than its entry says
    samplePack().writeVrk("D:\\fine.vrk");
    qint64 free = -1;
    // The free-space query is swapped for one that answers the local variable free, which each
    // case sets before opening. It is reset to nullptr at the end of the test.
    clsZip::setFreeSpaceQuery([&](const QString&) { return free; });
    struct Case {
        const char* what;
        QString file;
        qint64 free;
    };
    const Case cases[] = {
        {"more data than declared", "D:\\bomb.vrk", -1},
        {"larger than the free space", "D:\\fine.vrk", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        free = c.free;
        clsUnPackGeneric pack;
        EXPECT_FALSE(open(pack, c.file));
        EXPECT_EQ(pack.info(), nullptr);
        EXPECT_EQ(QDir(root.native(kTemp)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // With room enough the same pack opens.
    free = -1;
    clsUnPackGeneric pack;
    // The same fine.vrk that failed with 1000 bytes free opens once the query answers -1 again.
    EXPECT_TRUE(open(pack, "D:\\fine.vrk"));
    EXPECT_EQ(pack.name(), "Update 4711");
    clsZip::setFreeSpaceQuery(nullptr);
}

// inhaltFile keeps each name inside tmppath. Names that are empty, only a folder or a drive, a
// reserved device, or that hold characters Windows refuses fall back to "datei.tmp", whose counter
// rises with each use from 0 to 7. Names with a tab or line break, and a stored file of odd size,
// write nothing.
TEST_F(PackReaderTest, ItemFilesStayInTheFolderOrAreNotWritten) {
    PackBuilder builder = samplePack();
    const struct {
        QString dateiname;
        QString written; // empty: no file
    } cases[] = {
        {"", "datei.tmp0.tmp.tmp"},
        {".", "datei.tmp1.tmp.tmp"},
        {"docs\\..", "datei.tmp2.tmp.tmp"},
        {"C:", "datei.tmp3.tmp.tmp"},
        // Names that Windows could not give a new file.
        {"AUX.txt", "datei.tmp4.tmp.tmp"},
        {"docs\\con", "datei.tmp5.tmp.tmp"},
        {"a?b.txt", "datei.tmp6.tmp.tmp"},
        {"liesmich.txt.", "datei.tmp7.tmp.tmp"},
        {"docs\\liesmich.txt", "liesmich.txt0.tmp.txt"},
        {"x\ty.txt", ""},
        {"x\ny.txt", ""},
        {"odd.txt", ""}, // a stored file of odd size is never written whole
    };
    // Item ids from 10 upward follow the three sample items; the loop further down counts through
    // them again in the same order.
    qint32 id = 10;
    for (const auto& c : cases)
        builder.item({id++, "Datei", c.dateiname, QByteArray("Inhalt"), 9, "", {"uni0"}, {}});
    // Replaces odd.txt's stored bytes with an odd-sized value after the item is built.
    builder.sql("UPDATE updatedaten SET datei = X'410042' WHERE dateiname = 'odd.txt';");
    builder.writeDatabase("D:\\names.mdb");
    clsUnPackGeneric pack;
    ASSERT_TRUE(open(pack, "D:\\names.mdb"));
    QString tmppath = kTemp;
    id = 10;
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateiname.toStdString());
        const QString file = pack.inhaltFile(id++, tmppath);
        // An empty expected name means inhaltFile answers an empty string.
        EXPECT_EQ(file, c.written.isEmpty() ? QString() : kTemp + u'\\' + c.written);
        if (!c.written.isEmpty()) {
            EXPECT_EQ(readAll(root.native(file)), "Inhalt");
            expected << c.written;
        }
    }
    // The folder must hold exactly the files written. They are sorted without regard to case to
    // match the listing.
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(QDir(root.native(kTemp)).entryList(QDir::Files | QDir::Hidden), expected);
}

// Without the action view the reader still opens and names the pack; aktion and parameter answer
// nullptr instead of throwing.
TEST_F(PackReaderTest, APackDatabaseMissingATableAnswersNone) {
    samplePack().sql("DROP VIEW view_updatedaten_aktion_parameter;").writeDatabase("D:\\broken.mdb");
    clsUnPackGeneric pack;
    ASSERT_TRUE(open(pack, "D:\\broken.mdb"));
    EXPECT_EQ(pack.name(), "Update 4711");
    EXPECT_EQ(pack.aktion(1), nullptr);
    EXPECT_EQ(pack.parameter(1, "copy"), nullptr);
}

// A pack comes from outside: a damaged pack database, plain or zipped, answers none where it cannot
// be read, never a crash; the tables that are whole still read.
TEST_F(PackReaderTest, ADamagedPackDatabaseAnswersNone) {
    root.makeDir("D:\\");
    // Each kind of damage is tried both on a plain database and on a .vrk that zips the damaged
    // bytes.
    for (const DamagedDb& c : DamagedDb::cases()) {
        const QString plain = samplePack().writeDatabase("D:\\damaged.mdb");
        c.damage(plain);
        writeZip(root.native("D:\\damaged.vrk"), {{"updpack", readAll(plain), true}});
        for (const char* file : {"D:\\damaged.mdb", "D:\\damaged.vrk"}) {
            const std::string what = std::string(c.what) + " in " + file;
            clsUnPackGeneric pack;
            open(pack, file); // an empty or cut file may still open as a database without tables
            EXPECT_EQ(pack.name(), "") << what;
            EXPECT_EQ(pack.info(), nullptr) << what;
            EXPECT_EQ(pack.aktion(1), nullptr) << what;
            EXPECT_EQ(pack.parameter(1, "copy"), nullptr) << what;
            EXPECT_EQ(pack.anwendung(1), nullptr) << what;
            EXPECT_EQ(pack.inhalt(), nullptr) << what;
            QString tmppath = kTemp;
            // For a damaged pack inhaltFile throws RuntimeError for item 1, just as it does for an
            // unknown id.
            EXPECT_THROW(pack.inhaltFile(1, tmppath), RuntimeError) << what;
            pack.terminate();
        }
    }
    const QString plain = samplePack().writeDatabase("D:\\items.mdb");
    // Damage confined to the item table spoils only inhalt; info and the actions still read.
    DamagedDb::overTable("updatedaten").damage(plain);
    clsUnPackGeneric pack;
    ASSERT_TRUE(open(pack, "D:\\items.mdb"));
    EXPECT_EQ(pack.name(), "Update 4711");
    EXPECT_EQ(column(pack.aktion(1), u"aktion"), (QStringList{"copy", "open"}));
    EXPECT_EQ(pack.inhalt(), nullptr);
}

// A crafted pack database cannot make reading it run a function of the program, and the reader
// writes nothing into it.
TEST_F(PackReaderTest, ACraftedPackRunsNoFunctionOfTheProgram) {
    // The view built below calls spy() for every action row, and spy.calls() counts any such call
    // made while the pack is read.
    SpyFunction spy;
    const QString native =
        samplePack()
            .sql("DROP VIEW view_updatedaten_aktion_parameter;"
                 "CREATE VIEW view_updatedaten_aktion_parameter AS SELECT aktion.updatedaten_id AS "
                 "updatedaten_id, spy(aktion.aktion) AS aktion, parameter, wert FROM aktion INNER JOIN "
                 "aktion_parameter ON aktion.aktion_id = aktion_parameter.aktion_id;")
            .writeDatabase("C:\\Packs\\crafted.mdb");
    const QByteArray before = readAll(native);
    {
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, "C:\\Packs\\crafted.mdb"));
        EXPECT_EQ(pack.name(), "Update 4711");
        // The view that would call spy() answers none, so actions and parameters come back as
        // nullptr while the items still read.
        EXPECT_EQ(pack.aktion(1), nullptr);
        EXPECT_EQ(pack.parameter(1, "copy"), nullptr);
        EXPECT_EQ(column(pack.inhalt(), u"name"), (QStringList{"Rezepte", "Handbuch", "Leer"}));
        pack.terminate();
    }
    EXPECT_EQ(spy.calls(), 0);
    // The file's bytes are unchanged after reading, so the reader wrote nothing into it.
    EXPECT_EQ(readAll(native), before);
}

// A database of the older update schema is read as a pack with one info row, one item and one
// "dbimp" action with two true parameters. Its DB value picks the case: -228 and -227 read this
// way, while -229 opens but answers none.
TEST_F(PackReaderTest, AnOldUpdateDatabaseIsAPackWithOneImport) {
    // The file name carries each value without its sign.
    for (const int db : {-228, -227, -229}) {
        const QString file = QStringLiteral("D:\\legacy%1.k7d").arg(-db);
        const QString native = DbBuilder::createDatabase(
            file,
            DbBuilder::schema("updatedb-228") +
                QStringLiteral(
                    "INSERT INTO Ordinationsdaten (DB, UpdNr, readme) VALUES (%1, 'U228', 'Lies mich');")
                    .arg(db));
        clsUnPackGeneric pack;
        ASSERT_TRUE(open(pack, file));
        if (db == -229) {
            EXPECT_EQ(pack.info(), nullptr);
            EXPECT_EQ(pack.aktion(1), nullptr);
            EXPECT_EQ(pack.inhalt(), nullptr);
            continue;
        }
        const RowSetPtr info = pack.info();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->value(u"info_id").toInt64(), 1);
        EXPECT_EQ(info->value(u"name").toText(), "U228");
        EXPECT_EQ(info->value(u"beschreibung").toText(), "Lies mich");
        EXPECT_EQ(info->value(u"version").toInt64(), db);
        EXPECT_EQ(pack.name(), "U228");
        // In a legacy pack the single action hangs on item id 7, not 1.
        EXPECT_EQ(column(pack.aktion(7), u"aktion"), QStringList{"dbimp"});
        EXPECT_EQ(column(pack.parameter(7, "dbimp"), u"parameter"),
                  (QStringList{"overwritedb", "overwritefile"}));
        EXPECT_EQ(column(pack.parameter(7, "dbimp"), u"wert"), (QStringList{"true", "true"}));
        // For the filter "x" anwendung still answers versions 80 and 81, while inhalt does narrow:
        // lumora81 finds the item and lumora92 does not.
        EXPECT_EQ(column(pack.anwendung(0, "\"x\""), u"version"), (QStringList{"80", "81"}));
        EXPECT_EQ(column(pack.inhalt(0, "\"lumora81\""), u"dateiname"), QStringList{"U228.k7d"});
        EXPECT_EQ(column(pack.inhalt(), u"typ"), QStringList{"0"});
        EXPECT_EQ(pack.inhalt(0, "\"lumora92\""), nullptr);
        QString tmppath = kTemp;
        const QString item = pack.inhaltFile(1, tmppath);
        ASSERT_FALSE(item.isEmpty());
        // The single item's file has the same content as the copied legacy database itself.
        EXPECT_EQ(readAll(root.native(item)), readAll(root.native(pack.FileName())));
    }
}

// The update-pack folder is made when only its last level is missing. A deeper missing path writes
// one log line and falls back to the program folder, and an empty registry value falls back as
// well.
TEST_F(PackReaderTest, AnUpdatePackFolderThatCannotBeMadeFallsBackToTheProgramFolder) {
    EXPECT_TRUE(clsRegistry()
                    .WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "updpack", 1, "C:\\Neu\\Tief")
                    .stored());
    auto log = std::make_shared<RecordingLog>();
    clsUnPackGeneric deep(log);
    EXPECT_EQ(deep.packFolder(), AppInfo::programFolder() + "\\");
    EXPECT_EQ(log->lines.size(), 1);
    EXPECT_TRUE(
        clsRegistry().WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "updpack", 1, "C:\\Neu").stored());
    clsUnPackGeneric oneLevel;
    EXPECT_EQ(oneLevel.packFolder(), "C:\\Neu\\");
    EXPECT_TRUE(QFileInfo(root.native("C:\\Neu")).isDir());
    EXPECT_TRUE(
        clsRegistry().WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, kKey, "updpack", 1, "").stored());
    EXPECT_EQ(clsUnPackGeneric().packFolder(), AppInfo::programFolder() + "\\");
}

// A pack on a CD is read from the file that the reader opens there, and only where that file is one
// of the CD: a link on the CD that leads off it (to the host, to C:, even into the update-pack
// folder) or nowhere is left out with a line in the text log, and nothing is copied.
TEST_F(PackReaderTest, APackOnACdIsReadOnlyWhereTheFileOpenedThereIsOneOfTheCd) {
    // Environment variable naming the CD drives; it is set further down to the native CD folder.
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir place; // the CD and a host folder, outside the root
    const QString cd = place.filePath("cd");
    const QString host = place.filePath("host");
    // A pack built on C: and moved to a native path anywhere.
    const auto packAt = [](const QString& update, const QString& native) {
        const QString built = samplePack(update).writeVrk("C:\\u\\gebaut.vrk");
        QDir().mkpath(QFileInfo(native).path());
        ASSERT_TRUE(QFile::rename(built, native)) << native.toStdString();
    };
    packAt("Von der CD", cd + "/Update/cd.vrk");
    packAt("Von der CD, verwiesen", cd + "/Anderes/anderes.vrk");
    packAt("Vom Rechner", host + "/host.vrk");
    packAt("Vom Rechner, Ordner", host + "/Update/cd.vrk");
    samplePack("Von C").writeVrk("C:\\u\\c.vrk");
    samplePack("Im Pack-Ordner").writeVrk("C:\\Packs\\liegt.vrk");
    // Links on the CD: one to another pack of the CD, one to a host file, one to C:, one into the
    // pack folder and one to a missing file. A folder on the CD also links to a host folder.
    ASSERT_TRUE(QFile::link(cd + "/Anderes/anderes.vrk", cd + "/Update/verwiesen.vrk"));
    ASSERT_TRUE(QFile::link(host + "/host.vrk", cd + "/Update/host.vrk"));
    ASSERT_TRUE(QFile::link(root.native("C:\\u\\c.vrk"), cd + "/Update/c.vrk"));
    ASSERT_TRUE(QFile::link(root.native("C:\\Packs\\liegt.vrk"), cd + "/Update/liegt.vrk"));
    ASSERT_TRUE(QFile::link(cd + "/Update/fehlt.vrk", cd + "/Update/nirgends.vrk"));
    ASSERT_TRUE(QFile::link(host + "/Update", cd + "/Hinaus"));
    cdDrives.set(QFile::encodeName(cd));
    struct Case {
        const char* what;
        QString file;
        QString name; // the opened pack's; empty: it does not open
        bool offTheCd;
        QString copy = ""; // made in the update-pack folder
    };
    const Case cases[] = {
        {"a pack of the CD", "D:\\Update\\cd.vrk", "Von der CD", false, "cd.vrk"},
        {"the same by its native path", cd + "/Update/cd.vrk", "Von der CD", false, "cd.vrk"},
        {"a link to a pack of the CD", "D:\\Update\\verwiesen.vrk", "Von der CD, verwiesen", false,
         "verwiesen.vrk"},
        {"a link to a host pack", "D:\\Update\\host.vrk", "", true},
        {"the same by its native path", cd + "/Update/host.vrk", "", true},
        {"a link to a pack on C:", "D:\\Update\\c.vrk", "", true},
        {"a link to a pack in the update-pack folder", "D:\\Update\\liegt.vrk", "", true},
        {"a folder of the CD that is a link to a host folder", "D:\\Hinaus\\cd.vrk", "", true},
        {"a link that leads nowhere", "D:\\Update\\nirgends.vrk", "", true},
        {"a missing pack", "D:\\Update\\fehlt.vrk", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<RecordingLog>();
        {
            clsUnPackGeneric pack(log);
            // A case opens exactly when it expects a pack name.
            EXPECT_EQ(open(pack, c.file), !c.name.isEmpty());
            EXPECT_EQ(pack.name(), c.name);
            EXPECT_EQ(pack.leadsOffTheCd(), c.offTheCd);
            EXPECT_EQ(pack.leadsOffTheCd(), c.offTheCd); // logged once
        }
        const QString line = "TS - clsUnPackGeneric: \"" + c.file + "\" leads off the CD, left out";
        // The log holds one line, quoting the file as given, for each case that leads off the CD,
        // and none otherwise.
        EXPECT_EQ(log->lines.filter("leads off the CD"), c.offTheCd ? QStringList{line} : QStringList());
        // liegt.vrk was placed in the pack folder during setup. A case may add only its own copy,
        // which is removed afterwards so the next case starts from the same listing.
        QStringList copies{"liegt.vrk"};
        if (!c.copy.isEmpty())
            copies << c.copy;
        copies.sort();
        EXPECT_EQ(QDir(root.native("C:\\Packs")).entryList(QDir::Files | QDir::Hidden, QDir::Name), copies);
        if (!c.copy.isEmpty())
            QFile::remove(root.native("C:\\Packs\\" + c.copy));
    }
}
