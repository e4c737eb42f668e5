#include "productdb/modSubstanceWriter.h"

#include "platform/Column.h"
#include "platform/PathNames.h"
#include "productdb/BatchCommit.h"
#include "productdb/FieldCopier.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/modWriterRules.h"

using namespace modWriterRules;

namespace modSubstanceWriter {

namespace {

constexpr qint32 kAutomaticFrom = 400000;
constexpr int kCategoryNameSize = 50;

const FieldList kSubstanceFields = {"SubNr",  "SubId",           "SubBezeichnung", "intern",
                                    "SubTyp", "HinwBezeichnung", "flags"};
const FieldList kLogFields = {"SubNr",        "datum",  "Bearbeiter", "Quelle",
                              "beschreibung", "Rescan", "PassiveAmp"};

// One table of the ATK part, the element it comes from, and how its rows are found.
struct AtkTable {
    enum Lookup { Seek, Find, Filter };
    int element;
    const char* table;
    Lookup lookup;
    QStringList keys; // the table's key columns, read from the incoming fields of the same name
    FieldList fields;
};

const QList<AtkTable>& atkTables() {
    static const QList<AtkTable> tables = {
        {2,
         "ATK",
         AtkTable::Seek,
         {"atknr"},
         {"atknr", "Bezeichnung", "beschreibung", "Dosierung", "Verpackungseinheit", "Apothekenhinweis",
          "Bezugsquelle", "Gruppen_ATK", "ATK_Typ", "Abkuerzung", "inhalt", "Preis"}},
        {3, "ATK_Inhaltsstoff", AtkTable::Find, {"InhaltNr"}, {"InhaltNr", "Bezeichnung", "typ", "giftig"}},
        {4,
         "ATK_Detail",
         AtkTable::Filter,
         {"ATKNr", "InhaltNr"},
         {"atknr", "InhaltNr", "potenz", "Menge", "Einheit", "typ"}},
        {5,
         "ATK_Gruppe",
         AtkTable::Filter,
         {"ATKGrpNr", "ATKNr"},
         {"ATKGrpNr", "atknr", "Hinweis", "id", "Dosierung_speziell"}},
        {6, "ATK_BR", AtkTable::Filter, {"ATKNr", "RezNr"}, {"atknr", "RezNr", "Bemerkung"}},
        {7, "Bezugsquelle", AtkTable::Filter, {"BQID"}, {"BQID", "Bezugsquelle"}},
    };
    return tables;
}

// The update's own category as a category row without number: found by its name or created at
// the first place of the top level.
RowSetPtr automaticCategory(const QString& upd_name) {
    auto rs = std::make_shared<RowSet>();
    const int mayBeNull = Column::MayBeNull;
    rs->appendField(QStringLiteral("KatNr"), Column::BigInt, 0, Column::KeyColumn);
    rs->appendField(QStringLiteral("KatBezeichnung"), Column::VarChar, kCategoryNameSize, mayBeNull);
    for (const char* f : {"L", "Typ", "C", "KatNr_Parent", "KatNr_Previous"})
        rs->appendField(QString::fromLatin1(f), f[0] == 'T' ? Column::Integer : Column::BigInt, 0, mayBeNull);
    for (const char* f : {"EndKnoten", "Installiert"})
        rs->appendField(QString::fromLatin1(f), Column::Boolean, 0, mayBeNull);
    rs->appendField(QStringLiteral("Hinweise"), Column::VarChar, 65535, mayBeNull);
    for (const char* f : {"Translate", "AutoSortieren"})
        rs->appendField(QString::fromLatin1(f), Column::Boolean, 0, mayBeNull);
    rs->open();
    rs->addNew();
    const QList<std::pair<const char*, Value>> values = {{"KatNr", qint64(0)},
                                                         {"KatBezeichnung", automaticCategoryName(upd_name)},
                                                         {"L", qint64(0)},
                                                         {"Typ", qint32(1)},
                                                         {"C", qint64(0)},
                                                         {"KatNr_Parent", qint64(0)},
                                                         {"KatNr_Previous", qint64(1)},
                                                         {"EndKnoten", true},
                                                         {"Installiert", false},
                                                         {"Hinweise", QString()},
                                                         {"Translate", false},
                                                         {"AutoSortieren", false}};
    for (const auto& [name, value] : values)
        rs->field(name) = value;
    rs->update();
    rs->moveFirst();
    return rs;
}

class SubstanceStep {
public:
    SubstanceStep(ProductDBWriter& w, bool overwritedb, bool overwritefile)
        : m_w(w), m_db(*w.db()), m_batch(m_db, w.profile().batchSize), m_overwritedb(overwritedb),
          m_overwritefile(overwritefile) {}

