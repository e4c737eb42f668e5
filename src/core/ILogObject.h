#pragma once

#include <QString>

// Anything that takes log lines: the text log, or a test's recorder. `datetime` puts the time stamp
// in front, `newline` ends the line.
class ILogObject {
public:
    virtual ~ILogObject() = default;
    virtual void log(const QString& txt, bool datetime = true, bool newline = true) = 0;
};
