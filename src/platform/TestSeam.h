#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

// A value that tests set to come in on the program's own path (a hook to run, a folder to read
// instead of the system's), asked from any thread. While no test has set it, asking costs one atomic
// load and takes no lock; one that is set is copied under a lock, so a test may set or clear it while
// other threads ask.
template <typename T> class TestSeam {
public:
    // What a test set; an empty T (no hook, an empty text) while none is set.
    T get() const {
        if (!m_set.load(std::memory_order_acquire))
            return T();
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

    // An empty value clears it.
    void set(T value) {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
        m_set.store(holds(m_value), std::memory_order_release);
    }

private:
    static bool holds(const QString& text) { return !text.isEmpty(); }
    template <typename F> static bool holds(const std::function<F>& hook) { return static_cast<bool>(hook); }

    std::atomic<bool> m_set{false};
    mutable std::mutex m_mutex;
    T m_value;
};
