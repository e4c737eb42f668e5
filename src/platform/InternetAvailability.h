#pragma once

#include <QString>

#include <memory>

// Whether the system can attempt an internet connection. The real test asks the network
// information backend for reachability and answers true where the system offers no backend; the
// program-wide instance can be replaced (tests).
class InternetAvailability {
public:
    virtual ~InternetAvailability() = default;
    // `agent` names the program asking (its user-agent line).
    virtual bool available(const QString& agent);

    static InternetAvailability& instance();
    // Replaces the program-wide instance; none returns to the real one.
    static void setInstance(std::shared_ptr<InternetAvailability> availability);
};
