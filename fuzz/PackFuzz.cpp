// Update packs from any bytes: a ".vrk" (a ZIP archive whose entry "updpack" is the pack database)
// or a pack database given as it is. The reader opens it in a machine root of its own and answers
// every question of the installation; the program's run-time fault is a permitted answer, any other
// fault is not.
#include "FuzzSupport.h"
#include "builders/DbBuilder.h"
#include "builders/TestRoot.h"
#include "core/ITempFolderProvider.h"
#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "install/clsUnPackGeneric.h"
#include "platform/RuntimeError.h"
#include "platform/SqliteHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageAuthenticationCode>

namespace {

const QString kPackFolder = QStringLiteral("C:\\Packs");
const QString kTemp = QStringLiteral("C:\\Windows\\Temp");

class Temp : public ITempFolderProvider {
public:
    QString tempFolder() const override { return kTemp; }
};

// The account hashed with one round instead of the program's many, so that the account check of
// every open still runs but no longer takes most of the time.
void oneRoundAccount(const QString& workgroupFile, const Account& account) {
    const QByteArray salt(16, 's');
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, account.password.toUtf8());
    mac.addData(salt + QByteArray("\x00\x00\x00\x01", 4));
    SqliteHandle::open(workgroupFile)
        ->run(QStringLiteral("UPDATE accounts SET salt = ?, hash = ?, rounds = 1 WHERE name = ?"),
              {salt, mac.result(), account.user});
}

struct Machine {
    Machine() {
        account = DbBuilder::createWorkgroup();
        oneRoundAccount(root.native(DbBuilder::workgroupPath()), account);
        modCommon::setTempFolderProvider(std::make_shared<Temp>());
        clsRegistry().WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE,
                                    QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"),
                                    QStringLiteral("updpack"), 1, kPackFolder);
    }
    // Every input starts from empty pack and temporary folders.
    void clear() const {
        for (const QString& folder : {kPackFolder, kTemp}) {
            QDir(root.native(folder)).removeRecursively();
            root.makeDir(folder);
        }
    }
    TestRoot root;
    Account account;
};

Machine& machine() {
    static int argc = 1;
    static char name[] = "fuzz_pack";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Machine m;
    return m;
}

template <typename F> void answer(F&& question) {
    try {
        question();
    } catch (const RuntimeError&) {
    }
}

void walk(const RowSetPtr& rs, const std::function<void(RowSet&)>& row) {
    for (; rs && !rs->eof(); rs->moveNext()) {
        for (int i = 0; i < rs->fieldCount(); ++i)
            rs->value(i).toText();
        row(*rs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Machine& m = machine();
    m.clear();
    m.root.writeFile(QStringLiteral("D:\\CD\\update.vrk"), FuzzSupport::bytes(data, size));
    clsUnPackGeneric pack;
    if (!pack.openP(QStringLiteral("D:\\CD\\update.vrk"), m.account.user, m.account.password,
                    DbBuilder::workgroupPath()))
        return 0;
    answer([&] { pack.name(); });
    answer([&] { walk(pack.info(), [](RowSet&) {}); });
    answer([&] { walk(pack.anwendung(), [](RowSet&) {}); });
    answer([&] {
        walk(pack.inhalt(0, QString(), true), [&](RowSet& item) {
            const qint32 id = item.value(u"updatedaten_id").toInt32();
            answer(
                [&] { walk(pack.anwendung(id, QStringLiteral("\"uni0\",\"lumora93\"")), [](RowSet&) {}); });
            answer([&] {
                walk(pack.aktion(id), [&](RowSet& action) {
                    const QString name = action.value(u"aktion").toText();
                    answer([&] { walk(pack.parameter(id, name), [](RowSet&) {}); });
                });
            });
            answer([&] {
                QString folder = kTemp;
                pack.inhaltFile(id, folder);
            });
        });
    });
    pack.terminate();
    return 0;
}
