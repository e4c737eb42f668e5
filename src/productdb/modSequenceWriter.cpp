/*
 * Writes an update's therapy sequences and their steps into the product database. addSequenz
 * writes the sequence rows under the write rule, then hands the steps to the rule the profile
 * picks: replaceSteps swaps a sequence's stored steps as a whole, mergeSteps writes them one at a
 * time.
 */
#include "productdb/modSequenceWriter.h"

#include "productdb/ProductDBWriter.h"
#include "productdb/modWriterRules.h"

using namespace modWriterRules;

namespace modSequenceWriter {

namespace {
const QString kSteps = QStringLiteral("TherapieSequenzDetails");
const QString kSequence = QStringLiteral("SqzNr");
} // namespace

void replaceSteps(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb) {
    RowSet& sequences = *Sequenz.at(0);
    RowSet& steps = *Sequenz.at(1);
    clsDatabase& db = *w.db();
    // addSequenz leaves the sequences at their end, so they are rewound first.
    toFirstRow(sequences);
    for (; !sequences.eof(); sequences.moveNext()) {
        const qint32 n = numberKey(sequences, kSequence);
        RowSetPtr stored = required(openForUpdate(db, kSteps, {{kSequence, n}}));
        if (!stored->eof()) {
            // Stored steps stay untouched unless overwritedb; otherwise they are deleted and the
            // opening is made again after the delete.
            if (!overwritedb)
                continue;
            db.execute(QStringLiteral("DELETE FROM TherapieSequenzDetails WHERE SqzNr=?"), {n});
            stored = required(openForUpdate(db, kSteps, {{kSequence, n}}));
        }
        toFirstRow(steps);
        steps.setFilter(QStringLiteral("SqzNr=?"), {n});
        for (; !steps.eof(); steps.moveNext(), rowYield()) {
            // Rows of another sequence are skipped even if the filter let them through.
            if (numberKey(steps, kSequence) != n)
                continue;
            stored->addNew();
            copyFields(*stored, steps, w.profile().sequenceStepFields);
            stored->update();
        }
        // Cleared so the next sequence filters all steps afresh.
        steps.setFilter(QString());
    }
}

void mergeSteps(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb) {
    RowSet& steps = *Sequenz.at(1);
    clsDatabase& db = *w.db();
    RowSetPtr stored;
    qint32 previous = 0;
    for (; !steps.eof(); steps.moveNext(), rowYield()) {
        const qint32 s = numberKey(steps, kSequence);
        const qint32 r = numberKey(steps, QStringLiteral("Rez#"));
        // One opening serves consecutive steps of a sequence and is reopened when the number
        // changes, so steps of sequences 5, 5, 7 open it twice.
        if (!stored || s != previous)
            stored = required(openForUpdate(db, kSteps, {{kSequence, s}}));
        previous = s;
        if (beginWrite(*stored, find(*stored, QStringLiteral("Rez#"), r), overwritedb))
            copyFields(*stored, steps, w.profile().sequenceStepFields);
        if (stored->isPending())
            stored->update();
    }
}

bool addSequenz(ProductDBWriter& w, const RowSetList& Sequenz, bool overwritedb, const QString& upd_name) {
    Q_UNUSED(upd_name);
    const auto step = [&] {
        // Fewer than two row sets throw; a null sequence or step set, or no opened sequence table,
        // leaves nothing to write and succeeds.
        if (Sequenz.size() < 2)
            throw RuntimeError(RuntimeError::SubscriptOutOfRange);
        if (!Sequenz.at(0) || !Sequenz.at(1))
            return true;
        const bool indexed = w.profile().indexedLookup;
        const RowSetPtr opened = openForWriting(*w.db(), QStringLiteral("TherapieSequenzen"), indexed);
        if (!opened)
            return true;
        RowSet& in = *Sequenz.at(0);
        for (; !in.eof(); in.moveNext(), rowYield()) {
            if (beginWrite(*opened, locate(*opened, indexed, {kSequence}, {numberKey(in, kSequence)}),
                           overwritedb))
                copyFields(*opened, in, w.profile().sequenceFields);
        }
        if (opened->isPending())
            opened->update();
        w.profile().sequenceSteps(w, Sequenz, overwritedb);
        return true;
    };
    // The profile decides whether a fault here is trapped or passed to the caller.
    return w.profile().sequenceTrapped ? trapped(false, step) : step();
}

} // namespace modSequenceWriter
