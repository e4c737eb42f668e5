/*
 * Runs clsUpdInstall over packs built with the fixture's helpers. It checks the answer code, the
 * progress sent to the window, the rows recorded per product and update, the text log, and the
 * files on the test root. An item ends with -1 on success or with a failure code, and a run
 * answers its first failing item's code, 0 when nothing ran, 1 on cancel and 10 when a fault ends
 * it. Items for products that are not installed are passed over, parameters are expanded from
 * product settings, and log lines show control characters escaped.
 */
#include "InstallFixture.h"

#include "core/modCommon.h"
#include "platform/MachineRoot.h"
#include "products/clsSystem.h"
#include "support/XdgFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

using ParamRows = QList<QPair<QString, QString>>;

// Succeeds: deletes a file that is not there.
PackBuilder::Action okAction() {
    return action("del", {{"destination", "%tmpdir%\\nirgends"}, {"strict", "false"}});
}
// Fails with 300: the destination's parent folder is missing too.
PackBuilder::Action copyFails() {
    return action("copy", {{"destination", "C:\\Fehlt\\Tiefer"},
                           {"overwrite", "true"},
                           {"createfolder", "true"},
                           {"createfile", "true"}});
}
// Parameters for an "open" action; wait and closeupd are the switches the tests vary.
ParamRows openParams(const QString& wait = "false", const QString& closeupd = "false") {
    return {{"program", "%prgnotepad%"}, {"wait", wait}, {"windowstyle", "1"}, {"closeupd", closeupd}};
}
// Parameters for an "exec" action. The first row is the command-line argument, which the
// carry-over test removes.
ParamRows execParams(const QString& closeupd = "false") {
    return {{"param", "/silent"}, {"wait", "false"}, {"windowstyle", "1"}, {"closeupd", closeupd}};
}

// A file that cannot be opened reads as "<missing>", so a vanished file fails a content
// comparison.
QByteArray readNative(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class InstallTest : public InstallFixture {
protected:
    XdgFixture xdg; // no file associations but the test's own
};

} // namespace

// The expected lists fit a step of 100 divided by the item count, rounded, added after each item
// and capped at 100. Three items give 33, 66, 99. Six give steps of 17, so the sixth would reach
// 102 and reports 100. Eight give 12.5 rounded to 12, ending at 96.
TEST_F(InstallTest, ProgressIsReportedAfterEachItemAndNeverPassesHundred) {
    const struct {
        int items;
        QList<int> percents;
    } cases[] = {
        {3, {33, 66, 99}},
        {6, {17, 34, 51, 68, 85, 100}},
        {8, {12, 24, 36, 48, 60, 72, 84, 96}},
    };
    for (const auto& c : cases) {
        QList<PackBuilder::Item> items;
        for (int i = 1; i <= c.items; ++i)
            items << item(i, {"uni0"}, {okAction()});
        window.percents.clear();
        const QString name = QStringLiteral("Paket %1").arg(c.items);
        EXPECT_EQ(install(pack(name, items)), -1) << c.items;
        EXPECT_EQ(window.percents, c.percents) << c.items;
        // An installed row reads product|update name|3|1|status, with status -1 for success.
        EXPECT_TRUE(installed().contains("uni 0|" + name + "|3|1|-1")) << c.items;
    }
    EXPECT_EQ(installed().size(), 3); // one row per update and product
}

