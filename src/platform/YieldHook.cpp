#include "platform/YieldHook.h"

#include <memory>

namespace {

std::shared_ptr<const std::function<void()>> g_hook;
bool g_running = false;

} // namespace

void YieldHook::set(std::function<void()> hook) {
    g_hook = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

void YieldHook::run() {
    if (g_running || !g_hook)
        return;
    // Keep the hook alive even when the code it runs replaces it.
    const auto hook = g_hook;
    g_running = true;
    try {
        (*hook)();
    } catch (...) {
        g_running = false;
        throw;
    }
    g_running = false;
}
