#include "builders/DbBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/clsRegistry.h"
#include "db/Account.h"
#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/IniFile.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsTalvoProduct.h"
#include "support/DamagedDb.h"
#include "support/OddFiles.h"
#include "support/RecordingLog.h"
#include "support/WatchedProcess.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <new>

#include <gtest/gtest.h>

namespace {

constexpr qint32 HKCU = clsRegistry::HKEY_CURRENT_USER;
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;

// A machine with the program installed, a log, and the product registry.
struct Machine {
    TestRoot root;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    clsTalvoProduct products;

    Machine() {
        ProductsBuilder::installProgram(root);
        products.setLog_obj(log);
    }
    std::shared_ptr<clsProductInterface> lumora() { return products.productInterface("lumora", 0); }
    qsizetype lines(const char* text) const { return log->lines.filter(QString::fromUtf8(text)).size(); }
};

} // namespace

TEST(LumoraEditions, SchemaAndProgramVersionPickTheEdition) {
    struct Case {
        int schema;
        quint16 minor, revision; // version 3.minor.0.revision
        const char* name;        // nullptr: no edition
        const char* fullname;
    };
    const Case cases[] = {
        {235, 11, 8, "lumora111", "Lumora Classic 11.1"},
        {235, 12, 0, "lumora111", "Lumora Classic 11.1"},
        {235, 11, 7, nullptr, nullptr},
        {235, 10, 5, nullptr, nullptr}, // the program file of 11.0 with the database of 11.1
        {234, 10, 5, "lumora110", "Lumora Classic 11.0"},
        {234, 10, 4, nullptr, nullptr},
        {234, 11, 8, "lumora110", "Lumora Classic 11.0"},
        {228, 2, 5000, "lumora80", "Lumora Classic 8.0"}, // 300025000 rounds to 30002
        {228, 3, 0, "lumora81", "Lumora Classic 8.1"},
        {228, 3, 5000, nullptr, nullptr}, // 300035000 rounds to 30004
        {228, 4, 0, nullptr, nullptr},
        {230, 5, 0, "lumora91", "Lumora Classic 9.1"},
        {230, 5, 5000, nullptr, nullptr}, // 300055000 rounds to 30006
        {230, 4, 0, nullptr, nullptr},
        {229, 4, 5000, "lumora90", "Lumora Classic 9.0"}, // 300045000 rounds to 30004
        {229, 4, 0, "lumora90", "Lumora Classic 9.0"},
        {229, 4, 5001, nullptr, nullptr},
        {229, 3, 0, nullptr, nullptr},
        // 9.2: its early builds belong to the class of 9.0, the later ones to a class of their own.
        {231, 5, 9999, nullptr, nullptr},
        {231, 6, 0, "lumora92", "Lumora Classic 9.2"},
        {231, 6, 9, "lumora92", "Lumora Classic 9.2"},
        {231, 6, 10, "lumora92", "Lumora Classic 9.2"},
        {231, 8, 27, "lumora92", "Lumora Classic 9.2"},
        {232, 7, 14, nullptr, nullptr},
        {232, 7, 15, "lumora93", "Lumora Classic 9.3"},
        {233, 8, 26, nullptr, nullptr},
        {233, 8, 27, "lumora100", "Lumora Classic 10.0"},
        {233, 11, 8, "lumora100", "Lumora Classic 10.0"},
    };
    for (const Case& c : cases) {
        Machine m;
        ProductsBuilder::installLumora(m.root, c.schema, 3, c.minor, 0, c.revision);
        const auto lumora = m.lumora();
        if (!c.name) {
            EXPECT_EQ(lumora, nullptr) << c.schema << " 3." << c.minor << ".0." << c.revision;
            EXPECT_EQ(m.lines("LoadINI failed") + m.lines("openDB failed"), 0)
                << "a mismatch is dropped without a log line";
            continue;
        }
        ASSERT_NE(lumora, nullptr) << c.name;
        EXPECT_EQ(lumora->name(), c.name);
        EXPECT_EQ(lumora->name(false), "lumora");
        EXPECT_EQ(lumora->fullname(), c.fullname);
        EXPECT_EQ(lumora->fullname(false), "Lumora Classic");
        EXPECT_EQ(lumora->db()->version(), c.schema);
        EXPECT_EQ(lumora->setting("syspath"), "C:\\Lumora\\");
        EXPECT_EQ(lumora->setting("DBPath"), "C:\\Lumora\\Daten\\");
        EXPECT_EQ(lumora->db()->dateiname(), "C:\\Lumora\\Daten\\k7.mdb");
        EXPECT_EQ(lumora->db()->subPfad(), "C:\\Lumora\\Substanzen\\");
        EXPECT_EQ(lumora->db()->rezPfad(), "C:\\Lumora\\Rezepte\\");
        // 8.0 and 8.1 keep no language.
        EXPECT_EQ(lumora->setting("lng"), c.schema == 228 ? "" : "1");
        EXPECT_TRUE(m.products.availableInterfaces().contains(QString::fromLatin1(c.name)));
        lumora->setSetting("exename", "x");
        EXPECT_EQ(lumora->setting("exename"), "") << "a write adds no key";
        EXPECT_EQ(m.lines("clsLumora111.Init()"), 1);
    }
}

