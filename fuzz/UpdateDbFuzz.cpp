// Update databases from any bytes, as a pack's item hands them to the installation: the facade
// opens the file, picks the reader of its schema and answers every question the contents tree and
// the import ask. The program's run-time fault is a permitted answer, any other fault is not.
#include "FuzzMachine.h"
#include "FuzzSupport.h"
#include "builders/DbBuilder.h"
#include "platform/RuntimeError.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QFile>

namespace {

const QString kFile = QStringLiteral("C:\\Daten\\update.k7d");

template <typename F> void answer(F&& question) {
    try {
        question();
    } catch (const RuntimeError&) {
    }
}

// Reads every field of every row, long fields in chunks as the writers do.
void walk(const RowSetPtr& rs) {
    for (; rs && !rs->eof(); rs->moveNext()) {
        for (int i = 0; i < rs->fieldCount(); ++i)
            answer([&] { rs->value(i).toText(); });
    }
}

void walk(const RowSetList& list) {
    for (const RowSetPtr& rs : list)
        walk(rs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMachine& m = fuzzMachine();
    m.root.writeFile(kFile, FuzzSupport::bytes(data, size));
    clsUpdDBgeneric upd;
    if (!upd.open_db(kFile, m.account.user, m.account.password, DbBuilder::workgroupPath()))
        return 0;
    answer([&] { upd.name(); });
    answer([&] { upd.beschreibung(); });
    answer([&] { upd.sprachcode(); });
    answer([&] { walk(upd.SubstanzKategorien()); });
    answer([&] { walk(upd.Substanzen(0)); });
    answer([&] { walk(upd.RezeptKategorien()); });
    answer([&] { walk(upd.Rezepte(0)); });
    answer([&] { walk(upd.Sequenzen()); });
    answer([&] { walk(upd.SequenzDetail(1)); });
    answer([&] { walk(upd.RezeptDetail(1)); });
    answer([&] { walk(upd.exportSubstanz(-1, true)); });
    answer([&] { walk(upd.exportSubstanzKategorie()); });
    answer([&] { walk(upd.exportSubstanzKategorieZuordnung()); });
    answer([&] { walk(upd.exportRezept()); });
    answer([&] { walk(upd.exportRezept(1)); });
    answer([&] { walk(upd.exportRezeptKategorie()); });
    answer([&] { walk(upd.exportRezeptKategorieZuordnung()); });
    answer([&] { walk(upd.exportSequenz()); });
    return 0;
}
