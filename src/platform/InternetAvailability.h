#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Whether the system can attempt an internet connection. The system's network information answers
// where it knows; where it cannot tell or reports no connection (a closed network, a network reached
// only through a proxy), a connection to the server the program means to reach is tried within a
// bound. The program-wide instance can be replaced (tests).
class InternetAvailability {
public:
    // What the system's network information reports.
    enum class Reachability { Connected, Disconnected, Unknown };

    virtual ~InternetAvailability() = default;
    // `agent` names the program asking (its user-agent line); `server` is the URL of the server that
    // the program means to reach (scheme, host and port), or none. Where the network information
    // reports no connection or cannot tell, true when a connection to that server, or to the proxy a
    // request to it goes through, opens within `boundMs` (the event loop running meanwhile); without a
    // server to try, only a reported disconnection answers false.
    virtual bool available(const QString& agent, const QUrl& server, int boundMs);
    // The system's network information: Connected also for a local network or a site.
    virtual Reachability reachability();

    static InternetAvailability& instance();
    // Replaces the program-wide instance; none returns to the real one.
    static void setInstance(std::shared_ptr<InternetAvailability> availability);
};