// Of the two classes of 9.2, the early builds' reads its settings from the machine's hive, the
// later builds' from the user's.
TEST(LumoraEditions, TheTwoClassesOf92) {
    struct Case {
        quint16 revision;
        const char* bkpath;
    };
    const Case cases[] = {{0, "C:\\Maschine\\"}, {9, "C:\\Maschine\\"}, {10, "C:\\Benutzer\\"}};
    for (const Case& c : cases) {
        Machine m;
        ProductsBuilder::installLumora(m.root, 231, 3, 6, 0, c.revision);
        const clsRegistry reg;
        EXPECT_TRUE(
            reg.WriteRegistry(HKLM, "Software\\TalvoSysteme\\Lumora\\General", "BKPATH", 1, "C:\\Maschine\\")
                .stored());
        EXPECT_TRUE(
            reg.WriteRegistry(HKCU, "Software\\TalvoSysteme\\Lumora\\General", "BKPATH", 1, "C:\\Benutzer\\")
                .stored());
        const auto lumora = m.lumora();
        ASSERT_NE(lumora, nullptr) << c.revision;
        EXPECT_EQ(lumora->version(), 92);
        EXPECT_EQ(lumora->setting("bkpath"), c.bkpath) << c.revision;
        EXPECT_EQ(lumora->db()->typ(), "Lumora 9.2");
        EXPECT_EQ(m.lines(c.revision < 10 ? "clsLumora9.Init()" : "clsLumora92a.Init()"), 1);
    }
}

TEST(LumoraEditions, RegistryValuesAndLanguage) {
    Machine m;
    ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
    const clsRegistry reg;
    EXPECT_TRUE(
        reg.WriteRegistry(HKCU, "Software\\TalvoSysteme\\Lumora\\General", "BKPATH", 1, "C:\\Sicherung\\")
            .stored());
    EXPECT_TRUE(reg.WriteRegistry(HKCU, "Software\\TalvoSysteme\\General", "EBPATH", 1, "C:\\EB\\").stored());
    EXPECT_TRUE(
        reg.WriteRegistry(HKLM, "Software\\TalvoSysteme\\Lumora\\General", "CTPATH", 1, "C:\\nur-HKLM\\")
            .stored());
    const auto lumora = m.lumora();
    ASSERT_NE(lumora, nullptr);
    EXPECT_EQ(lumora->setting("bkpath"), "C:\\Sicherung\\");
    EXPECT_EQ(lumora->setting("ebpath"), "C:\\EB\\");
    EXPECT_EQ(lumora->setting("ctpath"), "") << "the later editions read the user's hive";
    EXPECT_EQ(lumora->setting("reset"), "");
}

