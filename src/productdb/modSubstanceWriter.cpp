#include "productdb/modSubstanceWriter.h"

#include "core/FieldText.h"
#include "db/Column.h"
#include "platform/PathNames.h"
#include "productdb/BatchCommit.h"
#include "productdb/FieldCopier.h"
#include "productdb/ProductDBWriter.h"
#include "productdb/modWriterRules.h"

#include <optional>

using namespace modWriterRules;

namespace modSubstanceWriter {

namespace {

constexpr int kCategoryNameSize = 50;

const FieldList kSubstanceFields = {"SubNr",  "SubId",           "SubBezeichnung", "intern",
                                    "SubTyp", "HinwBezeichnung", "flags"};
const FieldList kLogFields = {"SubNr",        "datum",  "Bearbeiter", "Quelle",
                              "beschreibung", "Rescan", "PassiveAmp"};

// The groups' field that comes with the sources of supply.
const QString kSpecialDose = QStringLiteral("Dosierung_speziell");

// The update's own category as a category row without number: found by its name or created at
// the first place of the top level. The sorting switch is there where the trees have it.
RowSetPtr automaticCategory(const QString& upd_name, bool autoSort) {
    auto rs = std::make_shared<RowSet>();
    const int mayBeNull = Column::MayBeNull;
    rs->appendField(QStringLiteral("KatNr"), Column::BigInt, 0, Column::KeyColumn);
    rs->appendField(QStringLiteral("KatBezeichnung"), Column::VarChar, kCategoryNameSize, mayBeNull);
    for (const char* f : {"L", "Typ", "C", "KatNr_Parent", "KatNr_Previous"})
        rs->appendField(QString::fromLatin1(f), f[0] == 'T' ? Column::Integer : Column::BigInt, 0, mayBeNull);
    for (const char* f : {"EndKnoten", "Installiert"})
        rs->appendField(QString::fromLatin1(f), Column::Boolean, 0, mayBeNull);
    rs->appendField(QStringLiteral("Hinweise"), Column::VarChar, 65535, mayBeNull);
    rs->appendField(QStringLiteral("Translate"), Column::Boolean, 0, mayBeNull);
    if (autoSort)
        rs->appendField(QStringLiteral("AutoSortieren"), Column::Boolean, 0, mayBeNull);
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
                                                         {"Translate", false}};
    for (const auto& [name, value] : values)
        rs->field(name) = value;
    if (autoSort)
        rs->field(u"AutoSortieren") = false;
    rs->update();
    rs->moveFirst();
    return rs;
}

class SubstanceStep {
public:
    SubstanceStep(ProductDBWriter& w, bool overwritedb, bool overwritefile)
        : m_w(w), m_db(*w.db()), m_batch(m_db, w.profile().batchSize), m_overwritedb(overwritedb),
          m_overwritefile(overwritefile) {}

