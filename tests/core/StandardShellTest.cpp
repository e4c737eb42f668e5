// The database files that the program and the builders make open in the standard sqlite3 shell:
// every collation they name is one that any SQLite has, so an administrator can check, query and
// repair them with the usual tools.
#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "builders/UpdDbBuilder.h"
#include "builders/ZipContent.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "db/SqliteHandle.h"
#include "support/DemoRootBuild.h"
#include "support/FixedClock.h"
#include "support/SqliteShell.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using ShellRun = SqliteShell::Run;

// Runs the SQL through the sqlite3 shell on the file at the native path; Run carries ok, out and
// err.
ShellRun shell(const QString& native, const QString& sql) {
    return SqliteShell::run(native, sql);
}

// Each SQLite database file starts with this 16-byte header, so a match picks databases out from
// packs and other files.
bool isSqliteFile(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The shell's integrity check passes, and every column of every table compares in the shell (a
// comparison uses the column's collation, so one the shell lacks fails it).
void expectReadableInShell(const QString& native, const std::string& what) {
    // integrity_check answers the single line ok on a sound file.
    const ShellRun check = shell(native, QStringLiteral("PRAGMA integrity_check;"));
    EXPECT_TRUE(check.ok) << what << ": " << check.err.toStdString();
    EXPECT_EQ(check.out, QStringLiteral("ok")) << what;
    // Lists each table's columns as table|column, one a line.
    const ShellRun columns =
        shell(native, QStringLiteral("SELECT m.name || '|' || p.name FROM sqlite_master m, "
                                     "pragma_table_info(m.name) p WHERE m.type = 'table';"));
    ASSERT_TRUE(columns.ok) << what << ": " << columns.err.toStdString();
    QString compare;
    for (const QString& line : columns.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList names = line.split(u'|');
        // Quoting keeps names with spaces or other odd characters usable in the statement.
        const QString column = SqliteHandle::quoteName(names[1]);
        // Comparing a column with its upper-case form makes the shell apply the column's
        // collation; only that each statement runs is checked, not the counts.
        compare += QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = upper(%2);\n")
                       .arg(SqliteHandle::quoteName(names[0]), column);
    }
    // An empty list would let the run pass with nothing checked, so a file without columns fails
    // here.
    ASSERT_FALSE(compare.isEmpty()) << what;
    // All the comparisons run in one shell call, which fails if any collation is unknown to the
    // shell.
    const ShellRun compared = shell(native, compare);
    EXPECT_TRUE(compared.ok) << what << ": " << compared.err.toStdString();
}

// A query that compares text without regard to case answers `expected` in the shell.
void expectCaseInsensitive(const QString& native, const QString& query, const QString& expected,
                           const std::string& what) {
    const ShellRun run = shell(native, query);
    EXPECT_TRUE(run.ok) << what << ": " << run.err.toStdString();
    EXPECT_EQ(run.out, expected) << what << ": " << query.toStdString();
}

TEST(StandardShellTest, TheBuildersDatabaseFilesOpenInTheShell) {
    TestRoot root;
    ProductsBuilder::installProgram(root);
    ProductsBuilder::installLumora(root, 235, 11, 0);
    const QString product = root.native(QStringLiteral("C:\\Lumora\\Daten\\k7.mdb"));
    // The row stored as Organe is the one the 'oRGANE' query below must find.
    SqliteHandle::open(product)->run(
        QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung) VALUES (1, 'Organe')"));

    const QString installDb = QStringLiteral("C:\\Programme\\TalvoUpdate\\install.mdb");
    DbBuilder::createDatabase(installDb, DbBuilder::schema(QStringLiteral("installlog")));
    const clsRegistry reg;
    EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                  QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"),
                                  QStringLiteral("installdb"), 1, installDb)
                    .stored());
    // Records one update so the install log holds a product row named Lumora with version 80,
    // which the 'LUMORA' query below finds.
    ASSERT_TRUE(clsUpdLog(std::make_shared<FixedClock>())
                    .logInstallState(QStringLiteral("Lumora"), 80, QStringLiteral("Herbst"), 2, 1, -1));

    // writeDatabase gives a path usable as it is, so it is not passed through root.native below.
    const QString pack = PackBuilder()
                             .info(QStringLiteral("Update 4711"))
                             .item({1, "Rezepte", "rez.k7d", QByteArray("REZ"), 0, "db", {"lumora92"}, {}})
                             .writeDatabase(QStringLiteral("C:\\Packs\\pack.mdb"));

    const struct {
        std::string what;
        QString native;
        QString query;
        QString expected;
    } files[] = {
        {"product database", product,
         QStringLiteral("SELECT KatNr FROM Kategoriebeschreibung WHERE KatBezeichnung = 'oRGANE';"),
         QStringLiteral("1")},
        {"install log", root.native(installDb),
         QStringLiteral("SELECT version FROM anwendung WHERE name = 'LUMORA';"), QStringLiteral("80")},
        {"pack database", pack, QStringLiteral("SELECT info_id FROM info WHERE name = 'update 4711';"),
         QStringLiteral("1")},
        {"workgroup file", root.native(DbBuilder::workgroupPath()),
         QStringLiteral("SELECT count(*) FROM accounts WHERE name = upper(name);"), QStringLiteral("1")},
    };
    // Each file must pass the shell's checks and also compare text without regard to case.
    for (const auto& f : files) {
        expectReadableInShell(f.native, f.what);
        expectCaseInsensitive(f.native, f.query, f.expected, f.what);
    }
    for (const int schema : {233, 234, 235}) {
        const std::string what = "update database " + std::to_string(schema);
        const QString path = QStringLiteral("C:\\Daten\\update%1.mdb").arg(schema);
        // sample's data must hold a category named organe in some case, numbered 1, for the query
        // below to answer 1.
        UpdDbBuilder(path, schema).sample();
        expectReadableInShell(root.native(path), what);
        expectCaseInsensitive(root.native(path),
                              QStringLiteral("SELECT KatNr FROM Kategoriebeschreibung WHERE KatBezeichnung = "
                                             "'organe';"),
                              QStringLiteral("1"), what);
    }
    for (const int schema : {233, 234, 235}) {
        const QString path = QStringLiteral("C:\\Daten\\product%1.mdb").arg(schema);
        // createFromSchema gives the native path of the database it made.
        expectReadableInShell(DbBuilder::createFromSchema(path, QStringLiteral("productdb"), schema),
                              "product database " + std::to_string(schema));
    }
}