TEST_F(InstallTest, EachActionAnswersItsCode) {
    struct Case {
        const char* what;
        QString target;
        PackBuilder::Action action;
        QString dateiname;
        QByteArray file;
        qint16 expected;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    // The folder %tmpdir% expands to on this root, as the copy and del checks show.
    const QString temp = "C:\\Windows\\Temp";
    const Case cases[] = {
        {"copy into a new folder under its file name", "fontel11",
         action("copy", {{"destination", "%tmpdir%\\Neu"},
                         {"overwrite", "false"},
                         {"createfolder", "true"},
                         {"createfile", "true"}}),
         "liesmich.txt", "Inhalt", -1, nullptr,
         [&] { EXPECT_EQ(readNative(root.native(temp + "\\Neu\\liesmich.txt")), "Inhalt"); }},
        {"copy into a folder that cannot be made", "fontel11", copyFails(), "a.txt", "x", 300, nullptr,
         nullptr},
        {"open", "uni0", action("open", openParams()), "mit blank.txt", "x", -1, nullptr,
         [&] {
             // open starts the expanded program with the item's temporary file, and the blank in
             // the stored name survives into the written name.
             ASSERT_EQ(launcher->started.size(), 1);
             EXPECT_TRUE(launcher->started[0].startsWith(root.native("C:\\Windows\\notepad.exe") + "|"))
                 << launcher->started[0].toStdString();
             EXPECT_TRUE(launcher->started[0].endsWith("/drive_c/Windows/Temp/mit blank.txt0.tmp.txt"))
                 << launcher->started[0].toStdString();
         }},
        {"open with a program that does not start", "uni0", action("open", openParams()), "a.txt", "x", 400,
         [&] { launcher->failing << "notepad.exe"; }, nullptr},
        {"exec", "uni0", action("exec", execParams()), "setup.exe", "MZ", -1, nullptr,
         [&] {
             ASSERT_EQ(launcher->started.size(), 1);
             EXPECT_TRUE(launcher->started[0].endsWith("/drive_c/Windows/Temp/setup.exe0.tmp.exe|/silent"))
                 << launcher->started[0].toStdString();
         }},
        {"exec of an item without a file", "uni0", action("exec", execParams()), "setup.exe", "", 500,
         nullptr, nullptr},
        // A pack's program and parameters cannot break the log line that names them.
        {"exec with a line break in its parameter", "uni0",
         action("exec", {{"param", "/s\r\n2026-01-01 12:00:00 - OK"},
                         {"wait", "false"},
                         {"windowstyle", "1"},
                         {"closeupd", "false"}}),
         "setup.exe", "MZ", -1, nullptr,
         [&] {
             EXPECT_TRUE(
                 logger->lines.contains("parameter = param=/s\\r\\n2026-01-01 12:00:00 - OK, wait=False, "
                                        "windowstyle=1, closeupd=False"));
         }},
        {"open with a line break in its program", "uni0",
         action("open", {{"program", "%prgnotepad%\nx"},
                         {"param", "a\tb"},
                         {"wait", "false"},
                         {"windowstyle", "1"},
                         {"closeupd", "false"}}),
         "a.txt", "x", -1, nullptr,
         [&] {
             EXPECT_TRUE(std::any_of(logger->lines.begin(), logger->lines.end(), [](const QString& line) {
                 return line.startsWith("parameter = program=") &&
                        line.contains("notepad.exe\\nx, param=a\\tb, ");
             }));
         }},
        {"del", "uni0", action("del", {{"destination", "%tmpdir%\\Ziel"}, {"strict", "true"}}), "a.txt",
         "gleich", -1, [&] { root.writeFile(temp + "\\Ziel\\a.txt", "gleich"); },
         [&] { EXPECT_FALSE(QFileInfo::exists(root.native(temp + "\\Ziel\\a.txt"))); }},
        {"del of a file already gone", "uni0", okAction(), "a.txt", "x", -1, nullptr,
         [&] { EXPECT_TRUE(logger->lines.contains("OK - warning: destination already gone")); }},
        {"del strict of a different file", "uni0",
         action("del", {{"destination", "%tmpdir%\\Ziel"}, {"strict", "true"}}), "b.txt", "neu", 620,
         [&] { root.writeFile(temp + "\\Ziel\\b.txt", "alt"); },
         [&] { EXPECT_TRUE(QFileInfo::exists(root.native(temp + "\\Ziel\\b.txt"))); }},
        {"dbimp for the system object", "uni0",
         action("dbimp", {{"overwritedb", "true"}, {"overwritefile", "false"}}), "upd.mdb", "no database",
         152, nullptr,
         [&] { EXPECT_TRUE(logger->lines.contains("parameter = overwritedb=True, overwritefile=False")); }},
        {"dbdel for the system object", "uni0", action("dbdel", {{"strict", "true"}}), "upd.mdb",
         "no database", 252, nullptr,
         [&] { EXPECT_TRUE(logger->lines.contains("parameter = strict=True")); }},
        // Last: they change the system object's settings.
        {"chgset", "uni0",
         action("chgset",
                {{"name", "notepad"}, {"value", "C:\\Editor\\ed.exe"}, {"overwrite", "1"}, {"create", "0"}}),
         "a.txt", "x", -1, nullptr,
         [&] { EXPECT_EQ(products->System()->setting("notepad"), "C:\\Editor\\ed.exe"); }},
        {"chgset of a key the system object does not hold", "uni0",
         action("chgset", {{"name", "neu"}, {"value", "1"}, {"overwrite", "true"}, {"create", "true"}}),
         "a.txt", "x", 700, nullptr, nullptr},
        {"an action the engine does not know", "uni0", action("reboot", {{"now", "1"}}), "a.txt", "x", 0,
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher->started.clear();
        launcher->failing.clear();
        logger->lines.clear();
        if (c.prepare)
            c.prepare();
        PackBuilder::Item i = item(1, {c.target}, {c.action}, c.dateiname, c.file);
        EXPECT_EQ(install(pack(c.what, {i})), c.expected);
        // Status is -1 only for a successful item. Any failure code, including 0 for an unknown
        // action, records 0.
        const QString status = c.expected == -1 ? "-1" : "0";
        // section(u'|', 1) drops the product part so the row can be compared with the case name
        // and status.
        EXPECT_EQ(installed().last().section(u'|', 1).toStdString(),
                  c.what + ("|3|1|" + status).toStdString());
        if (c.check)
            c.check();
    }
}

// A failing copy logs, in this order: the action, its parameters with the file name appended to
// the destination, the error code line, the underlying error and the run's answer.
TEST_F(InstallTest, FailureCodesAreLoggedWithTheAnswer) {
    EXPECT_EQ(install(pack("Kopie", {item(1, {"uni0"}, {copyFails()})})), 300);
    EXPECT_EQ(linesFrom("aktion = copy"),
              (QStringList{"aktion = copy",
                           "parameter = destination=C:\\Fehlt\\Tiefer\\readme.txt, overwrite=True, "
                           "createfolder=True, createfile=True",
                           "ERR300: copy fehlgeschlagen (return=0)",
                           "copy() \"C:\\Fehlt\\Tiefer\": No such file or directory",
                           "execute() fehlgeschlagen (return = 300)"}));
}

// Every file of the machine root with a digest of its content, but the databases, the text log
// and the items' temporary files (links, such as the program file, are not followed).
std::string filesOf(const QString& rootDir) {
    QStringList files;
    QDirIterator it(rootDir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        // Names holding ".tmp." are item files written during the run; they are left out along
        // with databases and logs, which every run changes.
        if (name.contains(".tmp.") || name.endsWith(".mdb") || name.endsWith(".log"))
            continue;
        files << path.mid(rootDir.size()) + u' ' +
                     QCryptographicHash::hash(readNative(path), QCryptographicHash::Md5).toHex();
    }
    files.sort();
    return files.join(u'\n').toStdString();
}

// Names that are absolute, rooted, drive-relative or UNC, that climb out with "..", or that hold
// control characters are refused. copy then answers 300 and del answers 600 without touching any
// file.
TEST_F(InstallTest, AFileNameMustStayBelowTheDestination) {
    const QString temp = "C:\\Windows\\Temp";
    // Where the names would lead from the destination %tmpdir%\Ziel\Tiefer.
    for (const QString& place : {QString("C:\\ziel.txt"), temp + "\\ziel.txt", temp + "\\Ziel\\ziel.txt",
                                 temp + "\\Ziel\\Tiefer\\ziel.txt"})
        root.writeFile(place, "alt");
    const QString destination = "%tmpdir%\\Ziel\\Tiefer";
    const PackBuilder::Action copy = action("copy", {{"destination", destination},
                                                     {"overwrite", "true"},
                                                     {"createfolder", "true"},
                                                     {"createfile", "true"}});
    const PackBuilder::Action del = action("del", {{"destination", destination}, {"strict", "false"}});
    const struct {
        QString dateiname;
        QString shown; // as the log line shows it
    } names[] = {
        {"..\\ziel.txt", "..\\ziel.txt"},
        {"..\\..\\ziel.txt", "..\\..\\ziel.txt"},
        {"docs\\..\\..\\ziel.txt", "docs\\..\\..\\ziel.txt"},
        {"C:\\ziel.txt", "C:\\ziel.txt"},
        {"C:ziel.txt", "C:ziel.txt"},
        {"\\\\srv\\s\\ziel.txt", "\\\\srv\\s\\ziel.txt"},
        {"\\ziel.txt", "\\ziel.txt"},
        {"/ziel.txt", "/ziel.txt"},
        {"ziel.txt\nzwei", "ziel.txt\\nzwei"},
        {QString("ziel") + QChar(1) + ".txt", "ziel\\x01.txt"},
    };
    for (const auto& n : names) {
        // Each name is tried with both actions, so every escape form is checked for writing and
        // for deleting.
        for (const auto& [act, code] : {std::pair{copy, 300}, std::pair{del, 600}}) {
            SCOPED_TRACE(act.aktion.toStdString() + " " + n.shown.toStdString());
            logger->lines.clear();
            const std::string before = filesOf(root.dir());
            EXPECT_EQ(install(pack("Name", {item(1, {"uni0"}, {act}, n.dateiname, "neu")})), code);
            // The digest listing must match the one taken before the run, so nothing under the
            // root was written or removed.
            EXPECT_EQ(filesOf(root.dir()), before);
            const QStringList lines = linesFrom("aktion = " + act.aktion);
            ASSERT_GE(lines.size(), 4);
            // After "aktion = ..." come the parameter line, then the refusal naming the file as
            // shown, then the error line.
            EXPECT_EQ(lines[2], "dateiname liegt nicht unterhalb von destination: " + n.shown);
            EXPECT_EQ(lines[3], QString("ERR%1: %2 fehlgeschlagen (return=0)").arg(code).arg(act.aktion));
        }
    }

    // Subfolders below the destination are fine.
    logger->lines.clear();
    EXPECT_EQ(install(pack("Unterordner", {item(1, {"uni0"}, {copy}, "docs\\readme.txt", "neu")})), -1);
    EXPECT_EQ(readNative(root.native(temp + "\\Ziel\\Tiefer\\docs\\readme.txt")), "neu");
    EXPECT_TRUE(
        logger->lines.contains("parameter = destination=C:\\Windows\\Temp\\Ziel\\Tiefer\\docs\\readme.txt, "
                               "overwrite=True, createfolder=True, createfile=True"));
    EXPECT_EQ(install(pack("Unterordner weg", {item(1, {"uni0"}, {del}, "docs\\readme.txt", "neu")})), -1);
    EXPECT_FALSE(QFileInfo::exists(root.native(temp + "\\Ziel\\Tiefer\\docs\\readme.txt")));
    // The del removed only the file under Tiefer; ziel.txt one level up keeps its old content.
    EXPECT_EQ(readNative(root.native(temp + "\\Ziel\\ziel.txt")), "alt");
}

// Setting names holding CR or LF are refused with 700 and never reach the registry, while tabs,
// DEL and line breaks in values are accepted. In every case the parameter line shows such
// characters as \r, \n, \t or \xNN, so no pack text can start a line of the text log.
TEST_F(InstallTest, ChgsetRefusesANameTheRegistryCannotHoldAndLogsControlCharactersEscaped) {
    const QString forged = "2026-01-01 12:00:00 - OK";
    const struct {
        QString name;
        QString value;
        qint16 expected;
        QString shown; // the parameter line as the log shows it
    } cases[] = {
        {"zeile\r\n" + forged, "x", 700, "parameter = setting=zeile\\r\\n" + forged + ", value=x"},
        {"nur\nLF", "x", 700, "parameter = setting=nur\\nLF, value=x"},
        {"nur\rCR", "", 700, "parameter = setting=nur\\rCR, value="},
        {"mitTab\tund" + QString(QChar(0x7F)), "y", -1, "parameter = setting=mitTab\\tund\\x7F, value=y"},
        {"zeilen", "eins\r\n" + forged + QChar(0x1B), -1,
         "parameter = setting=zeilen, value=eins\\r\\n" + forged + "\\x1B"},
    };
    const QString logFile = logger->logFile();
    // An engine of its own, released at the end with the registry it holds.
    auto own = std::make_unique<clsUpdInstall>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        logger->lines.clear();
        const PackBuilder::Action chgset = action(
            "chgset", {{"name", c.name}, {"value", c.value}, {"overwrite", "true"}, {"create", "true"}});
        EXPECT_EQ(own->execute(open(pack("Einstellung", {item(1, {"novx56"}, {chgset})})), products, 0,
                               &window, logger),
                  c.expected);
        const QStringList lines = linesFrom("aktion = chgset");
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[1], c.shown);
        EXPECT_EQ(lines[2], c.expected == -1 ? "OK" : "ERR700: chgset fehlgeschlagen");
        // A refused name is not even held for the rest of the run.
        const std::shared_ptr<clsProductInterface> novx = products->productInterface("novx", 0);
        // The product the chgset targeted reads a refused name as empty.
        EXPECT_EQ(novx->setting(c.name), c.expected == -1 ? c.value : QString());
    }

    // Every line of the text log is one the program wrote: no pack text starts a line of its own.
    const QString text = QString::fromLatin1(readNative(root.native(logFile)));
    // The log file ends its lines with CRLF, so a CR or LF left inside a piece would mean pack
    // text had broken a line.
    const QStringList fileLines = text.split("\r\n");
    for (const QString& line : fileLines) {
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
        EXPECT_FALSE(line.startsWith(forged)) << line.toStdString();
    }
    EXPECT_TRUE(std::any_of(fileLines.begin(), fileLines.end(),
                            [&](const QString& line) { return line.endsWith(" - " + cases[0].shown); }));

    // At the end the store writes its settings back: the names it took, none of the refused ones.
    own.reset();
    products.reset();
    const clsRegistry reg;
    const QString key = QString::fromUtf16(kKey);
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, "zeilen"), cases[4].value);
    EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, cases[3].name), "y");
    for (const auto& c : cases) {
        if (c.expected == 700) {
            EXPECT_EQ(reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, c.name), reg.notFoundVal())
                << c.shown.toStdString();
        }
    }
    const QByteArray file = readNative(root.registryFile());
    EXPECT_FALSE(file.contains("nur")) << file.toStdString();
    // The forged text followed by a quote would only appear if a refused name had been written as
    // a key.
    EXPECT_FALSE(file.contains(forged.toLatin1() + "\"")) << file.toStdString();
}

