#pragma once

#include "productdb/modWriterRules.h"

#include <vector>

// The write rule's copy of a field list, with the fields' positions looked up once: used for one
// product table and one incoming row set, whose fields keep their positions from row to row.
class FieldCopier {
public:
    explicit FieldCopier(modWriterRules::FieldList fields) : m_fields(std::move(fields)) {}

    // Copies the listed fields in order; a listed field the incoming row set lacks is a fault
    // when the first row is copied.
    void copy(RowSet& target, RowSet& incoming);

private:
    modWriterRules::FieldList m_fields;
    std::vector<int> m_target;
    std::vector<int> m_source;
};
