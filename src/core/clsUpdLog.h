#pragma once

#include "core/IClock.h"
#include "core/ILogObject.h"

#include <QString>

#include <memory>

class clsZip;

// The program's text log: one file to which every part appends dated lines. Before each write a
// file above 262144 bytes is moved into the ZIP archive beside it (the log's path and ".zip") and
// the log starts afresh. Every instance writes a start block when created and an end line when
// released.
class clsUpdLog : public ILogObject {
public:
    static constexpr qint64 sizeLimit = 262144;

    explicit clsUpdLog(std::shared_ptr<const IClock> clock = IClock::system());
    ~clsUpdLog() override;
    clsUpdLog(const clsUpdLog&) = delete;
    clsUpdLog& operator=(const clsUpdLog&) = delete;

    // Appends txt: with the time stamp "yyyy-MM-dd HH:mm:ss - " in front when datetime, CR LF after
    // it when newline.
    void log(const QString& txt, bool datetime = true, bool newline = true) override;
    // The same, answering whether the text was written. Never raises.
    bool write(const QString& txt, bool datetime = true, bool newline = true);

    const QString& logFile() const { return m_logFile; }
    const QString& logDBfile() const { return m_logDBfile; }

private:
    void rotate();
    QString entryName(clsZip& archive) const;

    std::shared_ptr<const IClock> m_clock;
    QString m_logFile;
    QString m_logDBfile;
};