// Items whose targets are not installed, or that name no target, run no actions but still count
// for progress. A run in which nothing ran answers 0.
TEST_F(InstallTest, ItemsForProductsThatAreNotInstalledArePassedOver) {
    // Item 1 is meant for a product that is missing here, item 3 names no product at all.
    EXPECT_EQ(install(pack("Gemischt", {item(1, {"lumora111", "lumorapro21"}, {copyFails()}),
                                        item(2, {"fontel11"}, {okAction()}), item(3, {}, {copyFails()})})),
              -1);
    EXPECT_EQ(window.percents, (QList<int>{33, 66, 99}));
    EXPECT_EQ(installed(), QStringList{"fontel 11|Gemischt|3|1|-1"});
    // The log line lists every target available in this fixture, in quoted form.
    EXPECT_TRUE(logger->lines.contains("kein Produkt-Interface verfügbar (verfügbar = "
                                       "\"uni0\",\"fontel0\",\"fontel11\",\"orbel0\",\"orbel30\",\"novx0\","
                                       "\"novx56\")"));
    EXPECT_FALSE(logger->lines.contains("aktion = copy"));

    // Nothing ran: no record, the progress still reported.
    window.percents.clear();
    EXPECT_EQ(install(pack("Nichts", {item(1, {"lumora111"}, {okAction()})})), 0);
    EXPECT_EQ(window.percents, QList<int>{100});
    // A cancel at a passed-over item: no record.
    window.percents.clear();
    // Cancelling at the first progress event, which follows a skipped item, answers 1 and adds no
    // row.
    window.cancelAtEvent = 1;
    EXPECT_EQ(
        install(pack("Abbruch", {item(1, {"lumora111"}, {okAction()}), item(2, {"uni0"}, {okAction()})})), 1);
    EXPECT_EQ(window.percents, QList<int>{50});
    EXPECT_EQ(installed(), QStringList{"fontel 11|Gemischt|3|1|-1"});
}

