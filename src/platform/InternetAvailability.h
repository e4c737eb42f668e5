#pragma once

#include <QString>

#include <memory>

// Whether the system can attempt an internet connection. The real test answers true for a
// loopback server without asking anything; otherwise it asks the network information backend for
// reachability and answers true where the system offers no backend. The program-wide instance can
// be replaced (tests).
class InternetAvailability {
public:
    virtual ~InternetAvailability() = default;
    // `agent` names the program asking (its user-agent line); `server` is the host, with an
    // optional ":port", that the program means to reach, or empty.
    virtual bool available(const QString& agent, const QString& server);

    static InternetAvailability& instance();
    // Replaces the program-wide instance; none returns to the real one.
    static void setInstance(std::shared_ptr<InternetAvailability> availability);
};
