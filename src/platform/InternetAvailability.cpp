/*
 * Answers whether the program can attempt an internet connection. It trusts the system's network
 * information when that reports Connected; otherwise it tries a timed connection through
 * InetControl. instance() returns the replacement set through setInstance, or the built-in real
 * one when none is set.
 */
#include "platform/InternetAvailability.h"

#include "platform/InetControl.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {

// The bound of the try where the caller names none.
constexpr int kDefaultBoundMs = 10000;

// Holds the replacement instance; while it is empty, instance() returns the real one.
std::shared_ptr<InternetAvailability>& current() {
    static std::shared_ptr<InternetAvailability> availability;
    return availability;
}

} // namespace

bool InternetAvailability::available(const QString& /*agent*/, const QUrl& server, int boundMs) {
    // The network layer needs a running application; without one there is nothing to ask.
    if (!QCoreApplication::instance())
        return true;
    const Reachability reported = reachability();
    if (reported == Reachability::Connected)
        return true;
    // Without a host to try, Unknown counts as available and only Disconnected counts as not.
    if (!server.isValid() || server.host().isEmpty())
        return reported != Reachability::Disconnected;
    // A bound of 0 or below falls back to 10000 ms.
    return InetControl::reaches(server, boundMs > 0 ? boundMs : kDefaultBoundMs);
}

InternetAvailability::Reachability InternetAvailability::reachability() {
    // The backend is loaded on first need; if none offers reachability, the answer is Unknown.
    if (!QCoreApplication::instance() ||
        (!QNetworkInformation::instance() &&
         !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)))
        return Reachability::Unknown;
    const QNetworkInformation* info = QNetworkInformation::instance();
    switch (info ? info->reachability() : QNetworkInformation::Reachability::Unknown) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::Disconnected;
    case QNetworkInformation::Reachability::Unknown:
        return Reachability::Unknown;
    // Local, Site and Online all count as Connected.
    default:
        return Reachability::Connected;
    }
}

InternetAvailability& InternetAvailability::instance() {
    static InternetAvailability real;
    return current() ? *current() : real;
}

void InternetAvailability::setInstance(std::shared_ptr<InternetAvailability> availability) {
    current() = std::move(availability);
}
