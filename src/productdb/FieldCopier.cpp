/*
 * Copies a rule's field list from an incoming row to a target row, resolving the field positions
 * on the first copy.
 */
#include "productdb/FieldCopier.h"

void FieldCopier::copy(RowSet& target, RowSet& incoming) {
    // The positions are looked up once and reused by later calls, whatever row sets they are
    // given.
    if (m_target.empty()) {
        for (const modWriterRules::FieldCopy& f : m_fields) {
            const int t = target.fieldIndex(f.target);
            const int s = incoming.fieldIndex(f.source);
            if (t < 0 || s < 0)
                throw RuntimeError(RuntimeError::ItemNotFound);
            m_target.push_back(t);
            m_source.push_back(s);
        }
    }
    for (size_t i = 0; i < m_target.size(); ++i)
        target.field(m_target[i]).setValue(incoming.value(m_source[i]));
}