// Passing an item number runs only that item, so item 1's failing copy never runs and progress
// goes straight to 100.
TEST_F(InstallTest, OneItemOfAPackAlone) {
    const PackBuilder b =
        pack("Einzeln", {item(1, {"uni0"}, {copyFails()}), item(2, {"fontel11"}, {okAction()})});
    EXPECT_EQ(engine.execute(open(b), products, 2, &window, logger), -1);
    EXPECT_EQ(window.percents, QList<int>{100});
    EXPECT_EQ(installed(), QStringList{"fontel 11|Einzeln|3|1|-1"});
    // A number that names no item: nothing ran.
    EXPECT_EQ(engine.execute(open(b), products, 7, &window, logger), 0);
}

// A pack without items reports no progress at all, unlike a run whose items are all skipped, which
// still reports 100.
TEST_F(InstallTest, APackWithoutItemsAnswersZeroWithoutProgress) {
    EXPECT_EQ(install(PackBuilder().info("Leer", 1, 1)), 0);
    EXPECT_TRUE(window.percents.isEmpty());
    EXPECT_TRUE(installed().isEmpty());
}

// Within an item the actions run in engine order, not pack order, and the first failure code is
// kept. An unknown action neither fails an item that succeeded nor succeeds on its own, which
// gives 0.
TEST_F(InstallTest, TheFirstFailureOfAnItemSticks) {
    const struct {
        const char* what;
        QList<PackBuilder::Action> actions;
        qint16 expected;
        int started;
    } cases[] = {
        // "copy" runs before "open"; the later success does not undo the failure.
        {"copy fails, open succeeds", {action("open", openParams()), copyFails()}, 300, 1},
        {"success, then an unknown action", {okAction(), action("zzz", {{"a", "b"}})}, -1, 0},
        {"an unknown action alone", {action("zzz", {{"a", "b"}})}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launcher->started.clear();
        EXPECT_EQ(install(pack(c.what, {item(1, {"uni0"}, c.actions)})), c.expected);
        // started counts launches; in the first case open still runs after copy has failed.
        EXPECT_EQ(launcher->started.size(), c.started);
        EXPECT_EQ(installed().last(), QString("uni 0|") + c.what + "|3|1|" + (c.expected == -1 ? "-1" : "0"));
    }
}

// The run answers its first failing item's code even when later items succeed. Each product gets
// one row per update, with status 0 once any of its items failed.
TEST_F(InstallTest, ThePacksResultIsItsFirstFailingItem) {
    const struct {
        const char* what;
        QList<PackBuilder::Item> items;
        qint16 expected;
        QStringList rows;
    } cases[] = {
        {"erst falsch",
         {item(1, {"uni0"}, {copyFails()}), item(2, {"fontel11"}, {okAction()})},
         300,
         {"uni 0|erst falsch|3|1|0", "fontel 11|erst falsch|3|1|-1"}},
        {"dann falsch",
         {item(1, {"uni0"}, {okAction()}), item(2, {"fontel11"}, {copyFails()})},
         300,
         {"uni 0|dann falsch|3|1|-1", "fontel 11|dann falsch|3|1|0"}},
        // An item without actions did nothing: it counts as failed.
        {"ohne Aktion",
         {item(1, {"uni0"}, {}), item(2, {"fontel11"}, {okAction()})},
         0,
         {"uni 0|ohne Aktion|3|1|0", "fontel 11|ohne Aktion|3|1|-1"}},
        // Once failed for a product, the update stays failed for it in this run.
        {"ein Produkt",
         {item(1, {"fontel11"}, {copyFails()}), item(2, {"fontel11"}, {okAction()})},
         300,
         {"fontel 11|ein Produkt|3|1|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install(pack(c.what, c.items)), c.expected);
        EXPECT_EQ(installedOf(c.what), c.rows);
    }
    EXPECT_EQ(logger->lines.count("execute() fehlgeschlagen (return = 300)"), 4);
}

// Cancelling at the first progress event stops before item 2 and records item 1 as failed.
// Cancelling at the second leaves item 1 successful and records item 2 as failed. Both runs answer
// 1.
TEST_F(InstallTest, CancelStopsTheRunAndRecordsTheItemAsFailed) {
    const struct {
        int cancelAt;
        QList<int> percents;
        QStringList rows;
    } cases[] = {
        {1, {50}, {"uni 0|Abbruch 1|3|1|0"}},
        {2, {50, 100}, {"uni 0|Abbruch 2|3|1|-1", "fontel 11|Abbruch 2|3|1|0"}},
    };
    for (const auto& c : cases) {
        window.percents.clear();
        window.cancelAtEvent = c.cancelAt;
        const QString name = QStringLiteral("Abbruch %1").arg(c.cancelAt);
        EXPECT_EQ(install(pack(name, {item(1, {"uni0"}, {okAction()}), item(2, {"fontel11"}, {okAction()})})),
                  1);
        EXPECT_EQ(window.percents, c.percents);
        EXPECT_EQ(installedOf(name), c.rows);
        EXPECT_TRUE(logger->lines.contains("ERR001: Abbruch durch Benutzer"));
    }
}

// An exec with closeupd that starts calls ende on the window. The handler drops the logger, and
// the run then goes on with item 2 without writing to the text log.
TEST_F(InstallTest, ASuccessfulCloseupdEndsTheProgramAndTheRunGoesOnSilently) {
    window.onEnde = [this] { logger.reset(); }; // the program end releases the log
    const QString logFile = logger->logFile();
    EXPECT_EQ(
        install(pack("Ende", {item(1, {"uni0"}, {action("exec", execParams("true"))}, "setup.exe", "MZ"),
                              item(2, {"fontel11"}, {okAction()})})),
        -1);
    // ende comes before the first percentDone, so the program end is signalled as soon as the
    // closeupd action succeeds.
    EXPECT_EQ(window.calls, (QStringList{"ende", "percentDone 50", "percentDone 100"}));
    EXPECT_EQ(installed(), (QStringList{"uni 0|Ende|3|1|-1", "fontel 11|Ende|3|1|-1"}));
    const QString text = QString::fromLatin1(readNative(root.native(logFile)));
    EXPECT_TRUE(text.contains("execute() CLOSEUPD"));
    // Item 2 ran, as its row shows, yet nothing about it reached the log file.
    EXPECT_FALSE(text.contains("updatedaten.id = 2"));
}

// Once the program end has released the program's log, the run still records each item, a failed
// one as well as an installed one, and goes on with the items after a failure.
TEST_F(InstallTest, AfterTheProgramEndFailuresAreRecordedAndLaterItemsRun) {
    window.onEnde = [this] { logger.reset(); }; // the program end releases the log
    EXPECT_EQ(
        install(pack("Danach", {item(1, {"uni0"}, {action("exec", execParams("true"))}, "setup.exe", "MZ"),
                                item(2, {"fontel11"}, {copyFails()}), item(3, {"orbel30"}, {okAction()})})),
        300);
    // With three items progress reads 33, 66 and 99, and item 2's failure does not stop item 3.
    EXPECT_EQ(window.calls, (QStringList{"ende", "percentDone 33", "percentDone 66", "percentDone 99"}));
    EXPECT_EQ(installed(),
              (QStringList{"uni 0|Danach|3|1|-1", "fontel 11|Danach|3|1|0", "orbel 30|Danach|3|1|-1"}));
}

// When the closeupd program fails to start, the run ends at that item with 500: the window gets no
// call and item 2 never runs.
TEST_F(InstallTest, AFailedCloseupdEndsTheRunAtOnce) {
    launcher->failing << "setup.exe0.tmp.exe";
    EXPECT_EQ(
        install(pack("Ende", {item(1, {"uni0"}, {action("exec", execParams("true"))}, "setup.exe", "MZ"),
                              item(2, {"fontel11"}, {okAction()})})),
        500);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(installed(), QStringList{"uni 0|Ende|3|1|0"});
    EXPECT_FALSE(logger->lines.contains("updatedaten.id = 2"));
}

// A waiting open shows the wait page and hides it after the program, whether or not it started,
// then reports progress.
TEST_F(InstallTest, WaitingForAProgramShowsTheWaitPage) {
    const struct {
        bool fails;
        qint16 expected;
    } cases[] = {{false, -1}, {true, 400}};
    for (const auto& c : cases) {
        window.calls.clear();
        launcher->failing = c.fails ? QStringList{"notepad.exe"} : QStringList{};
        EXPECT_EQ(install(pack("Warten", {item(1, {"uni0"}, {action("open", openParams("true"))})})),
                  c.expected);
        EXPECT_EQ(window.calls, (QStringList{"show", "hide", "percentDone 100"}));
    }
    // Without a window to show it the run cannot wait; likewise a closeupd "open" cannot end it.
    launcher->failing.clear();
    // Passing false runs without a window, and both a waiting open and a closeupd open then end
    // the run with 10.
    EXPECT_EQ(install(pack("Warten", {item(1, {"uni0"}, {action("open", openParams("true"))})}), false), 10);
    EXPECT_EQ(
        install(pack("Warten", {item(1, {"uni0"}, {action("open", openParams("false", "true"))})}), false),
        10);
}

// Parameters the engine cannot use end the run with 10 and a runtime-error line whose number each
// case expects.
TEST_F(InstallTest, BadParametersEndTheRunWithoutRecordingTheItem) {
    const struct {
        const char* what;
        PackBuilder::Action action;
        QString sql;
        QString logged;
    } cases[] = {
        {"chgset without create",
         action("chgset", {{"name", "windir"}, {"value", "x"}, {"overwrite", "1"}}),
         {},
         "execute() runtime error #3021: "},
        {"a truth value that is none",
         action("open", {{"program", "x"}, {"wait", "vielleicht"}, {"windowstyle", "1"}, {"closeupd", "0"}}),
         {},
         "execute() runtime error #13: "},
        {"a whole number that is none",
         action("exec", {{"wait", "0"}, {"windowstyle", "eins"}, {"closeupd", "0"}}),
         {},
         "execute() runtime error #13: "},
        {"a Null value", action("del", {{"destination", "%tmpdir%\\anders"}, {"strict", "0"}}),
         "UPDATE aktion_parameter SET wert = NULL WHERE wert = '%tmpdir%\\anders'",
         "execute() runtime error #94: "},
        {"a target product without database member",
         action("dbimp", {{"overwritedb", "1"}, {"overwritefile", "1"}}),
         {},
         "execute() runtime error #438: "},
        {"no info row", okAction(), "DELETE FROM info", "execute() runtime error #91: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logger->lines.clear();
        PackBuilder b = pack(c.what, {item(1, {"uni0"}, {okAction()}), item(2, {"fontel11"}, {c.action})});
        // SQL run on the built pack, which sets a parameter to Null or removes the info row.
        if (!c.sql.isEmpty())
            b.sql(c.sql);
        EXPECT_EQ(install(b), 10);
        ASSERT_FALSE(logger->lines.isEmpty());
        EXPECT_TRUE(logger->lines.last().startsWith(c.logged)) << logger->lines.last().toStdString();
        // Item 1 ran before the fault and keeps its record; item 2 has none.
        for (const QString& row : installed())
            EXPECT_FALSE(row.startsWith("fontel 11|" + QString(c.what))) << row.toStdString();
    }
}

// onPercent throws from the progress report after item 1, and each kind of exception becomes a
// runtime-error line and answer 10. bad_alloc gives #7, a standard exception gives #51 with its
// message, and anything else gives #51 with "Internal error".
TEST_F(InstallTest, AFaultOfAnyKindEndsTheRunAsARuntimeFault) {
    const struct {
        const char* what;
        std::function<void()> fault;
        QString logged;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "execute() runtime error #7: Out of memory"},
        {"a library fault", [] { throw std::length_error("zu lang"); },
         "execute() runtime error #51: zu lang"},
        {"a fault of no known kind", [] { throw 42; }, "execute() runtime error #51: Internal error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logger->lines.clear();
        window.onPercent = c.fault;
        EXPECT_EQ(install(pack(c.what, {item(1, {"uni0"}, {okAction()}), item(2, {"uni0"}, {okAction()})})),
                  10);
        ASSERT_FALSE(logger->lines.isEmpty());
        EXPECT_EQ(logger->lines.last(), c.logged);
        // The fault came after the first item's actions: that item is not recorded, the second never ran.
        EXPECT_TRUE(installedOf(c.what).isEmpty());
        EXPECT_FALSE(logger->lines.contains("updatedaten.id = 2"));
    }
}

// A null product store makes the run answer 10 with runtime error #91, before any window call or
// record.
TEST_F(InstallTest, WithoutTheProductRegistryTheRunAnswers10) {
    // As after the program end has released the registry.
    EXPECT_EQ(
        engine.execute(open(pack("Ohne", {item(1, {"uni0"}, {okAction()})})), nullptr, 0, &window, logger),
        10);
    EXPECT_EQ(logger->lines.last(),
              "execute() runtime error #91: Object variable or With block variable not set");
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(installedOf("Ohne").isEmpty());
}

// The first install only gives the engine its product registry; tmpdir is then set on the system
// object so the cases can expand it.
TEST_F(InstallTest, ParametersAreExpanded) {
    EXPECT_EQ(install(PackBuilder().info("Leer", 1, 1)), 0); // gives the engine its registry
    products->System()->setSetting("tmpdir", "C:\\T");
    // %% becomes a single %, a product-prefixed name reads that product's setting, and a name
    // without a dot reads the system object. An unknown product's or unknown plain reference stays
    // as written, and a known product's missing setting becomes empty: "%nichts.da% %uni.fehlt%|"
    // gives "%nichts.da% |".
    const struct {
        QString param, expected;
    } cases[] = {
        {"%uni.windir%\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"%windir%\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"100%%", "100%"},
        {"%%windir%%", "%C:\\Windows%"},
        {"%lumora.dbpath%", "%lumora.dbpath%"},
        {"%lumoradir%\\x", "%lumoradir%\\x"},
        {"%uni.tmpdir%x 50%", "C:\\Tx 50%"},
        {"%fontel.exename% /a", "C:\\Programme\\Fontel\\Fontel.exe /a"},
        {"%ORBEL.datapath%\\%tmpdir%", "C:\\Orbel3\\Daten\\C:\\T"},
        {"%nichts.da% %uni.fehlt%|", "%nichts.da% |"},
        {"a%b%c%d", "a%b%c%d"},
    };
    for (const auto& c : cases) {
        QString param = c.param;
        EXPECT_EQ(engine.parseParameter(param), c.expected) << c.param.toStdString();
        // parseParameter also rewrites its argument in place.
        EXPECT_EQ(param, c.expected);
    }
    // A setting that names itself twice grows with every replacement; the expansion still ends.
    products->System()->setSetting("windir", "%uni.windir%%uni.windir%");
    QString param = "%uni.windir%";
    EXPECT_GT(engine.parseParameter(param).size(), 1000);
}

// Descriptions come in language 1 (German) and 2 (English). An unknown code, or -1, gives that
// language's undefined-error text, and language 3 gives the English one.
TEST_F(InstallTest, ErrorDescriptions) {
    const struct {
        qint16 code, lng;
        QString expected;
    } cases[] = {
        {300, 1, "Kopieren - Das Kopieren von Dateien war nicht möglich."},
        {300, 2, "copying files - Copying one or more files failed."},
        {0, 2, "An unexpected error occured."},
        {152, 1, "Datenbank-Import - Das Produkt unterstützt diese Aktion nicht."},
        {105, 1, "Undefinierter Fehler"},
        {105, 2, "undefined error"},
        {-1, 1, "Undefinierter Fehler"},
        {300, 3, "undefined error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsUpdInstall::executeErrDescription(c.code, c.lng), c.expected) << c.code << " " << c.lng;
}

// With the install database deleted, items still install and progress is reported, but marking
// them fails and the run answers 50.
TEST_F(InstallTest, AnInstalledItemThatCannotBeMarkedAnswers50) {
    QFile::remove(root.native(QString::fromUtf16(kInstallDb)));
    EXPECT_EQ(
        install(pack("Unmarkiert", {item(1, {"uni0"}, {okAction()}), item(2, {"fontel11"}, {okAction()})})),
        50);
    EXPECT_EQ(window.percents, (QList<int>{50, 100}));
}

// Each exec reads only its own parameter rows. Item 2 has no param row, so its launch ends with an
// empty argument rather than item 1's /silent.
TEST_F(InstallTest, ParametersDoNotCarryOverFromAnEarlierAction) {
    ParamRows withoutParam = execParams();
    withoutParam.removeFirst();
    EXPECT_EQ(install(pack("Zweimal", {item(1, {"uni0"}, {action("exec", execParams())}, "a.exe", "MZ"),
                                       item(2, {"uni0"}, {action("exec", withoutParam)}, "b.exe", "MZ")})),
              -1);
    ASSERT_EQ(launcher->started.size(), 2);
    EXPECT_TRUE(launcher->started[0].endsWith("a.exe0.tmp.exe|/silent"));
    EXPECT_TRUE(launcher->started[1].endsWith("b.exe0.tmp.exe|")) << launcher->started[1].toStdString();
}
