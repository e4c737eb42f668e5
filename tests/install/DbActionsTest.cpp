#include "InstallFixture.h"

#include "builders/UpdDbBuilder.h"
#include "core/modRes.h"
#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "platform/RuntimeError.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/clsDB235.h"
#include "productdb/clsDBgeneric.h"
#include "products/clsSystem.h"

#include <QFile>

namespace {

const QString kProductDb = QStringLiteral("C:\\Lumora\\Daten\\k7.mdb");

// The sample update of a schema, changed by a statement when one is given, as the bytes of its file.
QByteArray updateDatabase(const TestRoot& root, int schema, const char* change = nullptr) {
    const QString path = QStringLiteral("C:\\Daten\\update%1.k7d").arg(schema);
    UpdDbBuilder builder(path, schema);
    builder.sample();
    if (change)
        builder.run(QString::fromUtf8(change));
    QFile f(root.native(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of a table of the product database; -1 when the table is not there.
int productRows(const QString& table) {
    clsDatabase db;
    EXPECT_TRUE(
        db.open_db(kProductDb, DbAccount::dbUser(), DbAccount::dbPassword(), "C:\\Lumora\\system.mdw"));
    const RowSetPtr rs = db.execute(QStringLiteral("SELECT count(*) AS n FROM ") + table);
    return rs ? rs->value(u"n").toInt32() : -1;
}

// The log line after `line`; "" when `line` is the last or missing.
QString lineAfter(const QStringList& lines, const QString& line) {
    const qsizetype at = lines.indexOf(line);
    return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QString();
}

// A product-database writer whose steps (1 to 5 of an import, 6 the deletion) succeed unless the
// test makes one fail or raise; it records what it was handed.
class ScriptedWriter : public ProductDBWriter {
public:
    ScriptedWriter() : ProductDBWriter(clsDB235::schemaProfile()) {}

    int failing = 0;
    int raising = 0;
    QStringList calls;

    qint32 step(int n, const QString& call) {
        calls << call;
        if (n == raising)
            throw RuntimeError(RuntimeError::TypeMismatch);
        return n == failing ? 0 : -1;
    }
    qint32 addSubstanzKategorie(const RowSetPtr&, bool overwritedb) override {
        return step(1, QStringLiteral("addSubstanzKategorie overwritedb=%1").arg(overwritedb));
    }
    bool addSubstanz(const RowSetList&, const RowSetPtr&, bool, bool overwritefile,
                     const QString& upd_name) override {
        return step(2, QStringLiteral("addSubstanz overwritefile=%1 %2").arg(overwritefile).arg(upd_name)) !=
               0;
    }
    qint32 addRezeptKategorie(const RowSetPtr&, bool) override { return step(3, "addRezeptKategorie"); }
    bool addRezept(const RowSetList&, const RowSetPtr&, bool, bool, const QString&) override {
        return step(4, "addRezept") != 0;
    }
    bool addSequenz(const RowSetList&, bool, const QString&) override { return step(5, "addSequenz") != 0; }
    bool delRezept(const RowSetList&, const RowSetPtr&, bool strict, const QString&) override {
        return step(6, QStringLiteral("delRezept strict=%1").arg(strict)) != 0;
    }
};

class ScriptedFacade : public clsDBgeneric {
public:
    mutable ScriptedWriter* writer = nullptr;

protected:
    std::unique_ptr<ProductDBWriter> createWriter(qint32) const override {
        auto w = std::make_unique<ScriptedWriter>();
        writer = w.get();
        return w;
    }
};

// A Lumora 11.1 with its product database, standing in the registry's slot for that edition.
class StandInLumora : public clsProductInterface {
public:
    StandInLumora(std::shared_ptr<clsSystem> system, std::shared_ptr<clsDBgeneric> db)
        : m_system(std::move(system)), m_db(std::move(db)) {}
    QString setting(const QString&) const override { return {}; }
    void setSetting(const QString&, const QString&) override {}
    QString name(bool withVersion = true) const override {
        return withVersion ? QStringLiteral("lumora111") : QStringLiteral("lumora");
    }
    QString fullname(bool = true) const override { return QStringLiteral("Lumora 11.1"); }
    QString fullversion() const override { return QStringLiteral("11.1"); }
    qint16 version() const override { return 111; }
    std::shared_ptr<clsDBgeneric> db() const override { return m_db; }
    std::shared_ptr<clsSystem> System() const override { return m_system; }

private:
    std::shared_ptr<clsSystem> m_system;
    std::shared_ptr<clsDBgeneric> m_db;
};

class DbActionsTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        DbBuilder::createFromSchema(kProductDb, QStringLiteral("productdb"), 235);
        ASSERT_TRUE(
            facade->openDB(kProductDb, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath()));
        products->setProductSlot(clsTalvoProduct::Slot::Lumora111,
                                 std::make_shared<StandInLumora>(products->System(), facade));
        updateDb = updateDatabase(root, 235);
    }

    std::shared_ptr<ScriptedFacade> facade = std::make_shared<ScriptedFacade>();
    QByteArray updateDb;
};

} // namespace

TEST_F(DbActionsTest, ImportAndDeleteGoThroughTheProductDatabase) {
    const auto importing = [](const QString& overwritefile) {
        return action("dbimp", {{"overwritedb", "false"}, {"overwritefile", overwritefile}});
    };
    const struct {
        const char* what;
        PackBuilder::Action action;
        int failing, raising;
        bool isDatabase;
        qint16 expected;
        QStringList calls;
        QString logged;
        QString cause = {}; // how the line after `logged` begins
    } cases[] = {
        {"import",
         importing("true"),
         0,
         0,
         true,
         -1,
         {"addSubstanzKategorie overwritedb=0", "addSubstanz overwritefile=1 Herbst-Update",
          "addRezeptKategorie", "addRezept", "addSequenz"},
         "OK"},
        {"import failing in step 3",
         importing("0"),
         3,
         0,
         true,
         103,
         {"addSubstanzKategorie overwritedb=0", "addSubstanz overwritefile=0 Herbst-Update",
          "addRezeptKategorie"},
         "ERR100: import fehlgeschlagen (return=3)"},
        {"import failing in step 5",
         importing("1"),
         5,
         0,
         true,
         105,
         {},
         "ERR100: import fehlgeschlagen (return=5)"},
        {"import of a file that is no database",
         importing("1"),
         0,
         0,
         false,
         151,
         {},
         "ERR151: upddb konnte nicht geöffnet werden",
         "open_db() runtime error #-2147467259: Unrecognized database format"},
        {"import raising", importing("1"), 0, 2, true, 10, {}, "execute() runtime error #13: Type mismatch"},
        // "strict" is logged but the deletion runs with its own default.
        {"delete", action("dbdel", {{"strict", "true"}}), 0, 0, true, -1, {"delRezept strict=0"}, "OK"},
        {"delete stopping part way",
         action("dbdel", {{"strict", "false"}}),
         6,
         0,
         true,
         200,
         {},
         "ERR200: delete fehlgeschlagen (return=0)"},
        {"delete of a file that is no database",
         action("dbdel", {{"strict", "false"}}),
         0,
         0,
         false,
         251,
         {},
         "ERR251: upddb konnte nicht geöffnet werden",
         "open_db() runtime error #-2147467259: Unrecognized database format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        facade->writer->calls.clear();
        facade->writer->failing = c.failing;
        facade->writer->raising = c.raising;
        logger->lines.clear();
        const QByteArray file = c.isDatabase ? updateDb : QByteArray("kein Datenbank-Inhalt");
        EXPECT_EQ(install(pack(c.what, {item(1, {"lumora111"}, {c.action}, "update.k7d", file)})),
                  c.expected);
        if (!c.calls.isEmpty()) {
            EXPECT_EQ(facade->writer->calls.join(u';').toStdString(), c.calls.join(u';').toStdString());
        }
        EXPECT_TRUE(logger->lines.contains(c.logged)) << logger->lines.join('\n').toStdString();
        // A failure without a fault (a step that answered false) has no cause line.
        const QString after = lineAfter(logger->lines, c.logged);
        if (c.cause.isEmpty())
            EXPECT_FALSE(after.contains("runtime error")) << after.toStdString();
        else
            EXPECT_TRUE(after.startsWith(c.cause)) << after.toStdString();
        EXPECT_FALSE(facade->db()->cn()->inTransaction());
        const QStringList rows = installedOf(c.what);
        if (c.expected == 10) {
            EXPECT_TRUE(rows.isEmpty());
        } else {
            EXPECT_EQ(rows, QStringList{QString("lumora 111|") + c.what + "|3|1|" +
                                        (c.expected == -1 ? "-1" : "0")});
        }
    }
    EXPECT_EQ(clsUpdInstall::executeErrDescription(103, 2),
              "data import - inserting recipy associations failed");
}

namespace {

// A machine where Lumora 11.1 with a product database of schema 235 is detected.
class LumoraInstallTest : public InstallFixture {
protected:
    void installMore() override { ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8); }
};

// An update of one schema and the older edition it is installed into, with what the engine answers
// (100 and the failed step, 10 for a fault that escaped the import) and whether the recipes arrive.
struct EditionPairing {
    int update;
    int product;
    int code;
};

std::ostream& operator<<(std::ostream& os, const EditionPairing& p) {
    return os << p.update << " into " << p.product;
}

// The editions of the product schemas 228 to 233 (8.1, 9.0 to 10.0), as their program files name
// them.
class OlderLumoraInstallTest : public InstallFixture, public ::testing::WithParamInterface<EditionPairing> {
protected:
    void installMore() override {
        const int product = GetParam().product;
        ProductsBuilder::installLumora(root, product, 3, quint16(product - 225), 0,
                                       product == 229   ? 5000
                                       : product == 231 ? 10
                                       : product == 232 ? 15
                                       : product == 233 ? 27
                                                        : 0);
    }
    QString edition() const {
        switch (GetParam().product) {
        case 228:
            return QStringLiteral("lumora81");
        case 229:
            return QStringLiteral("lumora90");
        case 230:
            return QStringLiteral("lumora91");
        case 231:
            return QStringLiteral("lumora92");
        case 232:
            return QStringLiteral("lumora93");
        default:
            return QStringLiteral("lumora100");
        }
    }
};

} // namespace

TEST_F(LumoraInstallTest, AnItemFileThatIsNoUpdateDatabaseIsNotImported) {
    ASSERT_NE(products->productInterface("lumora", 111), nullptr);
    EXPECT_EQ(install(pack("Kaputt", {item(1, {"lumora111"},
                                           {action("dbimp", {{"overwritedb", "1"}, {"overwritefile", "1"}})},
                                           "update.k7d", "kein Datenbank-Inhalt")})),
              151);
    EXPECT_TRUE(logger->lines.contains("ERR151: upddb konnte nicht geöffnet werden"));
    const QString fault = lineAfter(logger->lines, "ERR151: upddb konnte nicht geöffnet werden");
    EXPECT_TRUE(fault.startsWith("open_db() runtime error #-2147467259: Unrecognized database format '"));
    // The file and the cause in the program's language follow, and the cause reaches the result page.
    const QString cause = lineAfter(logger->lines, fault);
    EXPECT_TRUE(cause.startsWith("open_db() \"") &&
                cause.endsWith(".k7d\": " + Cause::text(Cause::kNotADatabase)))
        << cause.toStdString();
    EXPECT_EQ(engine.failure().cause, Cause::kNotADatabase);
    EXPECT_EQ(installed(), QStringList{"lumora 111|Kaputt|3|1|0"});
}

// The product database fails the substances step of an import; the database's own message
// follows the failure in the log, also where the writer went on to use the table it could not open.
TEST_F(LumoraInstallTest, AFailedImportLogsTheDatabasesMessage) {
    const struct {
        const char* statement;
        const char* cause;
    } cases[] = {
        {"CREATE TRIGGER locked BEFORE INSERT ON Substanzbeschreibung "
         "BEGIN SELECT RAISE(ABORT, 'Substanzen sind gesperrt'); END",
         "import() runtime error #-2147467259: Substanzen sind gesperrt"},
        {"DROP TABLE Substanz_Log",
         "import() runtime error #-2147467259: The database engine cannot find the "
         "input table or query 'Substanz_Log'."},
    };
    const QString failure = "ERR100: import fehlgeschlagen (return=2)";
    for (const auto& c : cases) {
        auto product = SqliteHandle::open(root.native("C:\\Lumora\\Daten\\k7.mdb"));
        product->run("DROP TRIGGER IF EXISTS locked");
        product->run(c.statement);
        product.reset();
        logger->lines.clear();
        EXPECT_EQ(
            install(pack(c.statement, {item(1, {"lumora111"},
                                            {action("dbimp", {{"overwritedb", "1"}, {"overwritefile", "1"}})},
                                            "upd.k7d", updateDatabase(root, 235))})),
            102);
        EXPECT_TRUE(logger->lines.contains(failure)) << logger->lines.join('\n').toStdString();
        EXPECT_EQ(lineAfter(logger->lines, failure), c.cause);
    }
}

// An update database that lacks a table the import reads: the reader's none answer ends the run
// as a fault, and the database's message follows the engine's line as its cause.
TEST_F(LumoraInstallTest, AFaultEscapingTheImportLogsItsCause) {
    logger->lines.clear();
    EXPECT_EQ(
        install(pack(
            "Ohne", {item(1, {"lumora111"}, {action("dbimp", {{"overwritedb", "1"}, {"overwritefile", "1"}})},
                          "upd.k7d", updateDatabase(root, 235, "DROP TABLE Substanzbeschreibung"))})),
        10);
    const QString failure = "execute() runtime error #91: Object variable or With block variable not set";
    EXPECT_TRUE(logger->lines.contains(failure)) << logger->lines.join('\n').toStdString();
    EXPECT_TRUE(lineAfter(logger->lines, failure).startsWith("execute() runtime error #-2147467259: "))
        << logger->lines.join('\n').toStdString();
    EXPECT_TRUE(lineAfter(logger->lines, failure).contains("Substanzbeschreibung"));
}

TEST_F(LumoraInstallTest, LumoraPlaceholdersReadTheDetectedEdition) {
    EXPECT_EQ(install(PackBuilder().info("Leer", 1, 1)), 0); // gives the engine its registry
    const struct {
        QString param, expected;
    } cases[] = {
        {"%lumoradir%k7.exe", "C:\\Lumora\\k7.exe"},
        {"%lumoradbdir%|%lumorarezdr%|%lumorasubdir%",
         "C:\\Lumora\\Daten\\|C:\\Lumora\\Rezepte\\|C:\\Lumora\\Substanzen\\"},
        {"%lumora.dbpath%k7.mdb", "C:\\Lumora\\Daten\\k7.mdb"},
        // The edition holds no such setting.
        {"[%prglumora%]", "[]"},
        // No Lumora Pro here.
        {"%lumoraprodir%", "%lumoraprodir%"},
    };
    for (const auto& c : cases) {
        QString param = c.param;
        EXPECT_EQ(engine.parseParameter(param).toStdString(), c.expected.toStdString())
            << c.param.toStdString();
    }
}

TEST_F(LumoraInstallTest, AnUpdateDatabaseIsImportedAndDeletedAgain) {
    const auto count = [](const char* table) {
        clsDatabase db;
        EXPECT_TRUE(db.open_db("C:\\Lumora\\Daten\\k7.mdb", DbAccount::dbUser(), DbAccount::dbPassword(),
                               "C:\\Lumora\\system.mdw"));
        const RowSetPtr rs = db.execute(QStringLiteral("SELECT count(*) AS n FROM ") + table);
        return rs ? rs->value(u"n").toInt32() : -1;
    };
    const PackBuilder::Action import = action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "true"}});
    const QByteArray update235 = updateDatabase(root, 235);

    // An update of schema 234 lacks what the sequence step of schema 235 reads: nothing stays.
    EXPECT_EQ(install(pack("Alt", {item(1, {"lumora111"}, {import}, "upd.k7d", updateDatabase(root, 234))})),
              105);
    EXPECT_TRUE(logger->lines.contains("ERR100: import fehlgeschlagen (return=5)"));
    EXPECT_EQ(lineAfter(logger->lines, "ERR100: import fehlgeschlagen (return=5)"),
              "import() runtime error #3265: Item cannot be found in the collection corresponding to the "
              "requested name or ordinal.");
    EXPECT_EQ(count("Rezept"), 0);
    EXPECT_EQ(clsUpdInstall::executeErrDescription(105, 1), "Undefinierter Fehler");

    EXPECT_EQ(install(pack("Herbst", {item(1, {"lumora111"}, {import}, "upd.k7d", update235)})), -1);
    EXPECT_EQ(count("Substanzbeschreibung"), 4);
    EXPECT_EQ(count("Rezept"), 4);
    EXPECT_EQ(count("TherapieSequenzen"), 2);
    EXPECT_TRUE(QFile::exists(root.native("C:\\Lumora\\Substanzen\\S10.k7s")));

    EXPECT_EQ(install(pack("Weg", {item(1, {"lumora111"}, {action("dbdel", {{"strict", "false"}})}, "upd.k7d",
                                        update235)})),
              -1);
    EXPECT_EQ(count("Rezept"), 0);
    EXPECT_EQ(count("Substanzbeschreibung"), 4);
    EXPECT_EQ(installed(),
              (QStringList{"lumora 111|Alt|3|1|0", "lumora 111|Herbst|3|1|-1", "lumora 111|Weg|3|1|-1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Pairings, OlderLumoraInstallTest,
    ::testing::Values(
        EditionPairing{235, 233, -1}, EditionPairing{235, 232, -1}, EditionPairing{235, 231, -1},
        EditionPairing{234, 233, -1}, EditionPairing{234, 232, -1}, EditionPairing{234, 231, -1},
        EditionPairing{233, 233, -1}, EditionPairing{233, 232, -1}, EditionPairing{233, 231, -1},
        EditionPairing{232, 233, 105}, EditionPairing{232, 232, -1}, EditionPairing{232, 231, -1},
        EditionPairing{231, 233, 10}, EditionPairing{231, 232, 10}, EditionPairing{231, 231, -1},
        EditionPairing{229, 233, 10}, EditionPairing{229, 232, 102}, EditionPairing{229, 231, 102},
        EditionPairing{228, 233, 10}, EditionPairing{228, 232, 10}, EditionPairing{228, 231, -1},
        EditionPairing{227, 233, 10}, EditionPairing{227, 232, 10}, EditionPairing{227, 231, -1},
        EditionPairing{235, 229, -1}, EditionPairing{234, 229, -1}, EditionPairing{233, 229, -1},
        EditionPairing{232, 229, -1}, EditionPairing{231, 229, -1}, EditionPairing{229, 229, -1},
        EditionPairing{228, 229, -1}, EditionPairing{227, 229, -1}, EditionPairing{235, 230, -1},
        EditionPairing{234, 230, -1}, EditionPairing{233, 230, -1}, EditionPairing{232, 230, -1},
        EditionPairing{231, 230, -1}, EditionPairing{229, 230, 102}, EditionPairing{228, 230, -1},
        EditionPairing{227, 230, -1}, EditionPairing{235, 228, -1}, EditionPairing{234, 228, -1},
        EditionPairing{233, 228, -1}, EditionPairing{232, 228, -1}, EditionPairing{231, 228, 101},
        EditionPairing{229, 228, -1}, EditionPairing{228, 228, -1}, EditionPairing{227, 228, -1}));

namespace {

// A machine where Lumora 8.1 (product schema 228) is detected.
class Lumora81InstallTest : public InstallFixture {
protected:
    void installMore() override { ProductsBuilder::installLumora(root, 228, 3, 3, 0, 0); }
};

} // namespace

// An update database of schema 228 is a pack by itself, with one import for 8.0 and 8.1: opened as
// the pack, it goes into the detected 8.1.
TEST_F(Lumora81InstallTest, ALegacyPackImportsIntoTheDetectedEdition) {
    ASSERT_NE(products->productInterface("lumora", 0), nullptr);
    ASSERT_EQ(products->productInterface("lumora", 0)->name(), "lumora81");
    const QString file = QStringLiteral("C:\\Packs\\U228.k7d");
    UpdDbBuilder(file, 228).sample();
    auto pack = std::make_shared<clsUnPackGeneric>();
    ASSERT_TRUE(pack->openP(file, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath()));
    EXPECT_EQ(engine.execute(pack, products, 0, &window, logger), -1);
    EXPECT_EQ(productRows("Rezept"), 4);
    EXPECT_EQ(productRows("Substanzbeschreibung"), 4);
    EXPECT_EQ(productRows("RezeptKategorien"), 4);
}

// Each update schema goes through the engine into the detected older edition as the pairing of
// reader and writer decides; what failed leaves no recipe behind, and a deletion takes the
// recipes of an imported update again.
TEST_P(OlderLumoraInstallTest, AnUpdateOfEveryReaderSchema) {
    const EditionPairing& p = GetParam();
    ASSERT_NE(products->productInterface("lumora", 0), nullptr);
    ASSERT_EQ(products->productInterface("lumora", 0)->name(), edition());
    const QByteArray update = updateDatabase(root, p.update);
    const PackBuilder::Action import = action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "true"}});
    EXPECT_EQ(install(pack("Herbst", {item(1, {edition()}, {import}, "upd.k7d", update)})), p.code);
    const bool imported = p.code == -1;
    EXPECT_EQ(productRows("Rezept"), imported ? 4 : 0);
    EXPECT_EQ(productRows("Substanzbeschreibung"), imported ? 4 : 0);
    const QString version = QString::number(products->productInterface("lumora", 0)->version());
    // A failed step is logged as not installed; a fault ends the run before anything is logged.
    const QStringList logged = {
        QStringLiteral("lumora %1|Herbst|3|1|%2").arg(version, imported ? "-1" : "0")};
    EXPECT_EQ(installedOf("Herbst"), p.code == 10 ? QStringList() : logged);
    if (!imported)
        return;
    EXPECT_EQ(install(pack("Weg", {item(1, {edition()}, {action("dbdel", {{"strict", "false"}})}, "upd.k7d",
                                        update)})),
              -1);
    EXPECT_EQ(productRows("Rezept"), 0);
    EXPECT_EQ(productRows("Substanzbeschreibung"), 4);
    EXPECT_EQ(installedOf("Weg"), QStringList{QStringLiteral("lumora %1|Weg|3|1|-1").arg(version)});
}

