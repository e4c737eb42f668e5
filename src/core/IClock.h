#pragma once

#include <QDateTime>

#include <memory>

// The local date and time; tests put a fixed one in its place.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;

    // The system's clock.
    static std::shared_ptr<const IClock> system();
};
