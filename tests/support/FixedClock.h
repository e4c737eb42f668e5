#pragma once

#include "core/IClock.h"

// A clock that answers the time the test sets.
class FixedClock : public IClock {
public:
    QDateTime now() const override { return at; }
    QDateTime at{QDate(2026, 12, 13), QTime(10, 20, 30)};
};
