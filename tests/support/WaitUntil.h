#pragma once

#include <functional>

// Lets the event loop run until `done` holds, for at most `limitMs` milliseconds; answers whether it
// holds. Objects whose deletion was deferred go meanwhile, as they would in the program's own loop.
bool waitUntil(const std::function<bool()>& done, int limitMs = 60000);

// Runs the application's event loop (QCoreApplication::exec) as the program runs it, until the program
// quits it or `limitMs` milliseconds have passed, when every running loop is left; answers whether the
// program quit it by itself.
bool runEventLoopUntilQuit(int limitMs = 60000);
