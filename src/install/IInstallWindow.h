#pragma once

#include <QtGlobal>

// The window an installation reports to: the installation window implements it and hands itself to
// the install engine.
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
