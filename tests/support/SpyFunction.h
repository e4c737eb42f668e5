#pragma once

// While one lives, every SQLite connection that opens offers the function spy(x), which answers x
// and counts its calls: a function with a side effect, as an application's own functions may have.
// A crafted database names it in its views and triggers to show whether opening or reading the
// file runs anything of the program's.
class SpyFunction {
public:
    SpyFunction();
    ~SpyFunction();
    SpyFunction(const SpyFunction&) = delete;
    SpyFunction& operator=(const SpyFunction&) = delete;

    int calls() const;
};
