#pragma once

#include "db/Value.h"

#include <QString>

#include <vector>

// A filter or search text: `name op value [AND name op value]*`, op "=" or "<>", names bare or in
// brackets, values numbers (negative too), 'quoted' texts ('' for a quote) or "?" for the next of
// the given parameters. Blanks are optional; AND is read without regard to case.
class Criteria {
public:
    struct Term {
        QString name;
        bool notEqual = false;
        Value value;    // a literal
        int param = -1; // or the index of the parameter that gives the value
    };

    // Raises InvalidArgument (3001) on a text that is not of this form.
    static Criteria parse(QStringView text);

    const std::vector<Term>& terms() const { return m_terms; }
    int paramCount() const { return m_params; }
    // The value of a term with the parameters in place; raises InvalidArgument when one is missing.
    const Value& valueOf(const Term& t, const Params& params) const;

    // Whether a field value meets a term: numbers by value, texts without regard to case; Null
    // meets no term.
    static bool meets(const Value& field, bool notEqual, const Value& value);

private:
    std::vector<Term> m_terms;
    int m_params = 0;
};