namespace {

// A machine where Lumora 11.0 (product schema 234) or 11.1 (235) is detected.
class OldUpdatePairingTest : public InstallFixture, public ::testing::WithParamInterface<int> {
protected:
    void installMore() override {
        if (GetParam() == 234)
            ProductsBuilder::installLumora(root, 234, 3, 10, 0, 5);
        else
            ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    }
    QString product() const {
        return GetParam() == 234 ? QStringLiteral("lumora110") : QStringLiteral("lumora111");
    }

    int count(const char* table) { return productRows(QString::fromLatin1(table)); }
};

} // namespace

// Nothing matches an update's schema to the product's: an old update is imported until a writer
// meets a shape it cannot take. The categories of every old schema lack AutoSortieren, which the
// writers of 234 and 235 copy, so the import ends at its first step and is rolled back.
TEST_P(OldUpdatePairingTest, OldUpdatesEndAtTheFirstStepAndAreRolledBack) {
    ASSERT_NE(products->productInterface("lumora", GetParam() == 234 ? 110 : 111), nullptr);
    const PackBuilder::Action import = action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "true"}});
    for (const int schema : {227, 228, 229, 231, 232}) {
        SCOPED_TRACE(schema);
        logger->lines.clear();
        const QString name = QStringLiteral("Alt %1").arg(schema);
        EXPECT_EQ(
            install(pack(name, {item(1, {product()}, {import}, "upd.k7d", updateDatabase(root, schema))})),
            101);
        EXPECT_TRUE(logger->lines.contains("ERR100: import fehlgeschlagen (return=1)"))
            << logger->lines.join('\n').toStdString();
        EXPECT_EQ(installedOf(name),
                  QStringList{QStringLiteral("lumora %1|%2|3|1|0").arg(product().mid(6), name)});
    }
    for (const char* table : {"Kategoriebeschreibung", "Substanzbeschreibung", "RezeptKategorien", "Rezept"})
        EXPECT_EQ(count(table), 0) << table;
}