    bool substances(const RowSetList& Substanz, const RowSetPtr& assignments, const QString& upd_name) {
        RowSet& in = use(Substanz.value(0));
        const WriterProfile& profile = m_w.profile();
        const RowSetPtr opened =
            openForWriting(m_db, QStringLiteral("Substanzbeschreibung"), profile.indexedLookup);
        RowSet& table = use(opened);
        FieldCopier copier(kSubstanceFields);
        // The first substance takes the ATK rows, where the schema writes them with the substances:
        // the tables are opened once for the call, not again for every later substance, which
        // would find nothing left to read.
        bool atkPending = profile.atk.withFirstSubstance;
        while (!in.eof()) {
            const qint32 n = numberKey(in, QStringLiteral("SubNr"));
            if (beginWrite(table, locate(table, profile.indexedLookup, {QStringLiteral("SubNr")}, {n}),
                           m_overwritedb))
                copier.copy(table, in);
            if (profile.substanceFiles && !substanceFile(table, in))
                return false;
            if (atkPending) {
                atkPending = false;
                if (takesAtk(Substanz))
                    atk(Substanz);
            }
            if (assignments && profile.substanceAssignments && !assign(n, *assignments, upd_name))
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

    // Whether the list has the length whose ATK row sets this schema takes, and its ATK records.
    bool takesAtk(const RowSetList& Substanz) const {
        const WriterProfile::AtkPart& part = m_w.profile().atk;
        return Substanz.size() == part.listSize && Substanz.at(part.first);
    }

    void atk(const RowSetList& Substanz) {
        const WriterProfile::AtkPart& part = m_w.profile().atk;
        const bool counted = !part.withFirstSubstance;
        for (const WriterProfile::AtkTable& t : part.tables) {
            if (!part.sourcesOfSupply && t.sourcesOfSupply)
                continue;
            FieldList fields = t.fields;
            if (!part.sourcesOfSupply)
                fields.removeIf([](const FieldCopy& f) { return f.target == kSpecialDose; });
            RowSet& in = use(Substanz.at(part.first + t.element));
            using AtkTable = WriterProfile::AtkTable;
            const bool indexed =
                t.lookup == AtkTable::Seek || (t.lookup == AtkTable::Filter && part.filterByIndex);
            const RowSetPtr opened = openForWriting(m_db, QString::fromLatin1(t.table), indexed);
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
                    copyFields(table, in, fields);
                in.moveNext();
                if (table.isPending())
                    table.update();
                if (counted)
                    m_batch.count(&table);
            }
        }
        if (counted)
            rowYield();
    }

    // Whether a fault from now on passes on instead of failing the step.
    bool untrapped() const { return m_untrapped; }

private:
    // The substance's file, named by the SubId the product row holds after the write rule.
    bool substanceFile(RowSet& table, RowSet& in) {
        const WriterProfile& profile = m_w.profile();
        const Value subId = table.value("SubId");
        if (subId.isNull() || subId.isEmpty())
            throw RuntimeError(RuntimeError::InvalidUseOfNull);
        const QString name = subId.toText() + QStringLiteral(".k7s");
        // A SubId that makes the name anything but a file of the substance folder names no file
        // there: a stored file for it is refused, while a substance without one writes nothing
        // and stays. An empty or blank SubId still names a file of the folder.
        if (profile.subIdNamesChecked && !PathNames::isSafeFileName(name))
            return in.field(u"subfile").actualSize() <= 0;
        return fileRule(m_files, m_w.subPfad() + name, in, QStringLiteral("subfile"), m_overwritefile,
                        profile.writtenFilesChecked);
    }

    bool assign(qint32 n, RowSet& assignments, const QString& upd_name) {
        if (m_w.profile().substanceTrapEndsAtAssignments)
            m_untrapped = true;
        assignments.setFilter(QStringLiteral("SubNr=?"), {n});
        if (!assignments.eof()) {
            for (; !assignments.eof(); assignments.moveNext())
                assignment(n, numberKey(assignments, QStringLiteral("katnr")),
                           numberKey(assignments, QStringLiteral("Reihenfolge")));
            return true;
        }
        if (n < m_w.profile().automaticCategoryFrom)
            return true;
        // Always written over: the category is found by its name again and again.
        const qint32 k =
            m_w.addSubstanzKategorie(automaticCategory(upd_name, m_w.profile().categoryAutoSort), true);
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
        if (m_w.profile().assignmentsCounted)
            m_batch.count();
    }

    ProductDBWriter& m_w;
    clsDatabase& m_db;
    BatchCommit m_batch;
    FileFolder m_files;
    bool m_overwritedb;
    bool m_overwritefile;
    bool m_untrapped = false;
};

} // namespace

QString automaticCategoryName(const QString& upd_name) {
    const QString name = QStringLiteral("Update ") + upd_name;
    return FieldText::cutToSize(FieldText::trimBlanks(name), kCategoryNameSize);
}

bool addSubstanz(ProductDBWriter& w, const RowSetList& Substanz, const RowSetPtr& KategorieZuordnung,
                 bool overwritedb, bool overwritefile, const QString& upd_name) {
    std::optional<SubstanceStep> step;
    try {
        step.emplace(w, overwritedb, overwritefile);
        if (!step->substances(Substanz, KategorieZuordnung, upd_name))
            return false;
        const WriterProfile& profile = w.profile();
        if (profile.substanceChangeLog)
            step->changeLog(use(Substanz.value(1)));
        if (!profile.atk.withFirstSubstance && step->takesAtk(Substanz))
            step->atk(Substanz);
        return true;
    } catch (const RuntimeError& e) {
        if (step && step->untrapped())
            throw;
        TrappedFault::note(e);
        return false;
    }
}

} // namespace modSubstanceWriter
