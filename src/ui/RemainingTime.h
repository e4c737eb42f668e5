#pragma once

#include <QString>

#include <optional>

// The remaining time of the pack downloads as the download page shows it: an estimate from the
// current and the average rate, taken over only once six estimates in a row fell outside a calm
// window around the one shown (30 seconds below to 50 above).
class RemainingTime {
public:
    // Seconds for what is still to come (total less received, in KB) at three parts the current
    // and one part the average rate, rounded halves to even; 0 unless both rates are above 0.
    static qint64 estimate(qint64 totalBytes, qint64 receivedBytes, double currentbandwidth,
                           double AverageBandwidth);
    // The label's text for `seconds`: about one minute up to 90 seconds, else whole minutes;
    // none for 0 or less.
    static std::optional<QString> text(qint64 seconds);

    // Takes one estimate; answers the label's new text when the estimate is taken over.
    std::optional<QString> take(qint64 seconds);
    void reset();
    qint64 lastSeconds() const { return m_lastSeconds; }

private:
    qint64 m_lastSeconds = 0;
    int m_outsideCount = 0;
};
