#pragma once

#include <QtGlobal>

// The window an installation reports to: the installation window implements it and hands itself to
// the install engine. It must outlive the run (windows are closed with deleteLater, so a window
// closed during the run is still there until the run has returned).
class IInstallWindow {
public:
    virtual ~IInstallWindow() = default;

    // Progress after each content item, in percent (never above 100); setting Cancel asks the engine
    // to stop there.
    virtual void percentDone(qint16 percent, bool& Cancel) = 0;
    // Shown while the engine waits for a program that an action started.
    virtual void showWaitForApp() = 0;
    virtual void hideWaitForApp() = 0;
    // An action asked for the program end.
    virtual void ende() = 0;
};
