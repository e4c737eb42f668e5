/*
 * Checks that YieldHook::run calls the hook once even if the hook reenters it or sets a new one,
 * which only the next run uses.
 */
#include "platform/YieldHook.h"

#include <gtest/gtest.h>

namespace {

TEST(YieldHookTest, ToleratesCodeThatReplacesOrReentersTheHook) {
    int calls = 0;
    YieldHook::set([&] {
        ++calls;
        YieldHook::run(); // a nested call returns at once
        YieldHook::set([&] { calls += 10; });
    });
    YieldHook::run();
    EXPECT_EQ(calls, 1);
    YieldHook::run();
    EXPECT_EQ(calls, 11);
    YieldHook::set(nullptr);
    YieldHook::run();
    EXPECT_EQ(calls, 11);
}

} // namespace