TEST(LumoraEditions, LanguageOfTheProductDatabase) {
    struct Case {
        const char* update; // applied to Ordinationsdaten
        const char* lng;
    };
    const Case cases[] = {{"UPDATE Ordinationsdaten SET Sprachcode=2", "2"},
                          {"UPDATE Ordinationsdaten SET Sprachcode=NULL", ""}};
    for (const Case& c : cases) {
        Machine m;
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
        clsDatabase db;
        const Account account = Account::load(m.root.native(DbBuilder::accountPath()));
        ASSERT_TRUE(db.open_db("C:\\Lumora\\Daten\\k7.mdb", account.user, account.password,
                               "C:\\Lumora\\system.mdw"));
        db.execute(QString::fromLatin1(c.update));
        const auto lumora = m.lumora();
        ASSERT_NE(lumora, nullptr) << c.update;
        EXPECT_EQ(lumora->setting("lng"), c.lng) << c.update;
    }
}

TEST(LumoraEditions, IniFileAndFolders) {
    {
        // No K7.INI anywhere: every class gives up; the first one logs what it read.
        Machine m;
        EXPECT_EQ(m.lumora(), nullptr);
        EXPECT_EQ(m.lines("LoadINI failed"), 7);
        EXPECT_TRUE(m.log->lines.contains("TS - k7.ini = C:\\Windows\\System32\\K7.INI"));
        EXPECT_TRUE(m.log->lines.contains("TS - dbpath = "));
        EXPECT_EQ(m.lines("INI path error ("), 4);
        EXPECT_TRUE(m.log->lines.contains("TS - INI path error (RPATH): "));
    }
    {
        // Only in the system folder.
        Machine m;
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8, {}, "C:\\Windows\\System32");
        ASSERT_NE(m.lumora(), nullptr);
        EXPECT_EQ(m.lumora()->version(), 111);
    }
    {
        // A database folder without its separator is joined as it stands and the database is not found.
        Machine m;
        ProductsBuilder::LumoraFolders folders;
        folders.db = "C:\\Lumora\\Daten";
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8, folders);
        EXPECT_EQ(m.lumora(), nullptr);
        EXPECT_EQ(m.lines("openDB failed"), 7);
    }
    {
        // A folder the INI names that does not exist.
        Machine m;
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
        QFile::remove(m.root.native("C:\\Lumora\\Rezepte"));
        QDir(m.root.native("C:\\Lumora\\Rezepte")).removeRecursively();
        EXPECT_EQ(m.lumora(), nullptr);
        EXPECT_EQ(m.lines("LoadINI failed"), 7);
        EXPECT_TRUE(m.log->lines.contains("TS - INI path error (RPATH): C:\\Lumora\\Rezepte\\"));
    }
}

// An INI file that is no regular file of bounded size (a pipe with or without a writer, a link to a
// device of endless zeros, a folder, a file beyond the bound) leaves the family out: the first class
// reads it and logs why it could not be read, once for all seven, and the registry keeps the failure
// for the family with the file and its cause, as for a product database that does not open. In a
// process of its own with a watchdog and little memory to spare.
TEST(LumoraEditions, AnIniFileThatCannotBeReadIsNamedWithItsCause) {
    expectNoFaultsInAWatchedProcess([](QStringList& faults) {
        OddFiles odd;
        for (const OddFiles::Kind& kind : odd.kinds(IniFile::kMaxBytes)) {
            Machine m;
            ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8, {}, "C:\\Windows\\System32");
            const QString ini = m.root.native("C:\\Windows\\System32\\K7.INI");
            const QString line =
                "TS - k7.ini nicht lesbar: C:\\Windows\\System32\\K7.INI: " + Cause::text(kind.cause);
            if (!QFile::remove(ini) || !kind.make(ini))
                faults << QStringLiteral("%1: not made").arg(kind.what);
            else if (m.lumora() != nullptr || m.lines("LoadINI failed") != 7 || m.log->lines.count(line) != 1)
                faults << QStringLiteral("%1: %2").arg(kind.what, m.log->lines.join('\n'));
            const QList<clsTalvoProduct::DetectionFailure> failures = m.products.detectionFailures();
            if (failures.size() != 1 || failures[0].family != u"lumora" ||
                failures[0].failure != FileFailure{kind.cause, "C:\\Windows\\System32\\K7.INI"})
                faults << QStringLiteral("%1: failure not kept").arg(kind.what);
        }
    });
}

