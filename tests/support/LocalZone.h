#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The process's local time zone set to a POSIX rule (which needs no zone files) while the object
// lives, and the one before restored after.
class LocalZone {
public:
    explicit LocalZone(const char* rule) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", rule);
        tzset();
    }
    ~LocalZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // Central Europe: clocks leap from 02:00 to 03:00 on the last Sunday of March.
    static constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

private:
    bool m_had;
    QByteArray m_old;
};