    bool substances(RowSet& in, const RowSetPtr& assignments, const QString& upd_name) {
        const RowSetPtr opened = openForWriting(m_db, QStringLiteral("Substanzbeschreibung"));
        RowSet& table = use(opened);
        const WriterProfile& profile = m_w.profile();
        FieldCopier copier(kSubstanceFields);
        while (!in.eof()) {
            const qint32 n = numberKey(in, QStringLiteral("SubNr"));
            if (beginWrite(table, seek(table, {n}), m_overwritedb))
                copier.copy(table, in);
            const Value subId = table.value("SubId");
            if (subId.isNull() || subId.isEmpty())
                throw RuntimeError(RuntimeError::InvalidUseOfNull);
            // A SubId names the substance's file in the substance folder: one that could name
            // anything else is refused.
            if (profile.subIdNamesChecked && !PathNames::isSafeFileName(subId.toText()))
                return false;
            if (!fileRule(m_files, m_w.subPfad() + subId.toText() + QStringLiteral(".k7s"), in,
                          QStringLiteral("subfile"), m_overwritefile, profile.writtenFilesChecked))
                return false;
            if (assignments && !assign(n, *assignments, upd_name))
                return false;
            in.moveNext();
            if (table.isPending())
                table.update();
            m_batch.count(&table);
            rowYield();
        }
        return true;
    }

    void changeLog(RowSet& in) {
        const RowSetPtr opened = openForWriting(m_db, QStringLiteral("Substanz_Log"));
        RowSet& table = use(opened);
        FieldCopier copier(kLogFields);
        while (!in.eof()) {
            if (beginWrite(table, seek(table, {numberKey(in, QStringLiteral("SubNr"))}), m_overwritedb))
                copier.copy(table, in);
            in.moveNext();
            if (table.isPending())
                table.update();
            m_batch.count(&table);
        }
    }

    void atk(const RowSetList& Substanz) {
        for (const AtkTable& t : atkTables()) {
            RowSet& in = use(Substanz.at(t.element));
            const RowSetPtr opened =
                openForWriting(m_db, QString::fromLatin1(t.table), t.lookup != AtkTable::Find);
            RowSet& table = use(opened);
            while (!in.eof()) {
                Params keys;
                for (const QString& k : t.keys)
                    keys << numberKey(in, k);
                bool found = false;
                switch (t.lookup) {
                case AtkTable::Seek:
                    found = seek(table, keys);
                    break;
                case AtkTable::Find:
                    found = find(table, t.keys.first(), keys.first());
                    break;
                case AtkTable::Filter:
                    found = filter(table, t.keys, keys);
                    break;
                }
                if (beginWrite(table, found, m_overwritedb))
                    copyFields(table, in, t.fields);
                in.moveNext();
                if (table.isPending())
                    table.update();
                m_batch.count(&table);
            }
        }
        rowYield();
    }

private:
    bool assign(qint32 n, RowSet& assignments, const QString& upd_name) {
        assignments.setFilter(QStringLiteral("SubNr=?"), {n});
        if (!assignments.eof()) {
            for (; !assignments.eof(); assignments.moveNext())
                assignment(n, numberKey(assignments, QStringLiteral("katnr")),
                           numberKey(assignments, QStringLiteral("Reihenfolge")));
            return true;
        }
        if (n < kAutomaticFrom)
            return true;
        // Always written over: the category is found by its name again and again.
        const qint32 k = m_w.addSubstanzKategorie(automaticCategory(upd_name), true);
        if (k == 0)
            return false;
        assignment(n, k, 0);
        return true;
    }

    // The statements' own outcome is not looked at: one the database refuses changes nothing.
    void assignment(qint32 n, qint32 k, qint32 r) {
        const RowSetPtr present = required(m_db.execute(
            QStringLiteral("SELECT Nr FROM [Substanz/Kategorie] WHERE Nr=? AND KategorieNr=?"), {n, k}));
        if (present->eof()) {
            m_db.execute(
                QStringLiteral(
                    "INSERT INTO [Substanz/Kategorie] (Nr, KategorieNr, Reihenfolge) VALUES (?,?,?)"),
                {n, k, r});
        } else if (m_overwritedb) {
            m_db.execute(QStringLiteral("UPDATE [Substanz/Kategorie] SET Nr=?, KategorieNr=?,Reihenfolge=? "
                                        "WHERE Nr=? AND KategorieNr=?"),
                         {n, k, r, n, k});
        } else {
            return;
        }
        // The substance row in hand is stored after a commit that falls here, in the new transaction.
        m_batch.count();
    }

    ProductDBWriter& m_w;
    clsDatabase& m_db;
    BatchCommit m_batch;
    FileFolder m_files;
    bool m_overwritedb;
    bool m_overwritefile;
};

} // namespace

QString automaticCategoryName(const QString& upd_name) {
    return (QStringLiteral("Update ") + upd_name).trimmed().left(kCategoryNameSize);
}

bool addSubstanz(ProductDBWriter& w, const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                 bool overwritedb, bool overwritefile, const QString& upd_name) {
    return trapped(false, [&] {
        SubstanceStep step(w, overwritedb, overwritefile);
        if (!step.substances(use(Substanz.value(0)), KategorieZuordnung, upd_name))
            return false;
        step.changeLog(use(Substanz.value(1)));
        if (Substanz.size() == 8 && Substanz.at(2))
            step.atk(Substanz);
        return true;
    });
}

} // namespace modSubstanceWriter
