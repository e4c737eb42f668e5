#include "platform/InternetAvailability.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {

std::shared_ptr<InternetAvailability>& current() {
    static std::shared_ptr<InternetAvailability> availability;
    return availability;
}

} // namespace

bool InternetAvailability::available(const QString& /*agent*/) {
    // The backend needs a running application; without one there is nothing to ask.
    if (!QCoreApplication::instance())
        return true;
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

InternetAvailability& InternetAvailability::instance() {
    static InternetAvailability real;
    return current() ? *current() : real;
}

void InternetAvailability::setInstance(std::shared_ptr<InternetAvailability> availability) {
    current() = std::move(availability);
}
