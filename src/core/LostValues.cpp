#include "core/LostValues.h"

namespace LostValues {

namespace {

Report& current() {
    static Report report;
    return report;
}

} // namespace

void setReport(Report report) {
    current() = std::move(report);
}

void report(const Value& lost) {
    // A copy: the report may set another one while it runs.
    if (const Report report = current())
        report(lost);
}

} // namespace LostValues
