#pragma once

#include "core/ILogObject.h"

#include <QStringList>

// Collects log output the way the text log lays it out: "<stamp> - " before a text with a time
// stamp, a line end after a text with newline. The stamp is the fixed text "TS".
class RecordingLog : public ILogObject {
public:
    void log(const QString& txt, bool datetime = true, bool newline = true) override {
        m_pending += (datetime ? QStringLiteral("TS - ") : QString()) + txt;
        if (newline) {
            lines.append(m_pending);
            m_pending.clear();
        }
        ++calls;
    }
    // The line begun but not yet ended.
    const QString& pending() const { return m_pending; }

    QStringList lines;
    int calls = 0;

private:
    QString m_pending;
};
