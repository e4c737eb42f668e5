#include "productdb/clsDB229.h"

#include "productdb/clsDB231.h"

namespace {

bool named(const modWriterRules::FieldCopy& f, const char* name) {
    return f.target.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Schema 231's ATK tables without the ingredients, the records' contents and price, and the
// groups' number.
QList<WriterProfile::AtkTable> atkTables(QList<WriterProfile::AtkTable> tables) {
    tables.removeIf(
        [](const WriterProfile::AtkTable& t) { return qstrcmp(t.table, "ATK_Inhaltsstoff") == 0; });
    for (WriterProfile::AtkTable& t : tables) {
        t.fields.removeIf([](const modWriterRules::FieldCopy& f) {
            return named(f, "inhalt") || named(f, "Preis") || named(f, "id");
        });
    }
    return tables;
}

WriterProfile makeProfile() {
    WriterProfile p = clsDB231::schemaProfile();
    p.schema = 229;
    p.batchSize = 0;
    p.languages = 2;
    p.resetRuntime = &modRuntimeReset::registryThenTables;
    p.automaticCategoryFrom = 300000;
    p.atk.tables = atkTables(p.atk.tables);
    p.recipeVersionPairs = false;
    p.detailGroupDeleted = false;
    return p;
}

} // namespace

const WriterProfile& clsDB229::schemaProfile() {
    static const WriterProfile profile = makeProfile();
    return profile;
}

clsDB229::clsDB229() : ProductDBWriter(schemaProfile()) {}
