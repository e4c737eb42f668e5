#pragma once

#include <functional>

// What a long-running writer calls once per incoming row, and a wait for a lock between its tries
// (FileLock): the program lets its event loop run, tests leave it empty. Window code may run inside
// the call, replace the hook or call it again; a nested call returns at once.
class YieldHook {
public:
    static void set(std::function<void()> hook);
    static void run();
};
