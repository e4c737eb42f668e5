// Update packs from any bytes: a ".vrk" (a ZIP archive whose entry "updpack" is the pack database)
// or a pack database given as it is. The reader opens it in a machine root of its own and answers
// every question of the installation; the program's run-time fault is a permitted answer, any other
// fault is not.
#include "FuzzMachine.h"
#include "FuzzSupport.h"
#include "builders/DbBuilder.h"
#include "builders/ProductsBuilder.h"
#include "core/ITempFolderProvider.h"
#include "core/clsRegistry.h"
#include "core/modCommon.h"
#include "install/clsUnPackGeneric.h"
#include "platform/RuntimeError.h"

#include <QDir>

namespace {

const QString kPackFolder = QStringLiteral("C:\\Packs");
const QString kTemp = QStringLiteral("C:\\Windows\\Temp");

class Temp : public ITempFolderProvider {
public:
    QString tempFolder() const override { return kTemp; }
};

struct Machine {
    Machine() {
        modCommon::setTempFolderProvider(std::make_shared<Temp>());
        ProductsBuilder::writeValue(clsRegistry::HKEY_LOCAL_MACHINE,
                                    QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate"),
                                    QStringLiteral("updpack"), 1, kPackFolder);
    }
    // Every input starts from empty pack and temporary folders.
    void clear() const {
        for (const QString& folder : {kPackFolder, kTemp}) {
            QDir(base.root.native(folder)).removeRecursively();
            base.root.makeDir(folder);
        }
    }
    FuzzMachine& base = fuzzMachine();
};

Machine& machine() {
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
    m.base.root.writeFile(QStringLiteral("D:\\CD\\update.vrk"), FuzzSupport::bytes(data, size));
    clsUnPackGeneric pack;
    if (!pack.openP(QStringLiteral("D:\\CD\\update.vrk"), m.base.account.user, m.base.account.password,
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