// A file whose number names no update schema is not opened: -230 (no update database has it).
TEST_P(OldUpdatePairingTest, AnUpdateOfNoReaderIsNotOpened) {
    EXPECT_EQ(
        install(pack("Keins",
                     {item(1, {product()}, {action("dbimp", {{"overwritedb", "1"}, {"overwritefile", "1"}})},
                           "upd.k7d", updateDatabase(root, 231, "UPDATE Ordinationsdaten SET DB=-230"))})),
        151);
    EXPECT_TRUE(logger->lines.contains("ERR151: upddb konnte nicht geöffnet werden"));
}

INSTANTIATE_TEST_SUITE_P(Products, OldUpdatePairingTest, ::testing::Values(234, 235));

namespace {

// A machine where Lumora Pro 2.1 (product database of schema 103) is detected.
class LumoraProInstallTest : public InstallFixture {
protected:
    void installMore() override { ProductsBuilder::installLumoraPro(root, 1, 1); }
    int count(const char* table) {
        clsDatabase db;
        EXPECT_TRUE(db.open_db("C:\\LumoraPro\\Daten\\k7Data.mdb", DbAccount::dbUser(),
                               DbAccount::dbPassword(), "C:\\LumoraPro\\system.mdw"));
        const RowSetPtr rs = db.execute(QStringLiteral("SELECT count(*) AS n FROM ") + table);
        return rs ? rs->value(u"n").toInt32() : -1;
    }
};

} // namespace

