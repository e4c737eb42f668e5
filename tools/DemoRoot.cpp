// Builds a demo machine root: the program's registry key, account and workgroup file, an install log,
// Lumora Classic 11.1 and the maker's smaller products, an update CD folder with two packs and the
// folder of the demo's update service with two packs of its own, which the settings point at. With
// --complete an older demo root only gets what it lacks of the update service.
//
//   talvo_demo_root <root folder> <program executable> [--complete]

#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "builders/UpdDbBuilder.h"
#include "core/AppInfo.h"
#include "core/DbAccount.h"
#include "core/clsRegistry.h"
#include "productdb/clsDBgeneric.h"
#include "updatedb/clsUpdDBgeneric.h"

#include "UpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

namespace {

// Registry key under HKEY_LOCAL_MACHINE that holds the demo's settings: build writes lng,
// installdb and updpack here, and addUpdateService adds server and protocol.
const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

// Reads a host file whole; if the file cannot be opened, the result is an empty array, not an
// error.
QByteArray readNative(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An item that imports its update database into Lumora Classic 11.1.
PackBuilder::Item lumoraImportItem(const QString& file, const QByteArray& database) {
    // The item carries the given database bytes under the given file name, targets the product key
    // lumora111 and runs one dbimp action with overwritedb and overwritefile set to true.
    return {1,
            QStringLiteral("Substanzen und Rezepte"),
            file,
            database,
            0,
            QString(),
            {QStringLiteral("lumora111")},
            {{QStringLiteral("dbimp"),
              {{QStringLiteral("overwritedb"), QStringLiteral("true")},
               {QStringLiteral("overwritefile"), QStringLiteral("true")}}}}};
}

// An item that copies its file into C:\Handbuch for the system product.
PackBuilder::Item handbookItem(const QString& name, const QString& file, const QByteArray& content) {
    // The item targets the product key uni0 and runs one copy action into C:\Handbuch, with
    // overwrite, createfolder and createfile all set to True.
    return {1,
            name,
            file,
            content,
            9,
            QString(),
            {QStringLiteral("uni0")},
            {{QStringLiteral("copy"),
              {{QStringLiteral("destination"), QStringLiteral("C:\\Handbuch")},
               {QStringLiteral("overwrite"), QStringLiteral("True")},
               {QStringLiteral("createfolder"), QStringLiteral("True")},
               {QStringLiteral("createfile"), QStringLiteral("True")}}}}};
}

// The update service's folder: an update database for Lumora Classic 11.1 and a pack that copies a
// file, with their index; the settings name the service.
void addUpdateService(const TestRoot& root) {
    // The service folder sits directly in the root's host directory, beside cdrom, so its path
    // uses forward slashes and needs no mapping.
    const QString folder = root.dir() + QStringLiteral("/service");
    QDir().mkpath(folder);
    const QString scratch = AppInfo::programFolder() + QStringLiteral("\\demo-winter.k7d");
    {
        // The inner scope destroys the builder before its file is read back into the pack and
        // deleted.
        UpdDbBuilder upd(scratch, 235);
        upd.meta(QStringLiteral("Winter-Update 2026"), QStringLiteral("Leber und Entgiftung"), 1)
            .substanceCategory(1, QStringLiteral("Organe"), 0)
            .substance(3, QStringLiteral("Leber"), {1})
            .recipeCategory(1, QStringLiteral("Standard"), 0)
            .recipe(2, QStringLiteral("Entgiftung"), {1})
            .entry(2, 3);
    }
    // The scratch path is a machine path under the program folder; root.native maps it to the host
    // file that QFile can read and remove.
    const QString scratchNative = root.native(scratch);
    const QString winter = folder + QStringLiteral("/rnv_winter.vrk");
    const QString nachtrag = folder + QStringLiteral("/rnv_nachtrag.vrk");
    PackBuilder()
        .info(QStringLiteral("Winter-Update 2026"), 1, 1, QStringLiteral("Leber und Entgiftung"))
        .item(lumoraImportItem(QStringLiteral("winter.k7d"), readNative(scratchNative)))
        .writeVrk(winter);
    // Once its bytes are inside the pack, the scratch database is deleted, so only the pack
    // remains in the root.
    QFile::remove(scratchNative);
    PackBuilder()
        .info(QStringLiteral("Handbuch-Nachtrag 2026"), 1, 1, QStringLiteral("Ein Nachtrag zum Handbuch"))
        .item(handbookItem(QStringLiteral("Nachtrag"), QStringLiteral("nachtrag.txt"),
                           QByteArray("Talvo Update demo: the manual's supplement.\r\n")))
        .writeVrk(nachtrag);
    // Each index entry names a pack file written above, the product key of that pack's item and
    // the title given to that pack's info.
    const QList<UpdateService::Update> updates{
        {QStringLiteral("101"), QStringLiteral("Winter-Update 2026"),
         QStringLiteral("Neue Substanzen und Rezepte für Lumora Classic 11.1"),
         QStringLiteral("https://www.example.com/talvo/winter-2026"), QStringLiteral("rnv_winter.vrk"),
         QStringLiteral("lumora111"), QStringLiteral("Winter-Update 2026"), QStringLiteral("1")},
        {QStringLiteral("102"), QStringLiteral("Handbuch-Nachtrag"),
         QStringLiteral("Ein Nachtrag zum Handbuch"),
         QStringLiteral("https://www.example.com/talvo/handbuch"), QStringLiteral("rnv_nachtrag.vrk"),
         QStringLiteral("uni0"), QStringLiteral("Handbuch-Nachtrag 2026"), QStringLiteral("1")},
    };
    // A failed index write becomes an exception, which main reports on stderr with exit code 1.
    if (!UpdateService::writeIndex(folder + QStringLiteral("/index.txt"), updates))
        throw std::runtime_error("cannot write the update service's index");
    // The server setting points at the local host on the demo service's port.
    ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("server"), 1,
                                QStringLiteral("127.0.0.1:%1").arg(UpdateService::kDemoPort));
    ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("protocol"), 1,
                                QStringLiteral("4"));
}

