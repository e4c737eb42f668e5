#include "platform/InternetAvailability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInformation>

namespace {

std::shared_ptr<InternetAvailability>& current() {
    static std::shared_ptr<InternetAvailability> availability;
    return availability;
}

// "localhost" or a loopback address, with or without a port or IPv6 brackets.
bool isLoopback(const QString& server) {
    QString host = server.trimmed();
    if (host.startsWith(u'[')) {
        host = host.mid(1, host.indexOf(u']') - 1);
    } else if (host.count(u':') == 1) {
        host = host.left(host.indexOf(u':'));
    }
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool InternetAvailability::available(const QString& /*agent*/, const QString& server) {
    if (isLoopback(server))
        return true;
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
