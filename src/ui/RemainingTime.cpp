/*
 * Turns byte counts and rates into an estimate of seconds left, and seconds into the label's text.
 * take() smooths what is shown: it replaces the shown value only after more than five estimates in
 * a row fall outside the calm window. reset() returns to the start state, in which nothing has
 * been shown.
 */
#include "ui/RemainingTime.h"

#include "core/modRes.h"

#include <cmath>

qint64 RemainingTime::estimate(qint64 totalBytes, qint64 receivedBytes, double currentbandwidth,
                               double AverageBandwidth) {
    // The negated comparisons also send NaN rates to 0.
    if (!(currentbandwidth > 0) || !(AverageBandwidth > 0))
        return 0;
    const double rest = double(totalBytes - receivedBytes) / 1024;
    // For example, 1,048,576 bytes left is 1024 KB; at 100 KB/s current and 50 KB/s average this
    // gives (30.72 + 20.48) / 4 = 12.8, so 13 seconds.
    return qint64(std::nearbyint((3 * rest / currentbandwidth + rest / AverageBandwidth) / 4));
}

std::optional<QString> RemainingTime::text(qint64 seconds) {
    if (seconds > 90)
        return modRes::langText(2914) + QString::number(qint64(std::nearbyint(double(seconds) / 60))) +
               modRes::langText(2915);
    if (seconds >= 1)
        return modRes::langText(2913);
    return std::nullopt;
}

std::optional<QString> RemainingTime::take(qint64 seconds) {
    // While m_lastSeconds is below 1 (at the start, after reset, or after taking 0), every
    // estimate counts as outside, so the first text comes with the sixth call.
    if (seconds > m_lastSeconds + 50 || seconds < m_lastSeconds - 30 || m_lastSeconds < 1)
        ++m_outsideCount;
    else
        m_outsideCount = 0;
    if (m_outsideCount <= 5)
        return std::nullopt;
    m_outsideCount = 0;
    m_lastSeconds = seconds;
    return text(seconds);
}

void RemainingTime::reset() {
    m_lastSeconds = 0;
    m_outsideCount = 0;
}