TEST(LumoraEditions, ProfessionalDatabaseUnderTheClassicName) {
    // The database opens, but no Classic edition has schema 103: dropped without a log line.
    Machine m;
    ProductsBuilder::installLumora(m.root, 103, 3, 11, 0, 8);
    EXPECT_EQ(m.lumora(), nullptr);
    EXPECT_EQ(m.lines("openDB failed") + m.lines("LoadINI failed"), 0);
    EXPECT_EQ(m.lines("clsLumora111.Init()"), 1);
}

TEST(LumoraPro, ProgramVersionDecidesBesideAClassicEdition) {
    for (const quint16 minor : {0, 1, 2}) { // the version keys 10000, 10001, 10002
        for (const bool classic : {false, true}) {
            Machine m;
            ProductsBuilder::installLumoraPro(m.root, 1, minor);
            if (classic)
                ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
            const auto pro = m.products.productInterface("lumorapro", 0);
            const qsizetype init = m.log->lines.indexOf("TS - clsLumorapro21.Init()");
            ASSERT_GE(init, 0);
            // Another program version is dropped without a log line.
            const QString next = m.log->lines.value(init + 1);
            EXPECT_FALSE(next.endsWith("LoadReg failed") || next.endsWith("openDB failed"))
                << next.toStdString();
            if (minor != 1) {
                EXPECT_EQ(pro, nullptr) << minor;
            } else {
                ASSERT_NE(pro, nullptr);
                EXPECT_EQ(pro->name(), "lumorapro21");
                EXPECT_EQ(pro->db()->version(), 103);
                EXPECT_EQ(pro->db()->typ(), "Lumora Pro 2.0/2.1");
                EXPECT_EQ(pro->db()->dateiname(), "C:\\LumoraPro\\Daten\\k7Data.mdb");
                EXPECT_EQ(pro->db()->subPfad(), "C:\\LumoraPro\\Rezepte\\");
            }
            EXPECT_EQ(m.lumora() != nullptr, classic) << minor;
        }
    }
}

TEST(LumoraPro, RegistryKeyDecides) {
    struct Case {
        const char* missing; // a value removed from the key, or nullptr
        const char* language;
        const char* expectedLine;
    };
    const Case cases[] = {
        {"CTPATH", "1", "LoadReg failed"}, // one folder missing
        {nullptr, "", "LoadReg failed"},   // no language
        {nullptr, "eins", "LoadReg failed"},
        {nullptr, "70000", "LoadReg failed"}, // not a 16-bit number
    };
    for (const Case& c : cases) {
        Machine m;
        ProductsBuilder::installLumoraPro(m.root, 1, 1, QString::fromLatin1(c.language));
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
        if (c.missing)
            clsRegistry().DeleteValue(HKLM, "SOFTWARE\\TalvoSysteme\\Lumora_Pro\\General", c.missing);
        EXPECT_EQ(m.products.productInterface("lumorapro", 0), nullptr);
        const qsizetype init = m.log->lines.indexOf("TS - clsLumorapro21.Init()");
        ASSERT_GE(init, 0);
        EXPECT_EQ(m.log->lines.value(init + 1), "TS - " + QString::fromLatin1(c.expectedLine)) << c.language;
        // The Classic edition beside it is detected all the same.
        ASSERT_NE(m.lumora(), nullptr);
        EXPECT_EQ(m.lumora()->name(), "lumora111");
    }
}

