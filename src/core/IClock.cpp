/*
 * Gives the system clock as one shared instance, created on the first call, which answers the
 * current local date and time.
 */
#include "core/IClock.h"

namespace {

class SystemClock : public IClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

std::shared_ptr<const IClock> IClock::system() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}