// An update of schema 232 made for the professional line (its recipes carry the line's columns)
// is imported; the deletion of its recipes is refused before anything is touched, and the engine
// ends with 10.
TEST_F(LumoraProInstallTest, AnUpdateIsImportedAndItsDeletionRefused) {
    ASSERT_NE(products->productInterface("lumorapro", 21), nullptr);
    const QString path = QStringLiteral("C:\\Daten\\pro232.k7d");
    UpdDbBuilder(path, 232).sample().proRecipeColumns();
    QFile f(root.native(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray update = f.readAll();
    const PackBuilder::Action import = action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "true"}});
    EXPECT_EQ(install(pack("Herbst", {item(1, {"lumorapro21"}, {import}, "upd.k7d", update)})), -1);
    EXPECT_EQ(count("Substanzbeschreibung"), 4);
    EXPECT_EQ(count("RezeptKategorien"), 4);
    EXPECT_EQ(count("Rezept"), 4);
    EXPECT_EQ(count("Rezeptdetails"), 5);
    EXPECT_EQ(clsRegistry().ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                         "Software\\TalvoSysteme\\Lumora_Pro\\General", "Reset"),
              "1");

    EXPECT_EQ(install(pack("Weg", {item(1, {"lumorapro21"}, {action("dbdel", {{"strict", "false"}})},
                                        "upd.k7d", update)})),
              10);
    EXPECT_EQ(count("Rezept"), 4);
    EXPECT_EQ(count("Rezeptdetails"), 5);
    EXPECT_EQ(count("RezeptKategorieDetails"), 3);
    EXPECT_EQ(installed(), QStringList{"lumorapro 21|Herbst|3|1|-1"});
}

// An update of schema 229 carries no version pairs: deleting it takes the recipes it names with
// their entries and categories, not only their categories.
TEST_F(LumoraInstallTest, AnOldUpdateWithoutVersionPairsIsDeletedWhole) {
    const PackBuilder::Action import = action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "true"}});
    ASSERT_EQ(
        install(pack("Herbst", {item(1, {"lumora111"}, {import}, "upd.k7d", updateDatabase(root, 235))})),
        -1);
    ASSERT_EQ(productRows("Rezept"), 4);
    EXPECT_EQ(install(pack("Weg", {item(1, {"lumora111"}, {action("dbdel", {{"strict", "false"}})}, "upd.k7d",
                                        updateDatabase(root, 229))})),
              -1);
    EXPECT_EQ(productRows("Rezept"), 0);
    EXPECT_EQ(productRows("Rezeptdetails"), 0);
    EXPECT_EQ(productRows("RezeptKategorieDetails"), 0);
    EXPECT_EQ(productRows("RezeptVersionUpdate"), 2) << "the update names none";
    EXPECT_EQ(installedOf("Weg"), QStringList{"lumora 111|Weg|3|1|-1"});
}