// The steps run in this order: program install, install log database and its settings, the Updates
// folder, the products, the update CD and finally the update service.
void build(const QString& folder, const QString& program) {
    TestRoot root(folder);
    ProductsBuilder::installProgram(root, program);
    const QString installDb = AppInfo::programFolder() + QStringLiteral("\\install.mdb");
    DbBuilder::createDatabase(installDb, DbBuilder::schema(QStringLiteral("installlog")));
    // The lng setting is the one value written with type 4 and an integer, 1; the others are
    // written with type 1 and text.
    ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("lng"), 4, 1);
    ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("installdb"), 1,
                                installDb);
    ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE, kKey, QStringLiteral("updpack"), 1,
                                AppInfo::programFolder() + QStringLiteral("\\Updates"));
    // The folder the updpack setting names is created here, so it exists when the program reads
    // that setting.
    root.makeDir(AppInfo::programFolder() + QStringLiteral("\\Updates"));

    // Lumora Classic 11.1 with a product database of schema 235, given a first content by importing
    // a small update into it.
    ProductsBuilder::installLumora(root, 235, 3, 11, 0, 8);
    {
        // A temporary update database that only serves to fill the product database; it is deleted
        // once the import is done.
        const QString base = QStringLiteral("C:\\Windows\\Temp\\basis.k7d");
        {
            UpdDbBuilder upd(base, 235);
            upd.meta(QStringLiteral("Grundbestand"), QStringLiteral("Erste Inhalte"), 1)
                .substanceCategory(1, QStringLiteral("Organe"), 0)
                .substance(1, QStringLiteral("Herz"), {1})
                .substance(2, QStringLiteral("Lunge"), {1})
                .recipeCategory(1, QStringLiteral("Standard"), 0)
                .recipe(1, QStringLiteral("Kreislauf"), {1})
                .entry(1, 1)
                .entry(1, 2);
        }
        // Both facades live only inside this block, so neither is still open when the temporary
        // file is removed below.
        clsUpdDBgeneric upd;
        clsDBgeneric product;
        // The conditions run in order: the product database opens only if the update database
        // opened, and the import runs only if both opened. Any open that fails, or an import
        // result other than -1, throws.
        if (!upd.open_db(base, DbAccount::dbUser(), DbAccount::dbPassword(), DbAccount::sysdbPath()) ||
            !product.openDB(QStringLiteral("C:\\Lumora\\Daten\\k7.mdb"), DbAccount::dbUser(),
                            DbAccount::dbPassword(), QStringLiteral("C:\\Lumora\\system.mdw"),
                            QStringLiteral("C:\\Lumora\\Substanzen\\"),
                            QStringLiteral("C:\\Lumora\\Rezepte\\")) ||
            product.import(&upd) != -1)
            throw std::runtime_error("cannot fill the Lumora product database");
    }
    // The same host mapping as for the scratch files turns the machine path into the file to
    // delete.
    QFile::remove(root.native(QStringLiteral("C:\\Windows\\Temp\\basis.k7d")));

    // The smaller products are installed after the product database is filled.
    ProductsBuilder::installFontel(root, 1, 2);
    ProductsBuilder::installOrbel3(root);

    // The update CD: "update.inf" names the folder of the packs.
    const QString cd = root.dir() + QStringLiteral("/cdrom");
    // The Update subfolder is created with its parents, so the cdrom folder needs no separate
    // call.
    QDir().mkpath(cd + QStringLiteral("/Update"));
    // update.inf goes in the CD's top folder; its source key names the Update subfolder that holds
    // the packs.
    QFile inf(cd + QStringLiteral("/update.inf"));
    if (!inf.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write update.inf");
    // The entries are written with CRLF line endings.
    inf.write("[update]\r\nsource=Update\r\n");
    inf.close();

    // An update database for Lumora Classic 11.1, as a pack with one import.
    const QString scratch = AppInfo::programFolder() + QStringLiteral("\\demo-update.k7d");
    {
        // The builder's sample content goes into this pack's database.
        UpdDbBuilder upd(scratch, 235);
        upd.sample();
    }
    const QString scratchNative = root.native(scratch);
    PackBuilder()
        .info(QStringLiteral("Herbst-Update 2026"), 1, 1, QStringLiteral("Neue Substanzen und Rezepte"))
        .item(lumoraImportItem(QStringLiteral("herbst.k7d"), readNative(scratchNative)))
        .writeVrk(cd + QStringLiteral("/Update/rnv_herbst.vrk"));
    QFile::remove(scratchNative);

    // A pack with a file to copy and a setting to change.
    PackBuilder()
        .info(QStringLiteral("Handbuch 2026"), 1, 1, QStringLiteral("Das neue Handbuch"))
        .item(handbookItem(QStringLiteral("Handbuch"), QStringLiteral("handbuch.txt"),
                           QByteArray("Talvo Update demo: the manual.\r\n")))
        .item({2,
               QStringLiteral("Einstellung"),
               QString(),
               QByteArray(),
               9,
               QString(),
               {QStringLiteral("novx56")},
               {{QStringLiteral("chgset"),
                 {{QStringLiteral("name"), QStringLiteral("demo")},
                  {QStringLiteral("value"), QStringLiteral("1")},
                  {QStringLiteral("overwrite"), QStringLiteral("True")},
                  {QStringLiteral("create"), QStringLiteral("True")}}}}})
        .writeVrk(cd + QStringLiteral("/Update/rnv_handbuch.vrk"));

    // The service comes last; the --complete path calls the same function on an existing root.
    addUpdateService(root);
}

} // namespace

// Exit codes: 2 for wrong arguments, 1 when any step throws, 0 on success.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The argument list includes the program's own name, so three entries mean the two required
    // arguments. --complete counts only as the fourth entry; any other four entries fail the usage
    // check.
    const bool complete = args.size() == 4 && args[3] == u"--complete";
    if (args.size() != 3 && !complete) {
        QTextStream(stderr) << "usage: talvo_demo_root <root folder> <program executable> [--complete]\n";
        return 2;
    }
    try {
        if (complete) {
            // --complete needs the executable argument but uses only the root folder. It writes
            // the service folder, its packs, its index and the two service settings.
            addUpdateService(TestRoot(args[1]));
            QTextStream(stdout) << "Demo machine root completed in " << args[1] << '\n';
            return 0;
        }
        // The executable path is made absolute against the current directory before it is
        // installed into the root.
        build(args[1], QFileInfo(args[2]).absoluteFilePath());
    } catch (const std::exception& e) {
        QTextStream(stderr) << "talvo_demo_root: " << e.what() << '\n';
        return 1;
    }
    QTextStream(stdout) << "Demo machine root built in " << args[1] << '\n';
    return 0;
}
