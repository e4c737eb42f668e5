#pragma once

#include <QString>

#include <functional>

// Values that the program writes into the registry for later (the user's settings at the end, a
// product's "Reset" after an import) and that the registry did not take. Whoever writes one reports
// its loss here; the program tells the user of them as it ends and names each in its text log.
namespace LostValues {

struct Value {
    QString name; // as the user is told of it
    QString value;
    int error = 0; // the system's error number
    QString file;  // the file to name with the cause, where the cause alone does not tell it
};

// Set by the program while it runs; empty: a loss reaches no one.
using Report = std::function<void(const Value& lost)>;
void setReport(Report report);

void report(const Value& lost);

} // namespace LostValues