// Every database of the demo machine, the pack databases inside its packs too.
TEST(StandardShellTest, TheDemoMachinesDatabasesOpenInTheShell) {
    const DemoRootBuild demo(QStringLiteral(TALVO_DEMO_ROOT), QStringLiteral(TALVO_PROGRAM));
    ASSERT_EQ(demo.error().toStdString(), "");
    const QString folder = demo.root();

    int databases = 0;
    int packs = 0;
    // Hidden files are walked too, so no database is skipped because of its name.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // A SQLite file is checked directly; any other file is searched for zip entries.
        if (isSqliteFile(file)) {
            expectReadableInShell(file, file.toStdString());
            ++databases;
            continue;
        }
        for (const ZipEntry& entry : zipEntries(file)) {
            // Only an entry named updpack holds a pack database.
            if (entry.name != u"updpack")
                continue;
            // ++packs numbers each extracted copy, so copies from different packs never overwrite
            // one another.
            const QString extracted = demo.beside(QStringLiteral("updpack%1.mdb").arg(++packs));
            QFile out(extracted);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(entry.data);
            out.close();
            expectReadableInShell(extracted, file.toStdString() + " (updpack)");
            // count(*) > 0 answers 1 when any info name equals its upper-case form under the
            // column's collation.
            expectCaseInsensitive(extracted,
                                  QStringLiteral("SELECT count(*) > 0 FROM info WHERE name = upper(name);"),
                                  QStringLiteral("1"), file.toStdString());
        }
    }
    EXPECT_GE(databases, 3); // install log, workgroup files, product database
    EXPECT_GE(packs, 1);
    // The walk above only checks that the product database is readable, so its case-insensitive
    // comparison is checked here on its own.
    const QString product = folder + QStringLiteral("/drive_c/Lumora/Daten/k7.mdb");
    expectCaseInsensitive(product,
                          QStringLiteral("SELECT count(*) > 0 FROM Kategoriebeschreibung WHERE "
                                         "KatBezeichnung = upper(KatBezeichnung);"),
                          QStringLiteral("1"), "demo product database");
}

} // namespace