// A Lumora database that does not open, or whose schema number cannot be read: the seven editions,
// which all open that one file, open it once in all; the log names the file with its cause once,
// beside each edition's "openDB failed"; and the registry keeps the failure for the family, as long as
// its family filter lets the family in.
TEST(LumoraEditions, ADatabaseThatFailsIsOpenedAndNamedOnceForAllEditions) {
    const QString db = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    const struct Case {
        const char* what;
        std::function<void(const QString& native)> spoil;
        const char* step; // the log line's opening
        int cause;
        int openings; // of the file by the engine; a missing one is never handed to it
    } cases[] = {
        {"damaged over its table of the schema number", DamagedDb::overTable("Ordinationsdaten").damage,
         "openDB() ", Cause::kDamagedDatabase, 1},
        {"no database",
         [](const QString& n) {
             QFile f(n);
             if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write(QByteArray("keine Datenbank\r\n").repeated(500));
         },
         "open_db() ", Cause::kNotADatabase, 1},
        {"missing", [](const QString& n) { QFile::remove(n); }, "open_db() ", Cause::kMissing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
        const QString native = m.root.native(db);
        c.spoil(native);
        int openings = 0;
        SqliteHandle::setOpeningHook([&](const QString& path) { openings += path == native ? 1 : 0; });
        EXPECT_EQ(m.lumora(), nullptr);
        SqliteHandle::setOpeningHook({});
        EXPECT_EQ(openings, c.openings);
        const QString line = "TS - " + QLatin1String(c.step) + '"' + db + "\": " + Cause::text(c.cause);
        EXPECT_EQ(m.log->lines.count(line), 1) << m.log->lines.join('\n').toStdString();
        EXPECT_EQ(m.lines(db.toLatin1().constData()), 1) << m.log->lines.join('\n').toStdString();
        EXPECT_EQ(m.lines("openDB failed"), 7);
        const QList<clsTalvoProduct::DetectionFailure> failures = m.products.detectionFailures();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures[0].family, "lumora");
        EXPECT_EQ(failures[0].asked, db);
        EXPECT_EQ(failures[0].failure, (FileFailure{c.cause, db}));
        m.products.setLimitToInterface("fontel");
        EXPECT_TRUE(m.products.detectionFailures().isEmpty());
    }
}

// A detection that a fault ends (memory running out while Lumora Pro's database opens) leaves the
// registry undetected, and the next query detects anew: a Lumora database that was damaged, or a
// K7.INI that was a folder, at the first detection and is mended before the second is opened and read
// again, so that Lumora is found and no failure of the first detection is left.
TEST(LumoraEditions, ASecondDetectionForgetsTheFailuresOfTheFirst) {
    const QString db = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");
    const QString ini = QStringLiteral("C:\\Windows\\K7.INI");
    const struct Case {
        const char* what;
        QString failing; // the file the first detection notes
        std::function<void(TestRoot&)> spoil;
    } cases[] = {
        {"a damaged database", db,
         [&db](TestRoot& root) { DamagedDb::overTable("Ordinationsdaten").damage(root.native(db)); }},
        {"K7.INI a folder", ini,
         [&ini](TestRoot& root) {
             const QString native = root.native(ini);
             ASSERT_TRUE(QFile::remove(native));
             ASSERT_TRUE(QDir().mkdir(native));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        ProductsBuilder::installLumora(m.root, 235, 3, 11, 0, 8);
        ProductsBuilder::installLumoraPro(m.root, 1, 1);
        const QString native = m.root.native(c.failing);
        QFile good(native);
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray goodBytes = good.readAll();
        good.close();
        c.spoil(m.root);
        const QString proDb = m.root.native("C:\\LumoraPro\\Daten\\k7Data.mdb");
        bool faulted = false;
        SqliteHandle::setOpeningHook([&](const QString& path) {
            if (path == proDb && !faulted) {
                faulted = true;
                throw std::bad_alloc();
            }
        });
        EXPECT_THROW(m.products.availableInterfaces(), std::bad_alloc);
        SqliteHandle::setOpeningHook({});
        ASSERT_TRUE(faulted);
        ASSERT_NE(m.products.detectionFailure(c.failing), nullptr) << "not noted at the first detection";
        // Mended before the next query.
        QDir(native).removeRecursively();
        QFile::remove(native);
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        ASSERT_EQ(good.write(goodBytes), goodBytes.size());
        good.close();
        ASSERT_NE(m.lumora(), nullptr) << m.log->lines.join('\n').toStdString();
        EXPECT_EQ(m.lumora()->name(), "lumora111");
        EXPECT_NE(m.products.productInterface("lumorapro", 0), nullptr);
        EXPECT_TRUE(m.products.detectionFailures().isEmpty());
    }
}
